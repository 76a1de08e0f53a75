// The wording the administration screens derive from their data.
import { describe, expect, it } from "vitest";
import { activeRosterText, serviceBranchesText } from "../../../../app/ui/admin/adminNavigation";

describe("a template's service branches line", () => {
  it.each([
    { branches: undefined, text: "all" },
    { branches: [], text: "all" },
    { branches: ["army"], text: "army" },
    { branches: ["army", "navy", "coast-guard"], text: "army, navy, coast-guard" },
  ])("reads $text for $branches", ({ branches, text }) => {
    expect(serviceBranchesText(branches)).toBe(text);
  });
});

describe("the roster card", () => {
  it.each([
    { count: 0, text: "0 profiles are in use on the active roster." },
    { count: 1, text: "1 profile is in use on the active roster." },
    { count: 12, text: "12 profiles are in use on the active roster." },
  ])("states $count active profiles", ({ count, text }) => {
    expect(activeRosterText(count)).toBe(text);
  });
});
