// @vitest-environment jsdom
// The "Court closures" card on the settings screen, over the real native
// core, used by an administrator: a closure added is listed and moves a
// stored case's deadline that falls on it to the next court day, and back
// when it is removed after confirming; an entry missing its date or reason
// is refused without a write; a double click adds once; a day the court is
// already closed is named as such and may still be entered; and a write or
// a read that fails says so in the window.
import { act, cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { NO_KEY_DATES } from "../../../../app/data/caseDates";
import { requireDatabase } from "../../../../app/data/connection";
import { DataStore } from "../../../../app/data/dataStore";
import type { Profile } from "../../../../app/data/roster";
import type { ScrivaneBridge } from "../../../../app/platform/bridge";
import {
  allowWrites,
  insertRows,
  installNativeBridge,
  refuseWrites,
  type NativeBridgeSession,
} from "../../support/nativeBridge";
import { addRosterMember, mountWindow, settledScreen } from "../support/signedInHarness";

const CASE_ID = "case-vega";

// Served outside Arizona on Wednesday Mar 10, 2027: 30 days to respond, so
// the last day is Friday Apr 9, and a default may be applied for from the
// next court day, Monday Apr 12. A closure on Apr 9 runs the response past
// the weekend to Monday Apr 12, and the default to Tuesday Apr 13.
const RESPONSE_DAY = "2027-04-09";
const OPEN_CALENDAR = { response: "2027-04-09", default: "2027-04-12" };
const CLOSED_CALENDAR = { response: "2027-04-12", default: "2027-04-13" };

let bridge: NativeBridgeSession | undefined;
let admin: Profile;

beforeEach(async () => {
  bridge = await installNativeBridge();
  admin = await addRosterMember("Margaret Hollis", "attorney", true, "1357");
  await insertRows(
    await requireDatabase(),
    "cases",
    ["id", "petitioner_name", "respondent_name", "case_no", "county", "status", "created_at", "updated_at"],
    [
      [
        CASE_ID,
        "Lucia Vega",
        "Tomas Vega",
        "FC2027-000412",
        "Maricopa",
        "active",
        "2027-03-01T00:00:00.000Z",
        "2027-03-01T00:00:00.000Z",
      ],
    ],
  );
  await DataStore.saveCaseDates(
    CASE_ID,
    {
      keyDates: {
        ...NO_KEY_DATES,
        petitionFiled: "2027-03-01",
        respondentServed: "2027-03-10",
        servicePlace: "outside_arizona",
      },
      courtDates: [],
    },
    { id: null, name: "Ana Ruiz", expectedUpdatedAt: null },
  );
});

afterEach(async () => {
  cleanup();
  expect(await bridge?.dispose()).toBe(0);
  bridge = undefined;
});

async function openCard(): Promise<ReturnType<typeof within>> {
  mountWindow("/settings", admin);
  await settledScreen("settings");
  const card = within(screen.getByRole("region", { name: "Court closures" }));
  await waitFor(() => expect(card.queryByText("Reading the closures…")).toBeNull());
  return card;
}

function enter(card: ReturnType<typeof within>, date: string, reason: string): void {
  fireEvent.change(card.getByLabelText("Date"), { target: { value: date } });
  fireEvent.change(card.getByLabelText("Reason"), { target: { value: reason } });
}

async function responseAndDefault(): Promise<Record<string, string>> {
  const entries = await DataStore.listCaseCalendar(CASE_ID);
  return Object.fromEntries(
    entries
      .filter((entry) => entry.entryId === "response" || entry.entryId === "default")
      .map((entry) => [entry.entryId, entry.date]),
  );
}

async function closureAudit() {
  const log = await DataStore.listAuditLog({ limit: 500 });
  return log
    .filter((entry) => entry.action === "court_closures_changed")
    .map((entry) => ({ by: entry.personName, details: JSON.parse(entry.detailsJson) as unknown }));
}

/** The listed closures as the card shows them: date and reason. */
function listed(card: ReturnType<typeof within>): string[][] {
  const list = card.queryByRole("list", { name: "Entered court closures" });
  if (list === null) return [];
  return within(list)
    .getAllByRole("listitem")
    .map((item) => [...item.querySelectorAll("span")].map((span) => span.textContent ?? ""));
}

const status = (card: ReturnType<typeof within>) =>
  card.getByRole("status", { name: "Court closures status" });

/** The transactions sent to the core that touch the closures, from request `from` on. */
function closureWrites(from: number): number {
  return (bridge?.client.requests ?? [])
    .slice(from)
    .filter(
      (request) =>
        request.op === "sql:transaction" && JSON.stringify(request.args).includes("court_closures"),
    ).length;
}

const requestCount = () => bridge?.client.requests.length ?? 0;

describe("court closures in Settings", () => {
  it("adds a closure that moves a stored deadline to the next court day, and removes it after confirming", async () => {
    const card = await openCard();
    card.getByText("No closures entered.");
    expect(await responseAndDefault()).toEqual(OPEN_CALENDAR);

    enter(card, RESPONSE_DAY, "  Clerk's office closed by court order  ");
    // An ordinary court day draws no note.
    expect(card.queryByText(/is already/)).toBeNull();
    fireEvent.click(card.getByRole("button", { name: "Add closure" }));
    await within(status(card)).findByText(
      "Added Apr 9, 2027 (Clerk's office closed by court order). Deadlines whose last day falls on it now run to the next court day.",
    );
    expect(listed(card)).toEqual([["Apr 9, 2027", "Clerk's office closed by court order"]]);
    expect((card.getByLabelText("Date") as HTMLInputElement).value).toBe("");
    expect((card.getByLabelText("Reason") as HTMLInputElement).value).toBe("");
    expect(await responseAndDefault()).toEqual(CLOSED_CALENDAR);

    // Cancelling the confirmation writes nothing.
    let from = requestCount();
    fireEvent.click(card.getByRole("button", { name: "Remove the closure of Apr 9, 2027" }));
    let dialog = await screen.findByRole("dialog", { name: "Remove the closure of Apr 9, 2027?" });
    within(dialog).getByText(
      "A deadline whose last day is Apr 9, 2027 will be due that day again, for every case.",
    );
    fireEvent.click(within(dialog).getByRole("button", { name: "Cancel" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(closureWrites(from)).toBe(0);
    expect(listed(card)).toHaveLength(1);

    from = requestCount();
    fireEvent.click(card.getByRole("button", { name: "Remove the closure of Apr 9, 2027" }));
    dialog = await screen.findByRole("dialog", { name: "Remove the closure of Apr 9, 2027?" });
    fireEvent.click(within(dialog).getByRole("button", { name: "Remove closure" }));
    await within(status(card)).findByText(
      "Removed the closure of Apr 9, 2027. Deadlines whose last day falls on it are due that day again.",
    );
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    card.getByText("No closures entered.");
    expect(closureWrites(from)).toBe(1);
    expect(await responseAndDefault()).toEqual(OPEN_CALENDAR);

    expect(await closureAudit()).toEqual([
      { by: "Margaret Hollis", details: { removed: { date: RESPONSE_DAY } } },
      {
        by: "Margaret Hollis",
        details: { added: { date: RESPONSE_DAY, reason: "Clerk's office closed by court order" } },
      },
    ]);
  });

  it.each([
    ["no reason", RESPONSE_DAY, "   ", "Say why the court is closed."],
    ["no date", "", "Snow", "Enter the date the court is closed."],
  ])("refuses an entry with %s, says why, and writes nothing", async (_name, date, reason, message) => {
    const card = await openCard();
    enter(card, date, reason);
    const from = requestCount();
    fireEvent.click(card.getByRole("button", { name: "Add closure" }));
    await within(status(card)).findByText(message);
    expect(status(card).className).toContain("sv-settings-status--error");
    expect(closureWrites(from)).toBe(0);
    expect(await DataStore.listCourtClosures()).toEqual([]);
    expect(await closureAudit()).toEqual([]);
    // The entry stays for the person to put right.
    expect((card.getByLabelText("Reason") as HTMLInputElement).value).toBe(reason);
  });

  it("adds once when Add is clicked twice before the first write is done", async () => {
    const card = await openCard();
    enter(card, RESPONSE_DAY, "Power outage");
    const add = card.getByRole("button", { name: "Add closure" });
    const from = requestCount();
    // Both clicks land before the card draws its busy button.
    act(() => {
      add.click();
      add.click();
    });
    await within(status(card)).findByText(/^Added Apr 9, 2027 \(Power outage\)/);
    expect(closureWrites(from)).toBe(1);
    expect(await DataStore.listCourtClosures()).toEqual([{ date: RESPONSE_DAY, reason: "Power outage" }]);
    expect(await closureAudit()).toEqual([
      { by: "Margaret Hollis", details: { added: { date: RESPONSE_DAY, reason: "Power outage" } } },
    ]);
  });

  it.each([
    [
      "a legal holiday",
      "2027-07-05",
      "Jul 5, 2027",
      "Court closed for the holiday",
      "Jul 5, 2027 is already a court holiday (Independence Day, observed): deadlines already move past it. You may still add it to keep the firm's list complete.",
    ],
    [
      "a weekend day",
      "2027-04-10",
      "Apr 10, 2027",
      "Building maintenance",
      "Apr 10, 2027 is a Saturday: the court is already closed and deadlines already move past it. You may still add it.",
    ],
  ])("names %s as already closed, and still adds it when asked", async (_name, date, when, reason, note) => {
    const card = await openCard();
    enter(card, date, reason);
    card.getByText(note);
    fireEvent.click(card.getByRole("button", { name: "Add closure" }));
    await within(status(card)).findByText(
      `Added ${when} (${reason}). The court was already closed that day, so no deadline moved.`,
    );
    expect(await DataStore.listCourtClosures()).toEqual([{ date, reason }]);
    expect(await responseAndDefault()).toEqual(OPEN_CALENDAR);
  });

  it("gives an entered date its new reason, saying so before and after", async () => {
    await DataStore.addCourtClosure({ date: RESPONSE_DAY, reason: "Snow" }, { id: null, name: "Ana Ruiz" });
    const card = await openCard();
    expect(listed(card)).toEqual([["Apr 9, 2027", "Snow"]]);
    enter(card, RESPONSE_DAY, "Flooded courthouse");
    card.getByText("Apr 9, 2027 is already entered (Snow); adding it again gives it the new reason.");
    fireEvent.click(card.getByRole("button", { name: "Add closure" }));
    await within(status(card)).findByText("Apr 9, 2027 now reads “Flooded courthouse” in place of “Snow”.");
    expect(listed(card)).toEqual([["Apr 9, 2027", "Flooded courthouse"]]);
    expect(await responseAndDefault()).toEqual(CLOSED_CALENDAR);
  });
});

describe("court closures that cannot be written or read", () => {
  it("says in the window that a refused write changed nothing, and keeps the entry", async () => {
    const card = await openCard();
    await refuseWrites("refuse_closures", "BEFORE INSERT", "court_closures", "The disk is full.");
    enter(card, RESPONSE_DAY, "Power outage");
    fireEvent.click(card.getByRole("button", { name: "Add closure" }));
    await within(status(card)).findByText(
      "Could not add the closure of Apr 9, 2027: The disk is full. Nothing was changed.",
    );
    expect(status(card).className).toContain("sv-settings-status--error");
    card.getByText("No closures entered.");
    expect((card.getByLabelText("Reason") as HTMLInputElement).value).toBe("Power outage");
    // The button comes back once the list has been read again after the refusal.
    expect(await card.findByRole("button", { name: "Add closure" })).toHaveProperty("disabled", false);
    await allowWrites("refuse_closures", "court_closures");
    expect(await DataStore.listCourtClosures()).toEqual([]);
    expect(await responseAndDefault()).toEqual(OPEN_CALENDAR);
    expect(await closureAudit()).toEqual([]);
  });

  it("says in the window when the closures cannot be read", async () => {
    const core = window.__SCRIVANE__ as ScrivaneBridge;
    window.__SCRIVANE__ = {
      ...core,
      invoke: (op, args) =>
        op === "sql:select" && String(args?.["query"]).includes("FROM court_closures")
          ? Promise.reject(new Error("disk I/O error"))
          : core.invoke(op, args),
    };
    mountWindow("/settings", admin);
    await settledScreen("settings");
    const card = within(screen.getByRole("region", { name: "Court closures" }));
    expect((await card.findByRole("alert")).textContent).toBe(
      "Could not read the court closures. The list shows what was read before; reopen Settings to try again.",
    );
  });
});
