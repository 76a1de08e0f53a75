// @vitest-environment jsdom
import { act, cleanup, render, renderHook, screen } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, describe, expect, it } from "vitest";
import { PracticeProvider, usePractice } from "../../../../app/ui/practice/PracticeProvider";

const wrapper = ({ children }: { children: ReactNode }) => <PracticeProvider>{children}</PracticeProvider>;

function EnabledTemplates() {
  const { profile } = usePractice();
  return <p>{profile.enabledTemplateIds.join(",")}</p>;
}

describe("PracticeProvider", () => {
  afterEach(() => {
    cleanup();
    localStorage.clear();
  });

  it("starts a device with nothing stored in the family practice, switching not allowed", () => {
    render(<EnabledTemplates />, { wrapper });
    expect(screen.getByText("noa,nsc,withdrawal,petition,wdletter")).toBeTruthy();
    const { result } = renderHook(usePractice, { wrapper });
    expect(result.current).toMatchObject({
      practiceArea: "family",
      allowPracticeSwitching: false,
      profile: { label: "Family Law", description: "All family templates and fields." },
    });
  });

  it.each([
    ["criminal", "true", "criminal", true],
    ["Contract", "TRUE", "family", false],
  ])("reads stored area %j and switching %j", (area, switching, expectedArea, expectedSwitching) => {
    localStorage.setItem("scrivane-practice-area-v1", area);
    localStorage.setItem("scrivane-practice-switching-v1", switching);
    const { result } = renderHook(usePractice, { wrapper });
    expect(result.current.practiceArea).toBe(expectedArea);
    expect(result.current.allowPracticeSwitching).toBe(expectedSwitching);
  });

  it("stores every change and narrows the templates to the area", () => {
    const { result } = renderHook(usePractice, { wrapper });
    act(() => result.current.setPracticeArea("contract"));
    act(() => result.current.setAllowPracticeSwitching(true));
    expect(result.current.profile).toEqual({
      label: "Contract Law",
      description: "Starter profile; enable additional contract templates as they are added.",
      enabledTemplateIds: ["wdletter"],
    });
    expect(localStorage.getItem("scrivane-practice-area-v1")).toBe("contract");
    expect(localStorage.getItem("scrivane-practice-switching-v1")).toBe("true");
    act(() => result.current.setAllowPracticeSwitching(false));
    expect(localStorage.getItem("scrivane-practice-switching-v1")).toBe("false");
  });

  it("fails outside the provider", () => {
    expect(() => renderHook(usePractice)).toThrow("usePractice must be used within PracticeProvider");
  });
});
