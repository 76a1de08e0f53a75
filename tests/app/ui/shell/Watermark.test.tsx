// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { Watermark } from "../../../../app/ui/shell/Watermark";

const root = document.documentElement;

// jsdom has no media queries; this stands in for the system preference.
function stubReducedMotion(initially: boolean) {
  const listeners = new Set<() => void>();
  const query = {
    matches: initially,
    addEventListener: (_type: string, listener: () => void) => listeners.add(listener),
    removeEventListener: (_type: string, listener: () => void) => listeners.delete(listener),
  };
  vi.stubGlobal("matchMedia", (text: string) => {
    expect(text).toBe("(prefers-reduced-motion: reduce)");
    return query;
  });
  return (matches: boolean) => {
    query.matches = matches;
    for (const listener of listeners) listener();
  };
}

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("Watermark", () => {
  it("shows the firm logo when there is one and the engraved name otherwise", () => {
    stubReducedMotion(false);
    const { rerender } = render(<Watermark logoUrl={null} />);
    const layer = screen.getByTestId("watermark");
    expect(layer.getAttribute("aria-hidden")).toBe("true");
    expect(layer.textContent).toBe("Scrivane");

    rerender(<Watermark logoUrl="data:image/png;base64,iVBORw0KGgo=" />);
    expect(layer.querySelector("img")?.getAttribute("src")).toBe("data:image/png;base64,iVBORw0KGgo=");
    expect(layer.textContent).toBe("");
  });

  it("dims after ten quiet seconds, at once when the window loses focus, and wakes on a key press", () => {
    stubReducedMotion(false);
    vi.useFakeTimers();
    render(<Watermark logoUrl={null} />);

    act(() => vi.advanceTimersByTime(9_999));
    expect(root.classList.contains("watermark-idle")).toBe(false);
    act(() => vi.advanceTimersByTime(1));
    expect(root.classList.contains("watermark-idle")).toBe(true);

    fireEvent.keyDown(document.body, { key: "a" });
    expect(root.classList.contains("watermark-idle")).toBe(false);
    // The key press started the ten seconds again.
    act(() => vi.advanceTimersByTime(9_000));
    expect(root.classList.contains("watermark-idle")).toBe(false);

    fireEvent.blur(window);
    expect(root.classList.contains("watermark-idle")).toBe(true);
    fireEvent.pointerMove(document.body);
    expect(root.classList.contains("watermark-idle")).toBe(false);

    cleanup();
    expect(root.classList.contains("watermark-idle")).toBe(false);
  });

  it("follows the reduced-motion preference while it is shown", () => {
    const setPreference = stubReducedMotion(true);
    render(<Watermark logoUrl={null} />);
    expect(root.classList.contains("watermark-reduced-motion")).toBe(true);
    act(() => setPreference(false));
    expect(root.classList.contains("watermark-reduced-motion")).toBe(false);
    act(() => setPreference(true));
    expect(root.classList.contains("watermark-reduced-motion")).toBe(true);
    cleanup();
    expect(root.classList.contains("watermark-reduced-motion")).toBe(false);
  });

  it("breathes a level a second while used, holds its first level unattended or with less motion", () => {
    const setPreference = stubReducedMotion(false);
    vi.useFakeTimers();
    render(<Watermark logoUrl={null} />);
    const mark = screen.getByTestId("watermark").firstElementChild as HTMLElement;
    const levels = (seconds: number): string[] =>
      Array.from({ length: seconds }, () => {
        act(() => vi.advanceTimersByTime(1000));
        return mark.dataset.breath ?? "";
      });
    expect(mark.dataset.breath).toBe("0");
    expect(levels(5)).toEqual(["1", "2", "3", "0", "1"]);

    fireEvent.blur(window);
    expect(levels(2)).toEqual(["0", "0"]);
    fireEvent.keyDown(document.body, { key: "a" });
    expect(levels(2)).toEqual(["1", "2"]);

    act(() => setPreference(true));
    expect(levels(2)).toEqual(["0", "0"]);
    act(() => setPreference(false));
    expect(levels(1)).toEqual(["1"]);
  });
});
