// The parts of the home screen that need no database: the conflict wording
// and the cards' fade.
import { describe, expect, it } from "vitest";
import { CARD_BATCH_SIZE, cardEnterDelayMs } from "../../../../app/ui/shared/useListedRows";
import { conflictMessage } from "../../../../app/ui/home/HomeScreen";

describe("the conflict message", () => {
  it.each([
    [
      "Daniel Reyes",
      "This case was updated by Daniel Reyes while you were editing. Review their changes and try again.",
    ],
    ["", "This case was updated by another user while you were editing. Review their changes and try again."],
    [
      "  ",
      "This case was updated by another user while you were editing. Review their changes and try again.",
    ],
  ])("names %j", (name, message) => {
    expect(conflictMessage(name)).toBe(message);
  });
});

describe("the cards' fade", () => {
  it("fades cards up one step per position within the batch they arrived in", () => {
    expect([0, 1, 2, CARD_BATCH_SIZE - 1].map((index) => cardEnterDelayMs(index, 50))).toEqual([
      0,
      50,
      100,
      (CARD_BATCH_SIZE - 1) * 50,
    ]);
    expect(cardEnterDelayMs(CARD_BATCH_SIZE, 50)).toBe(0);
    expect(cardEnterDelayMs(CARD_BATCH_SIZE + 3, 50)).toBe(150);
  });
});
