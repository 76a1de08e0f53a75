// @vitest-environment jsdom
import { act, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { useTimedMessage } from "../../../../app/ui/shared/useTimedMessage";

afterEach(() => {
  vi.useRealTimers();
});

describe("a screen's transient message", () => {
  it("clears each message after its own time, a newer one replacing the older", () => {
    vi.useFakeTimers();
    const { result } = renderHook(() => useTimedMessage<{ text: string } | null>(null));
    act(() => result.current[1]({ text: "Could not delete draft." }, 4000));
    act(() => vi.advanceTimersByTime(3999));
    expect(result.current[0]).toEqual({ text: "Could not delete draft." });
    act(() => vi.advanceTimersByTime(1));
    expect(result.current[0]).toBeNull();

    act(() => result.current[1]({ text: "Could not update case status." }, 4000));
    act(() => vi.advanceTimersByTime(3000));
    // The old message's timer must not cut the new one short.
    act(() => result.current[1]({ text: "Case archived." }, 3000));
    act(() => vi.advanceTimersByTime(2999));
    expect(result.current[0]?.text).toBe("Case archived.");
    act(() => vi.advanceTimersByTime(1));
    expect(result.current[0]).toBeNull();
  });

  it("keeps a message shown without a time until another replaces or clears it", () => {
    vi.useFakeTimers();
    const { result } = renderHook(() => useTimedMessage(""));
    act(() => result.current[1]("Saved.", 2500));
    act(() => result.current[1]("Generation failed."));
    act(() => vi.advanceTimersByTime(60_000));
    expect(result.current[0]).toBe("Generation failed.");
    act(() => result.current[1](""));
    expect(result.current[0]).toBe("");
  });
});
