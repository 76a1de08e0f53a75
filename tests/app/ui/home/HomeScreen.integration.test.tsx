// @vitest-environment jsdom
// The home screen over the real native core: sample cases, the filters,
// archive and restore under the change stamp, draft deletion and the case
// picker, as a signed-in attorney sees them.
import { act, cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { requireDatabase } from "../../../../app/data/connection";
import { DataStore } from "../../../../app/data/dataStore";
import type { Profile } from "../../../../app/data/roster";
import { buildSettings } from "../../../../app/platform/buildSettings";
import { setTelemetryConsentEnabled } from "../../../../app/reliability/telemetry";
import { NO_KEY_DATES } from "../../../../app/data/caseDates";
import { computeCaseDeadlines } from "../../../../app/data/caseDeadlines";
import { addDays, formatCalendarDate, todayCalendarDate } from "../../../../app/data/courtCalendar";
import { CARD_BATCH_SIZE, CARD_READ_ROWS } from "../../../../app/ui/shared/useListedRows";
import { insertRows, installNativeBridge, type NativeBridgeSession } from "../../support/nativeBridge";
import { addRosterMember, mountWindow, settledScreen } from "../support/signedInHarness";

let bridge: NativeBridgeSession | undefined;
let attorney: Profile;

// A 1 × 1 transparent PNG.
const PIXEL_PNG =
  "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=";

beforeEach(async () => {
  bridge = await installNativeBridge();
  attorney = await addRosterMember("Margaret Hollis", "attorney", true, "1357");
});

afterEach(async () => {
  cleanup();
  expect(await bridge?.dispose()).toBe(0);
  bridge = undefined;
});

async function openHome(): Promise<void> {
  mountWindow("/", attorney);
  await settledScreen("home");
  await waitFor(() => expect(document.querySelector("main")?.getAttribute("data-lists")).toBe("loaded"));
}

async function openHomeWithSamples(): Promise<void> {
  await DataStore.insertSampleCases();
  await openHome();
  await screen.findByText("Showing 3 matters");
}

/** Saves the case's workspace as it stands, which leaves a workspace draft. */
async function saveDraftFor(caseId: string, templateId: string | null): Promise<void> {
  const workspace = await DataStore.getCaseWorkspace(caseId);
  if (workspace === null) throw new Error(`case ${caseId} is missing`);
  await DataStore.saveCaseWorkspace(caseId, workspace.form, templateId, {
    expectedCaseUpdatedAt: workspace.caseUpdatedAt,
    actorId: attorney.id,
    actorName: attorney.name,
  });
}

async function listedCase(caseId: string) {
  const found = (await DataStore.listCaseSummaries()).find((entry) => entry.id === caseId);
  if (found === undefined) throw new Error(`case ${caseId} is not listed`);
  return found;
}

/** Another user archives and restores the case after this screen listed it. */
async function changedElsewhere(): Promise<void> {
  const listed = await listedCase("sv-sample-1");
  const other = { actorId: null, actorName: "Daniel Reyes" };
  const archived = await DataStore.setCaseStatus("sv-sample-1", "archived", {
    ...other,
    expectedCaseUpdatedAt: listed.updatedAt,
  });
  await DataStore.setCaseStatus("sv-sample-1", "active", {
    ...other,
    expectedCaseUpdatedAt: archived.caseUpdatedAt,
  });
}

const caseCard = (title: string): HTMLElement =>
  screen.getByRole("button", { name: `Open case ${title}` }).closest("li") as HTMLElement;

const SAMPLE_ACTIVE = "Maria Delgado v. Ruben Delgado";
const SAMPLE_ARCHIVED = "Dept. of Revenue v. Saguaro Ridge Holdings LLC";

describe("the home screen of a firm with no cases", () => {
  it("shows the empty state, then loads the sample cases into both lists", async () => {
    await openHome();
    const main = screen.getByRole("main");
    expect(main.id).toBe("main-content");
    expect(screen.getByRole("heading", { level: 1, name: "Home" }).className).toBe("visually-hidden");
    expect(screen.getByRole("link", { name: "Skip to main content" }).getAttribute("href")).toBe(
      "#main-content",
    );
    expect(screen.queryByRole("button", { name: "Go back" })).toBeNull();
    expect(screen.queryByRole("navigation", { name: "Breadcrumb" })).toBeNull();
    // No logo on file: the firm name is engraved instead.
    const hero = screen.getByRole("region", { name: "Firm logo" });
    expect(hero.querySelector(".engraved")?.textContent).toBe(buildSettings.defaultFirmName);

    const actions = within(screen.getByRole("region", { name: "Quick actions" })).getAllByRole("button");
    expect(actions.map((card) => card.getAttribute("aria-label"))).toEqual([
      "Start a new case",
      "Generate documents for a case",
      "Manage attorney and staff profiles",
    ]);
    expect(actions.map((card) => (card.closest("li") as HTMLElement).style.animationDelay)).toEqual([
      "0ms",
      "50ms",
      "100ms",
    ]);
    expect(screen.getByText("No cases yet")).toBeTruthy();
    expect(
      screen.getByText(
        "Create a new case to see it listed here, or load sample matters to explore the layout. Search and filters appear once you have cases on file.",
      ),
    ).toBeTruthy();
    expect(screen.queryByRole("region", { name: "Search and filters" })).toBeNull();
    expect(screen.queryByRole("heading", { name: "Recent Drafts" })).toBeNull();

    const load = screen.getByRole("button", { name: "Load sample cases" });
    fireEvent.click(load);
    expect(load.textContent).toBe("Loading…");
    expect(load.hasAttribute("disabled")).toBe(true);

    await screen.findByText("Showing 3 matters");
    expect(screen.queryByText("No cases yet")).toBeNull();
    expect(screen.queryByRole("button", { name: /^(Load sample cases|Loading…)$/ })).toBeNull();
    expect(screen.getByText("Showing 0 drafts")).toBeTruthy();
    expect(screen.getByText("No drafts yet.")).toBeTruthy();
    const card = caseCard(SAMPLE_ACTIVE);
    expect(within(card).getByText("Maricopa County | No. FC2024-01234 | 0 documents | Firm")).toBeTruthy();
    expect(within(card).getByText("Active").className).toBe("badge badge--active");
    expect(within(caseCard(SAMPLE_ARCHIVED)).getByText("Archived").className).toBe("badge badge--archived");
    expect(within(caseCard(SAMPLE_ARCHIVED)).getByRole("button", { name: "Unarchive" })).toBeTruthy();
  });

  it("says so when the cases cannot be read, and never takes that for an empty firm", async () => {
    await DataStore.insertSampleCases();
    // Stands in for a database that stops answering; the real core answers this read.
    vi.spyOn(DataStore, "findCases").mockRejectedValue("The database is locked.");
    mountWindow("/", attorney);
    await settledScreen("home");
    expect(
      await screen.findByText("Could not read the firm's cases. Try again in a moment or restart Scrivane."),
    ).toBeTruthy();
    expect(screen.queryByText("No cases yet")).toBeNull();
    expect(screen.queryByRole("button", { name: "Load sample cases" })).toBeNull();
  });

  it("reloads the hero when the firm logo changes while it is shown", async () => {
    await openHome();
    const hero = screen.getByRole("region", { name: "Firm logo" });
    expect(hero.querySelector("img")).toBeNull();
    const result = await DataStore.uploadFirmLogoFromDataUrl({
      dataUrl: PIXEL_PNG,
      fileName: "mark.png",
      uploadedBy: attorney.id,
      personName: attorney.name,
    });
    expect(result.ok).toBe(true);
    const logo = await within(hero).findByRole("img", { name: `${buildSettings.defaultFirmName} logo` });
    expect(logo.getAttribute("src")).toBe(PIXEL_PNG);
    expect(hero.querySelector(".engraved")).toBeNull();
  });
});

describe("the case list with cases on file", () => {
  it("filters as typed and chosen; the case count follows, the draft count does not", async () => {
    await DataStore.insertSampleCases();
    await saveDraftFor("sv-sample-1", "noa");
    await openHome();
    await screen.findByText("Showing 3 matters");
    expect(screen.getByText("Showing 1 drafts")).toBeTruthy();

    const county = screen.getByLabelText("County") as HTMLSelectElement;
    expect(Array.from(county.options).map((option) => option.value)).toEqual([
      "",
      "Apache",
      "Cochise",
      "Coconino",
      "Gila",
      "Graham",
      "Greenlee",
      "La Paz",
      "Maricopa",
      "Mohave",
      "Navajo",
      "Pima",
      "Pinal",
      "Santa Cruz",
      "Yavapai",
      "Yuma",
    ]);
    const search = screen.getByLabelText("Search cases") as HTMLInputElement;
    expect(search.placeholder).toBe("Party names or case number");
    expect(search.getAttribute("autocomplete")).toBe("off");

    const titles = () =>
      screen
        .queryAllByRole("button", { name: /^Open case / })
        .map((button) => button.getAttribute("aria-label"));
    fireEvent.change(search, { target: { value: " v. " } });
    expect(await screen.findByText("Showing 2 matters")).toBeTruthy();
    expect(titles()).not.toContain("Open case In re Estate of Hollister");
    fireEvent.change(screen.getByLabelText("Status"), { target: { value: "archived" } });
    await waitFor(() => expect(titles()).toEqual([`Open case ${SAMPLE_ARCHIVED}`]));
    fireEvent.change(county, { target: { value: "Maricopa" } });
    expect(await screen.findByText("Showing 0 matters")).toBeTruthy();
    expect(screen.getByText("No cases match your search or filters.")).toBeTruthy();
    // The drafts list ignores every filter.
    expect(screen.getByText("Showing 1 drafts")).toBeTruthy();
    expect(screen.getByRole("button", { name: `Resume draft for ${SAMPLE_ACTIVE}` })).toBeTruthy();
  });

  it("archives after confirmation, reloads the lists, and restores the same way", async () => {
    await openHomeWithSamples();
    fireEvent.click(within(caseCard(SAMPLE_ACTIVE)).getByRole("button", { name: "Archive" }));
    const dialog = await screen.findByRole("dialog", { name: "Archive case?" });
    expect(
      within(dialog).getByText(`Archive ${SAMPLE_ACTIVE}? It will move to Archived status.`),
    ).toBeTruthy();
    fireEvent.click(within(dialog).getByRole("button", { name: "Archive" }));

    await screen.findByText("Case archived.");
    await waitFor(() =>
      expect(within(caseCard(SAMPLE_ACTIVE)).getByRole("button", { name: "Unarchive" })).toBeTruthy(),
    );
    expect(within(caseCard(SAMPLE_ACTIVE)).getByText("Archived")).toBeTruthy();
    expect(await listedCase("sv-sample-1")).toMatchObject({
      status: "archived",
      updatedByName: attorney.name,
    });

    // The reloaded list carries the new stamp, so restoring right away is no conflict.
    fireEvent.click(within(caseCard(SAMPLE_ACTIVE)).getByRole("button", { name: "Unarchive" }));
    const restore = await screen.findByRole("dialog", { name: "Restore case?" });
    expect(within(restore).getByText(`Restore ${SAMPLE_ACTIVE} to Active status?`)).toBeTruthy();
    fireEvent.click(within(restore).getByRole("button", { name: "Restore" }));
    await screen.findByText("Case restored.");
    await waitFor(() => expect(within(caseCard(SAMPLE_ACTIVE)).getByText("Active")).toBeTruthy());
    expect(screen.queryByRole("dialog", { name: "Case was updated elsewhere" })).toBeNull();
  });

  it("cancelling the confirmation changes nothing", async () => {
    await openHomeWithSamples();
    fireEvent.click(within(caseCard(SAMPLE_ACTIVE)).getByRole("button", { name: "Archive" }));
    const dialog = await screen.findByRole("dialog", { name: "Archive case?" });
    fireEvent.click(within(dialog).getByRole("button", { name: "Cancel" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect((await listedCase("sv-sample-1")).status).toBe("active");
  });

  it("names the other editor when the case changed since it was listed, and leaves the list as it was", async () => {
    await openHomeWithSamples();
    await changedElsewhere();
    const listCalls = vi.spyOn(DataStore, "listCaseSummaries");

    fireEvent.click(within(caseCard(SAMPLE_ACTIVE)).getByRole("button", { name: "Archive" }));
    fireEvent.click(
      within(await screen.findByRole("dialog", { name: "Archive case?" })).getByRole("button", {
        name: "Archive",
      }),
    );
    const conflict = await screen.findByRole("dialog", { name: "Case was updated elsewhere" });
    expect(
      within(conflict).getByText(
        "This case was updated by Daniel Reyes while you were editing. Review their changes and try again.",
      ),
    ).toBeTruthy();
    expect(
      within(conflict)
        .getAllByRole("button")
        .map((button) => button.textContent),
    ).toEqual(["OK"]);
    fireEvent.click(within(conflict).getByRole("button", { name: "OK" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());

    expect(listCalls).not.toHaveBeenCalled();
    expect(screen.queryByText("Case archived.")).toBeNull();
    expect(within(caseCard(SAMPLE_ACTIVE)).getByText("Active")).toBeTruthy();
    expect(await listedCase("sv-sample-1")).toMatchObject({
      status: "active",
      updatedByName: "Daniel Reyes",
    });
  });

  it("reports a failed status change without a conflict", async () => {
    await openHomeWithSamples();
    vi.spyOn(DataStore, "setCaseStatus").mockRejectedValueOnce(new Error("disk I/O error"));
    fireEvent.click(within(caseCard(SAMPLE_ACTIVE)).getByRole("button", { name: "Archive" }));
    fireEvent.click(
      within(await screen.findByRole("dialog", { name: "Archive case?" })).getByRole("button", {
        name: "Archive",
      }),
    );
    expect((await screen.findByText("Could not update case status.")).className).toContain("status-error");
    expect(screen.queryByRole("dialog", { name: "Case was updated elsewhere" })).toBeNull();
  });

  it("deletes a draft after a danger confirmation and keeps its case", async () => {
    await DataStore.insertSampleCases();
    await saveDraftFor("sv-sample-2", null);
    await openHome();
    await screen.findByText("Showing 1 drafts");
    const draftButton = screen.getByRole("button", { name: "Resume draft for In re Estate of Hollister" });
    expect(draftButton.textContent).toMatch(
      /^In re Estate of HollisterPima County \| No\. PB2023-00901 \| Saved \S/,
    );

    fireEvent.click(
      within(draftButton.closest("li") as HTMLElement).getByRole("button", { name: "Delete Draft" }),
    );
    const dialog = await screen.findByRole("dialog", { name: "Delete draft?" });
    expect(
      within(dialog).getByText(
        "Delete the saved draft for In re Estate of Hollister? This does not delete the case.",
      ),
    ).toBeTruthy();
    await waitFor(() => expect(document.activeElement?.textContent).toBe("Cancel"));
    fireEvent.click(within(dialog).getByRole("button", { name: "Delete draft" }));

    await screen.findByText("Draft deleted.");
    await screen.findByText("Showing 0 drafts");
    expect(screen.getByText("Showing 3 matters")).toBeTruthy();
    expect(caseCard("In re Estate of Hollister")).toBeTruthy();
    expect(await DataStore.listWorkspaceDrafts()).toEqual([]);
    expect((await DataStore.listCaseSummaries()).map((entry) => entry.id)).toContain("sv-sample-2");
  });

  it("opens a case's workspace from its card", async () => {
    await openHomeWithSamples();
    fireEvent.click(screen.getByRole("button", { name: `Open case ${SAMPLE_ARCHIVED}` }));
    await waitFor(() => expect(window.location.pathname).toBe("/case/sv-sample-3"));
  });
});

describe("a long case list", () => {
  // jsdom lays nothing out, so this stands in for the browser's observer:
  // the test decides when the end of the list is in view.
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

  it("reads and draws one batch at a time, counts them all, and starts over when the filter changes", async () => {
    vi.stubGlobal("IntersectionObserver", FakeIntersectionObserver);
    const db = await requireDatabase();
    await insertRows(
      db,
      "cases",
      ["id", "petitioner_name", "respondent_name", "county", "case_no", "created_at", "updated_at"],
      Array.from({ length: TOTAL }, (_, index) => [
        `case-${String(index).padStart(2, "0")}`,
        `Petitioner ${index}`,
        `Respondent ${index}`,
        index % 2 === 0 ? "Maricopa" : "Pima",
        `FC2024-${String(index).padStart(5, "0")}`,
        "2025-01-01T00:00:00.000Z",
        "2025-01-01T00:00:00.000Z",
      ]),
    );
    // What the list asks of the store, stretch by stretch.
    const stretches: [number, number][] = [];
    const find = DataStore.findCases;
    vi.spyOn(DataStore, "findCases").mockImplementation(async (query, signal) => {
      const matches = await find(query, signal);
      return {
        count: matches.count,
        page: (offset, limit) => {
          stretches.push([offset, limit]);
          return matches.page(offset, limit);
        },
      };
    });
    mountWindow("/", attorney);
    await settledScreen("home");
    await screen.findByText(`Showing ${TOTAL} matters`);
    expect(drawnCards()).toBe(CARD_BATCH_SIZE);
    expect(stretches).toEqual([[0, CARD_READ_ROWS]]);

    await scrollToEnd();
    expect(drawnCards()).toBe(2 * CARD_BATCH_SIZE);
    await scrollToEnd();
    await waitFor(() => expect(drawnCards()).toBe(TOTAL));
    expect(stretches).toEqual([
      [0, CARD_READ_ROWS],
      [CARD_READ_ROWS, CARD_READ_ROWS],
    ]);
    expect(document.querySelector(".sv-list-sentinel")).toBeNull();

    fireEvent.change(screen.getByLabelText("County"), { target: { value: "Pima" } });
    expect(await screen.findByText(`Showing ${TOTAL / 2} matters`)).toBeTruthy();
    expect(drawnCards()).toBe(CARD_BATCH_SIZE);
    fireEvent.change(screen.getByLabelText("Search cases"), { target: { value: "fc2024-0000" } });
    expect(await screen.findByText("Showing 5 matters")).toBeTruthy();
    expect(drawnCards()).toBe(5);
  });
});

describe("the upcoming deadlines", () => {
  // Dates are set from the desk's own day, as the screen counts from it.
  const today = todayCalendarDate();
  const servedLongAgo = {
    ...NO_KEY_DATES,
    respondentServed: addDays(today, -25),
    servicePlace: "arizona" as const,
  };
  const overdueResponse = computeCaseDeadlines(servedLongAgo, []).find(
    (deadline) => deadline.id === "response",
  );

  async function storeDates(): Promise<void> {
    await DataStore.insertSampleCases();
    const actor = { id: attorney.id, name: attorney.name, expectedUpdatedAt: null };
    await DataStore.saveCaseDates("sv-sample-1", { keyDates: servedLongAgo, courtDates: [] }, actor);
    await DataStore.saveCaseDates(
      "sv-sample-2",
      {
        keyDates: NO_KEY_DATES,
        courtDates: [
          { id: "rmc", label: "Resolution management conference", date: addDays(today, 3), time: "10:15" },
        ],
      },
      actor,
    );
    // The third sample is archived: its court date tomorrow is not listed.
    await DataStore.saveCaseDates(
      "sv-sample-3",
      {
        keyDates: NO_KEY_DATES,
        courtDates: [{ id: "h", label: "Hearing", date: addDays(today, 1), time: null }],
      },
      actor,
    );
  }

  it("lists the active cases' dates of the next 14 days, the overdue first and marked, and opens their cases", async () => {
    await storeDates();
    await openHome();
    const section = screen.getByRole("region", { name: "Upcoming deadlines" });
    const items = () => within(section).getAllByRole("button", { name: /open case$/ });
    expect(items().map((item) => item.getAttribute("aria-label"))).toEqual([
      `Overdue: Response due, ${formatCalendarDate(overdueResponse?.date ?? "")}, ${SAMPLE_ACTIVE}: open case`,
      `Resolution management conference, ${formatCalendarDate(addDays(today, 3))} at 10:15, In re Estate of Hollister: open case`,
    ]);
    expect(within(section).getByText("2 in the next 14 days")).toBeTruthy();
    expect(within(section).getByText("Overdue").className).toContain("sv-upcoming-overdue");
    expect(
      within(section).getByText("Computed from the rules; check it against the court's orders."),
    ).toBeTruthy();
    // The cards say the same.
    expect(
      within(caseCard(SAMPLE_ACTIVE)).getByText(
        `Overdue: Response due, ${formatCalendarDate(overdueResponse?.date ?? "")}`,
      ),
    ).toBeTruthy();
    fireEvent.click(items()[1] as HTMLElement);
    await waitFor(() => expect(window.location.pathname).toBe("/case/sv-sample-2"));
  });

  it("saves the upcoming dates as one calendar file through the download line, once however fast it is pressed", async () => {
    await storeDates();
    const files: Blob[] = [];
    vi.stubGlobal(
      "URL",
      Object.assign(URL, {
        createObjectURL: (blob: Blob) => {
          files.push(blob);
          return "blob:upcoming";
        },
        revokeObjectURL: () => undefined,
      }),
    );
    await openHome();
    const save = screen.getByRole("button", { name: "Add to calendar (.ics)" });
    fireEvent.click(save);
    fireEvent.click(save);
    await waitFor(() => expect(files).toHaveLength(1));
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(files).toHaveLength(1);
    // jsdom's Blob has no text(); its FileReader reads it.
    const text = await new Promise<string>((resolve, reject) => {
      const reader = new FileReader();
      reader.onload = () => resolve(String(reader.result));
      reader.onerror = () => reject(reader.error ?? new Error("unreadable file"));
      reader.readAsText(files[0] as Blob);
    });
    expect(text.match(/^BEGIN:VEVENT/gm)).toHaveLength(2);
    expect(text).toContain(`SUMMARY:Response due: ${SAMPLE_ACTIVE}`);
    expect(text).toMatch(/^UID:sv-sample-1\.response@scrivane\r?$/m);
  });
});

describe("usage events of the home screen", () => {
  /** Each queued event as its kind and the name it carries, oldest first. */
  async function queuedEvents(): Promise<string[][]> {
    const db = await requireDatabase();
    const rows = await db.select<{ payload_json: string }>(
      "SELECT payload_json FROM telemetry_events ORDER BY id",
    );
    return rows.map((row) => {
      const event = JSON.parse(row.payload_json) as Record<string, unknown>;
      const name = event["action"] ?? event["operation"] ?? event["category"] ?? event["page"] ?? "";
      return [String(event["kind"]), String(name)];
    });
  }

  const ACTION = ["major_action_clicked", "case_archive_toggle"];
  const TIMING = ["performance_metric", "case_archive_toggle"];
  const FAILED = ["error_category", "case_archive_toggle_failed"];

  it.each([
    { outcome: "archived", before: async () => {}, events: [ACTION, TIMING] },
    { outcome: "refused as changed elsewhere", before: changedElsewhere, events: [ACTION, TIMING] },
    {
      outcome: "failed",
      // A write failing for another reason cannot be provoked in the real core on demand.
      before: async () => {
        vi.spyOn(DataStore, "setCaseStatus").mockRejectedValueOnce(new Error("disk I/O error"));
      },
      events: [ACTION, FAILED, TIMING],
    },
  ])(
    "records only the confirmed archive, under the names every screen shares, when it is $outcome",
    async ({ before, events }) => {
      await setTelemetryConsentEnabled(true);
      await openHome();
      fireEvent.click(screen.getByRole("button", { name: "Load sample cases" }));
      await screen.findByText("Showing 3 matters");
      fireEvent.click(screen.getByRole("button", { name: "Generate documents for a case" }));
      const picker = await screen.findByRole("dialog", { name: "Pick case to generate" });
      fireEvent.click(within(picker).getByRole("button", { name: "Cancel" }));
      await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());

      // Asked, then thought better of.
      fireEvent.click(within(caseCard(SAMPLE_ACTIVE)).getByRole("button", { name: "Archive" }));
      let dialog = await screen.findByRole("dialog", { name: "Archive case?" });
      fireEvent.click(within(dialog).getByRole("button", { name: "Cancel" }));
      await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());

      await before();
      fireEvent.click(within(caseCard(SAMPLE_ACTIVE)).getByRole("button", { name: "Archive" }));
      dialog = await screen.findByRole("dialog", { name: "Archive case?" });
      fireEvent.click(within(dialog).getByRole("button", { name: "Archive" }));

      // Recording is not awaited by the screen; the timing comes last, once the write has answered.
      await waitFor(async () => expect(await queuedEvents()).toEqual(events), { timeout: 5000 });
    },
  );
});

describe("the case picker", () => {
  const openPicker = async () => {
    fireEvent.click(screen.getByRole("button", { name: "Generate documents for a case" }));
    return screen.findByRole("dialog", { name: "Pick case to generate" });
  };

  it("with no cases still offers New Case, which opens a blank case", async () => {
    await openHome();
    const picker = await openPicker();
    expect(within(picker).getByRole("heading", { name: "Generate Document" })).toBeTruthy();
    expect(
      within(picker).getByText(
        "No cases yet. Create a case first, then generate documents from its workspace.",
      ),
    ).toBeTruthy();
    await waitFor(() => expect(document.activeElement).toBe(within(picker).getByLabelText("Search cases")));
    fireEvent.click(within(picker).getByRole("button", { name: "New Case" }));
    await waitFor(() => expect(window.location.pathname).toBe("/case/new"));
  });

  it("searches every case whatever the home filters, keeps the search, and closes three ways", async () => {
    await openHomeWithSamples();
    fireEvent.change(screen.getByLabelText("Status"), { target: { value: "archived" } });
    let picker = await openPicker();
    const cards = () => within(picker).queryAllByRole("button", { name: /^Open / });
    await waitFor(() => expect(cards()).toHaveLength(3));
    expect(cards()[0]?.textContent).toBe(
      `${SAMPLE_ACTIVE}Maricopa County | No. FC2024-01234 | 0 documents | FirmActive`,
    );

    fireEvent.change(within(picker).getByLabelText("Search cases"), { target: { value: "no such party" } });
    expect(await within(picker).findByText("No cases match your search.")).toBeTruthy();
    fireEvent.click(within(picker).getByRole("button", { name: "Cancel" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());

    picker = await openPicker();
    const search = within(picker).getByLabelText("Search cases") as HTMLInputElement;
    expect(search.value).toBe("no such party");
    fireEvent.change(search, { target: { value: "pb2023" } });
    await waitFor(() =>
      expect(cards().map((card) => card.getAttribute("aria-label"))).toEqual([
        "Open In re Estate of Hollister",
      ]),
    );
    fireEvent.click(document.querySelector(".sv-case-picker .modal-backdrop") as HTMLElement);
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());

    picker = await openPicker();
    fireEvent.keyDown(document, { key: "Escape" });
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());

    picker = await openPicker();
    fireEvent.click(within(picker).getByRole("button", { name: "Open In re Estate of Hollister" }));
    await waitFor(() => expect(window.location.pathname).toBe("/case/sv-sample-2"));
  });
});
