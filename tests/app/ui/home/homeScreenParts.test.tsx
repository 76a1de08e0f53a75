// @vitest-environment jsdom
// The parts of the home screen that need no database: the conflict wording
// and drawing a long list a batch at a time.
import { act, cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { CaseSummary } from "../../../../app/data/cases";
import { DataStore } from "../../../../app/data/dataStore";
import { CARD_BATCH_SIZE, cardEnterDelayMs } from "../../../../app/ui/home/useIncrementalCount";
import { conflictMessage } from "../../../../app/ui/home/HomeScreen";
import { mountWindow, settledScreen } from "../support/signedInHarness";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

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

describe("a long case list", () => {
  function manyCases(count: number): CaseSummary[] {
    return Array.from({ length: count }, (_, index) => ({
      id: `case-${index}`,
      title: `Petitioner ${index} v. Respondent ${index}`,
      county: index % 2 === 0 ? "Maricopa" : "Pima",
      caseNumber: `FC2024-${String(index).padStart(5, "0")}`,
      documentCount: 0,
      status: "active",
      updatedAt: "2025-01-01T00:00:00.000Z",
      updatedByName: null,
      serviceBranch: "firm_retained",
    }));
  }

  // Stands in for the browser's observer; the test decides when the end of the list is in view.
  const observers: { callback: IntersectionObserverCallback; targets: Element[] }[] = [];
  class FakeIntersectionObserver {
    private readonly entry: { callback: IntersectionObserverCallback; targets: Element[] };
    constructor(callback: IntersectionObserverCallback) {
      this.entry = { callback, targets: [] };
      observers.push(this.entry);
    }
    observe(target: Element): void {
      this.entry.targets.push(target);
    }
    disconnect(): void {
      this.entry.targets = [];
    }
  }

  // React may attach the observer a moment after the cards show; the end is
  // scrolled into view only once something watches it.
  async function scrollToEnd(): Promise<void> {
    const watching = () => observers.filter((observer) => observer.targets.length > 0);
    await waitFor(() => expect(watching()).not.toHaveLength(0));
    const live = watching();
    act(() => {
      for (const observer of live) {
        observer.callback(
          observer.targets.map((target) => ({ target, isIntersecting: true }) as IntersectionObserverEntry),
          observer as unknown as IntersectionObserver,
        );
      }
    });
  }

  const drawnCards = () => screen.queryAllByRole("button", { name: /^Open case / }).length;

  // Two whole batches and part of a third; even, so each county gets half.
  const TOTAL = 2 * CARD_BATCH_SIZE + CARD_BATCH_SIZE / 2;

  it("draws one batch at a time, counts them all, and starts over when the filter changes", async () => {
    vi.stubGlobal("IntersectionObserver", FakeIntersectionObserver);
    vi.spyOn(DataStore, "listCaseSummaries").mockResolvedValue(manyCases(TOTAL));
    mountWindow("/", "guest");
    await settledScreen("home");
    await screen.findByText(`Showing ${TOTAL} matters`);
    expect(drawnCards()).toBe(CARD_BATCH_SIZE);

    await scrollToEnd();
    expect(drawnCards()).toBe(2 * CARD_BATCH_SIZE);
    await scrollToEnd();
    expect(drawnCards()).toBe(TOTAL);
    expect(document.querySelector(".sv-list-sentinel")).toBeNull();

    fireEvent.change(screen.getByLabelText("County"), { target: { value: "Pima" } });
    expect(screen.getByText(`Showing ${TOTAL / 2} matters`)).toBeTruthy();
    expect(drawnCards()).toBe(CARD_BATCH_SIZE);
    fireEvent.change(screen.getByLabelText("Search cases"), { target: { value: "fc2024-0000" } });
    await waitFor(() => expect(screen.getByText("Showing 5 matters")).toBeTruthy());
    expect(drawnCards()).toBe(5);
  });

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
