import { describe, expect, it } from "vitest";
import { indexAfterArrowKey } from "../../../../app/ui/shared/keyboardNavigation";

describe("indexAfterArrowKey", () => {
  it.each([
    { key: "ArrowRight", from: 7, count: 8, to: 0 },
    { key: "ArrowDown", from: 2, count: 8, to: 3 },
    { key: "ArrowLeft", from: 0, count: 4, to: 3 },
    { key: "ArrowUp", from: 5, count: 8, to: 4 },
    { key: "Home", from: 2, count: 4, to: 0 },
    { key: "End", from: 0, count: 4, to: 3 },
    { key: "Enter", from: 1, count: 4, to: null },
    { key: "a", from: 3, count: 8, to: null },
    { key: "ArrowRight", from: 0, count: 0, to: null },
  ])("$key from $from of $count goes to $to", ({ key, from, count, to }) => {
    expect(indexAfterArrowKey(key, from, count)).toBe(to);
  });
});
