// @vitest-environment jsdom
// The "Dates" card of a stored case against the real native core and
// SQLite: the deadlines that follow from the dates as they are typed, saving
// and reading them back, a second press that writes nothing more, another
// desk's write met as a conflict, court date rows, refused input, and the
// calendar file handed to the download.
import { act, cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { NO_KEY_DATES, type CaseDates } from "../../../../app/data/caseDates";
import { requireDatabase } from "../../../../app/data/connection";
import { DataStore } from "../../../../app/data/dataStore";
import type { Profile } from "../../../../app/data/roster";
import { calendarEventUid } from "../../../../app/ui/deadlines/calendarFile";
import { defaultWorkspaceForm } from "../../../../app/ui/workspace/intakeFields";
import { installNativeBridge, type NativeBridgeSession } from "../../support/nativeBridge";
import { watchBridge, type WatchedBridge } from "../../support/watchedBridge";
import { addRosterMember, mountWindow, settledScreen } from "../support/signedInHarness";

const TITLE = "Ana Ruiz v. Ben Ruiz";
const CHECK_NOTE = "Computed from the rules; check it against the court's orders.";

let bridge: NativeBridgeSession | undefined;
let paralegal: Profile;
let core: WatchedBridge;
let handedOver: { fileName: string; blob: Blob }[];

beforeEach(async () => {
  // "Today" is Thursday Jul 8, 2027 on the desk's clock, which keeps running
  // so that every write still gets a stamp of its own.
  vi.useFakeTimers({ toFake: ["Date"], shouldAdvanceTime: true });
  vi.setSystemTime(new Date("2027-07-08T17:00:00Z"));
  bridge = await installNativeBridge();
  core = watchBridge();
  paralegal = await addRosterMember("Rosa Vega", "paralegal", false, "2468");
  // jsdom saves no downloads: the file is handed over as a link to an object
  // URL, so the test keeps each blob and the name the link was clicked with.
  handedOver = [];
  const blobs = new Map<string, Blob>();
  vi.stubGlobal(
    "URL",
    Object.assign(URL, {
      createObjectURL: (blob: Blob) => {
        const url = `blob:test-${blobs.size}`;
        blobs.set(url, blob);
        return url;
      },
      revokeObjectURL: () => {},
    }),
  );
  vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (this: HTMLAnchorElement) {
    const blob = blobs.get(this.getAttribute("href") ?? "");
    if (blob !== undefined) handedOver.push({ fileName: this.download, blob });
  });
});

afterEach(async () => {
  await new Promise((next) => setTimeout(next, 0));
  await waitFor(() => expect(core.inFlight()).toBe(0), { timeout: 10_000 });
  cleanup();
  vi.useRealTimers();
  expect(await bridge?.dispose()).toBe(0);
  bridge = undefined;
});

async function storedCase(): Promise<string> {
  return DataStore.createCaseWithWorkspace(
    { ...defaultWorkspaceForm(), petitioner: "Ana Ruiz", respondent: "Ben Ruiz", county: "Pima" },
    "noa",
  );
}

const panel = () => screen.getByRole("region", { name: "Dates" });
const field = (label: string) => within(panel()).getByLabelText(label) as HTMLInputElement;
const enter = (label: string, value: string) => fireEvent.change(field(label), { target: { value } });
const press = (name: string | RegExp) => fireEvent.click(within(panel()).getByRole("button", { name }));
const saveButton = () =>
  within(panel()).getByRole("button", { name: /^Sav(e dates|ing)/ }) as HTMLButtonElement;
const courtRow = (number: number) =>
  within(panel()).getByRole("group", { name: `Court date ${number}` }) as HTMLFieldSetElement;
const enterInRow = (number: number, label: string, value: string) =>
  fireEvent.change(within(courtRow(number)).getByLabelText(label), { target: { value } });

async function openCase(id: string): Promise<void> {
  mountWindow(`/case/${id}`, paralegal);
  await settledScreen("caseWorkspace");
  await within(await screen.findByRole("region", { name: "Dates" })).findByLabelText("Petition filed");
}

/** Every request the card made is answered and Save is free again. */
async function settled(): Promise<void> {
  await waitFor(
    () => {
      expect(core.inFlight()).toBe(0);
      expect(saveButton().disabled).toBe(false);
    },
    { timeout: 10_000 },
  );
}

async function saved(): Promise<void> {
  await within(panel()).findByText("Dates saved.");
  await settled();
}

/** Each deadline as the card lists it: mark, date, label, rule and counting line. */
function deadlinesShown(): string[][] {
  const list = within(panel()).queryByRole("list", { name: "Deadlines" });
  if (list === null) return [];
  return within(list)
    .getAllByRole("listitem")
    .map((item) =>
      [...item.querySelectorAll("strong, span, p:not(:first-child)")].map((part) => part.textContent ?? ""),
    );
}

/** Who wrote each "case_dates_changed" entry of the case, oldest first. */
async function datesChangedEntries(caseId: string): Promise<string[]> {
  const log = await DataStore.listAuditLog({ limit: 200 });
  return log
    .filter((entry) => entry.caseId === caseId && entry.action === "case_dates_changed")
    .reverse()
    .map((entry) => entry.personName);
}

// Filed Thursday May 20, 2027; served in Arizona on Monday Jun 14, 2027.
const RESPONSE_COUNTING =
  "20 days after service on Jun 14, 2027 (in Arizona); day 20, Jul 4, 2027, is Independence Day; " +
  "Jul 5, 2027 is Independence Day (observed); so it runs to the next court day, Jul 6, 2027";
const DECREE_COUNTING =
  "60 days after service on Jun 14, 2027; day 60, Aug 13, 2027, is a court day; the period must run first: " +
  "Aug 14, 2027 is a Saturday; Aug 15, 2027 is a Sunday; so from the next court day, Aug 16, 2027";

const SERVED_IN_ARIZONA: CaseDates = {
  keyDates: {
    ...NO_KEY_DATES,
    petitionFiled: "2027-05-20",
    respondentServed: "2027-06-14",
    servicePlace: "arizona",
  },
  courtDates: [],
};

function enterServedInArizona(): void {
  enter("Petition filed", "2027-05-20");
  enter("Respondent served", "2027-06-14");
  enter("Where served", "arizona");
}

describe("entering a case's dates", () => {
  it("shows the deadlines that follow as the dates are typed, saves them and shows them again", async () => {
    const id = await storedCase();
    await openCase(id);
    expect(within(panel()).getByText(/^Enter the petition's filing date/)).toBeTruthy();

    enterServedInArizona();
    // 120 days from May 20 is Friday Sep 17, Constitution Commemoration Day,
    // so service was due Monday Sep 20; it is met. Day 20 after service is
    // Sunday Jul 4 and Monday Jul 5 is its observed holiday: due Tuesday Jul 6,
    // two days before today. A default may be applied for from the next court
    // day; the decree waits for day 60, Friday Aug 13, and the next court day.
    const service = deadlinesShown()[0];
    expect(service?.slice(0, 4)).toEqual([
      "Met",
      "Sep 20, 2027",
      "Serve the petition",
      "Ariz. R. Fam. Law P. 40(i)",
    ]);
    expect(deadlinesShown().slice(1)).toEqual([
      ["Overdue", "Jul 6, 2027", "Response due", "Ariz. R. Fam. Law P. 24.1", RESPONSE_COUNTING],
      [
        "On or after",
        "Jul 7, 2027",
        "Default may be applied for",
        "Ariz. R. Fam. Law P. 44(a)",
        "After the response's last day, Jul 6, 2027: from Jul 7, 2027",
      ],
      ["On or after", "Aug 16, 2027", "Decree may be entered", "A.R.S. § 25-329", DECREE_COUNTING],
    ]);
    expect(within(panel()).getAllByText(CHECK_NOTE)).toHaveLength(1);

    // A response filed on Jul 1 meets it and ends the default; the initial
    // disclosure is due 40 days later, Tuesday Aug 10, still ahead.
    enter("Response filed", "2027-07-01");
    expect(deadlinesShown().map((shown) => shown.slice(0, 3))).toEqual([
      ["Met", "Sep 20, 2027", "Serve the petition"],
      ["Met", "Jul 6, 2027", "Response due"],
      ["On or after", "Aug 16, 2027", "Decree may be entered"],
      ["Aug 10, 2027", "Initial disclosure due", "Ariz. R. Fam. Law P. 49(b)(1)"],
    ]);
    enter("Response filed", "");
    expect(within(panel()).getByRole("button", { name: "Save and add to calendar (.ics)" })).toBeTruthy();

    press("Save dates");
    await saved();
    expect(await DataStore.getCaseDates(id)).toMatchObject({
      ...SERVED_IN_ARIZONA,
      updatedByName: "Rosa Vega",
    });
    expect(within(panel()).getByRole("button", { name: "Add to calendar (.ics)" })).toBeTruthy();

    cleanup();
    await openCase(id);
    await waitFor(() => expect(field("Petition filed").value).toBe("2027-05-20"));
    expect([
      field("Respondent served").value,
      field("Where served").value,
      field("Response filed").value,
    ]).toEqual(["2027-06-14", "arizona", ""]);
    expect(deadlinesShown().map((shown) => shown[2])).toEqual([
      "Serve the petition",
      "Response due",
      "Default may be applied for",
      "Decree may be entered",
    ]);
  });

  it("writes once for two fast presses of Save, and again for the next change", async () => {
    const id = await storedCase();
    await openCase(id);
    enterServedInArizona();
    // Both presses land before the card draws the button disabled.
    const button = saveButton();
    act(() => {
      button.click();
      button.click();
    });
    expect(saveButton().disabled).toBe(true);
    expect(saveButton().textContent).toBe("Saving…");
    // The calendar file waits for the save too.
    expect(within(panel()).getByRole<HTMLButtonElement>("button", { name: /add to calendar/ }).disabled).toBe(
      true,
    );
    await saved();
    expect(await datesChangedEntries(id)).toEqual(["Rosa Vega"]);
    // A second write would have met the first one's stamp as somebody else's.
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(within(panel()).getByRole("status").textContent).toBe("Dates saved.");
    expect(handedOver).toEqual([]);

    enter("Response filed", "2027-07-01");
    press("Save dates");
    await saved();
    expect(await datesChangedEntries(id)).toHaveLength(2);
    expect((await DataStore.getCaseDates(id)).keyDates.responseFiled).toBe("2027-07-01");
  });

  it("adds court dates, lists them in date order, and stores only the rows kept", async () => {
    const id = await storedCase();
    await openCase(id);
    expect(within(panel()).getByText("No court dates entered.")).toBeTruthy();
    press("Add court date");
    press("Add court date");
    press("Add court date");
    enterInRow(1, "Label", "Trial");
    enterInRow(1, "Date", "2027-10-04");
    enterInRow(2, "Label", "Temporary orders hearing");
    enterInRow(2, "Date", "2027-08-02");
    enterInRow(2, "Time (optional)", "13:30");
    enterInRow(3, "Label", "Status conference");
    enterInRow(3, "Date", "2027-08-02");
    enterInRow(3, "Time (optional)", "09:00");
    const listed = () =>
      within(within(panel()).getByRole("list", { name: "Set by the court" }))
        .getAllByRole("listitem")
        .map((item) => item.textContent);
    expect(listed()).toEqual([
      "Aug 2, 2027, 09:00Status conference",
      "Aug 2, 2027, 13:30Temporary orders hearing",
      "Oct 4, 2027Trial",
    ]);

    fireEvent.click(within(courtRow(2)).getByRole("button", { name: "Remove Temporary orders hearing" }));
    expect(within(panel()).queryAllByRole("group", { name: /^Court date/ })).toHaveLength(2);
    expect(within(courtRow(2)).getByLabelText<HTMLInputElement>("Label").value).toBe("Status conference");
    expect(listed()).toEqual(["Aug 2, 2027, 09:00Status conference", "Oct 4, 2027Trial"]);

    press("Save dates");
    await saved();
    const stored = await DataStore.getCaseDates(id);
    expect(stored.courtDates.map(({ label, date, time }) => ({ label, date, time }))).toEqual([
      { label: "Trial", date: "2027-10-04", time: null },
      { label: "Status conference", date: "2027-08-02", time: "09:00" },
    ]);
  });

  it("refuses dates that cannot be stored, says why, and writes nothing", async () => {
    const id = await storedCase();
    await openCase(id);
    const cases: { enterDates: () => void; message: string }[] = [
      {
        enterDates: () => {
          enter("Petition filed", "2027-06-20");
          enter("Respondent served", "2027-06-14");
          enter("Where served", "arizona");
        },
        message: "The date of service is before the petition was filed.",
      },
      {
        enterDates: () => {
          enter("Petition filed", "2027-05-20");
          enter("Where served", "");
        },
        message: "Choose where the respondent was served.",
      },
      {
        enterDates: () => {
          enter("Where served", "outside_arizona");
          press("Add court date");
          enterInRow(1, "Date", "2027-08-02");
        },
        message: "Every court date needs a label.",
      },
      {
        enterDates: () => {
          enterInRow(1, "Label", "Hearing");
          enterInRow(1, "Date", "");
        },
        message: 'The court date "Hearing" has no valid date.',
      },
    ];
    for (const { enterDates, message } of cases) {
      enterDates();
      press("Save dates");
      expect(within(panel()).getByRole("alert").textContent).toBe(message);
      await settled();
    }
    expect((await DataStore.getCaseDates(id)).updatedAt).toBeNull();
    expect(await datesChangedEntries(id)).toEqual([]);
  });
  it("says in the window that a write the database refused stored nothing, and saves once it can", async () => {
    const id = await storedCase();
    await openCase(id);
    enterServedInArizona();
    core.refuse(/INSERT INTO case_dates/);
    press("Save dates");
    expect((await within(panel()).findByRole("alert")).textContent).toBe("database or disk is full");
    await settled();
    expect((await DataStore.getCaseDates(id)).updatedAt).toBeNull();

    core.refuse(null);
    press("Save dates");
    await saved();
    expect(await datesChangedEntries(id)).toEqual(["Rosa Vega"]);
  });
});

describe("another desk's dates", () => {
  async function writtenElsewhere(id: string, dates: CaseDates, name: string): Promise<void> {
    const before = await DataStore.getCaseDates(id);
    await DataStore.saveCaseDates(id, dates, { expectedUpdatedAt: before.updatedAt, id: null, name });
  }

  const THEIRS: CaseDates = {
    keyDates: { ...SERVED_IN_ARIZONA.keyDates, servicePlace: "outside_arizona", responseFiled: "2027-07-12" },
    courtDates: [{ id: "theirs-1", label: "Trial", date: "2027-11-01", time: null }],
  };

  it.each([
    ["Daniel Reyes", "Daniel Reyes"],
    // A row whose writer was never recorded.
    [null, "another user"],
  ])("are shown, named by who wrote them (%s), and never overwritten", async (writer, named) => {
    const id = await storedCase();
    await DataStore.saveCaseDates(id, SERVED_IN_ARIZONA, { expectedUpdatedAt: null, id: null, name: "Ana" });
    await openCase(id);
    await waitFor(() => expect(field("Petition filed").value).toBe("2027-05-20"));

    await writtenElsewhere(id, THEIRS, writer ?? "Someone");
    if (writer === null) {
      const db = await requireDatabase();
      await db.execute("UPDATE case_dates SET updated_by_name = NULL WHERE case_id = $1", [id]);
    }
    enter("Initial disclosure served", "2027-07-20");
    press("Save dates");
    const dialog = await screen.findByRole("dialog", { name: "Case dates were updated elsewhere" });
    expect(within(dialog).getByText(/^The case's dates/).textContent).toBe(
      `The case's dates were updated by ${named} while you were editing. Their dates are shown now; enter your changes again if they are still needed.`,
    );
    expect(within(panel()).getByRole("alert").textContent).toBe(
      "Save blocked: the case's dates were updated elsewhere.",
    );
    await waitFor(() => expect(field("Where served").value).toBe("outside_arizona"));
    expect([field("Response filed").value, field("Initial disclosure served").value]).toEqual([
      "2027-07-12",
      "",
    ]);
    expect(within(courtRow(1)).getByLabelText<HTMLInputElement>("Label").value).toBe("Trial");
    expect(await DataStore.getCaseDates(id)).toMatchObject(THEIRS);
    expect(await datesChangedEntries(id)).toHaveLength(2);

    fireEvent.click(within(dialog).getByRole("button", { name: "OK" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    // The card now holds their stamp: the next save goes through.
    enter("Initial disclosure served", "2027-07-20");
    press("Save dates");
    await saved();
    expect((await DataStore.getCaseDates(id)).keyDates).toEqual({
      ...THEIRS.keyDates,
      disclosureServed: "2027-07-20",
    });
  });

  it("are shown before any calendar file is made from dates the card has not seen", async () => {
    const id = await storedCase();
    await DataStore.saveCaseDates(id, SERVED_IN_ARIZONA, { expectedUpdatedAt: null, id: null, name: "Ana" });
    await openCase(id);
    await waitFor(() => expect(field("Petition filed").value).toBe("2027-05-20"));
    await writtenElsewhere(id, THEIRS, "Daniel Reyes");

    press("Add to calendar (.ics)");
    await screen.findByRole("dialog", { name: "Case dates were updated elsewhere" });
    expect(within(panel()).getByRole("alert").textContent).toBe(
      "Nothing was added to the calendar: the case's dates were updated elsewhere.",
    );
    await settled();
    expect(handedOver).toEqual([]);
    expect(await DataStore.getCaseDates(id)).toMatchObject(THEIRS);
  });
});

describe("the calendar file", () => {
  function blobText(blob: Blob): Promise<string> {
    return new Promise((resolve, reject) => {
      const reader = new FileReader();
      reader.onload = () => resolve(String(reader.result));
      reader.onerror = () => reject(reader.error ?? new Error("unreadable"));
      reader.readAsText(blob);
    });
  }

  /** Each event's UID, DTSTART and SUMMARY, with folded lines joined again. */
  async function eventsIn(blob: Blob): Promise<string[][]> {
    const text = (await blobText(blob)).replace(/\r\n[ \t]/g, "");
    return text
      .split("BEGIN:VEVENT")
      .slice(1)
      .map((event) =>
        event
          .split("\r\n")
          .filter((line) => /^(UID|DTSTART|SUMMARY)[:;]/.test(line))
          .sort(),
      );
  }

  const eventLines = (uid: string, start: string, summary: string) =>
    [start, `SUMMARY:${summary}`, `UID:${uid}`].sort();

  it("holds one event per unmet date as stored, under UIDs that stay the same from one file to the next", async () => {
    const id = await storedCase();
    await DataStore.saveCaseDates(
      id,
      {
        ...SERVED_IN_ARIZONA,
        courtDates: [
          { id: "rmc", label: "Resolution management conference", date: "2027-07-20", time: "09:30" },
        ],
      },
      { expectedUpdatedAt: null, id: null, name: "Ana" },
    );
    await openCase(id);
    await waitFor(() => expect(field("Petition filed").value).toBe("2027-05-20"));

    press("Add to calendar (.ics)");
    await waitFor(() => expect(handedOver).toHaveLength(1));
    expect(handedOver[0]?.fileName).toBe("Ana_Ruiz_v_Ben_Ruiz_dates.ics");
    expect(handedOver[0]?.blob.type).toBe("text/calendar");
    // Service is met and left out; 09:30 in Arizona is 16:30 UTC all year.
    const expected = [
      eventLines(calendarEventUid(id, "response"), "DTSTART;VALUE=DATE:20270706", `Response due: ${TITLE}`),
      eventLines(
        calendarEventUid(id, "default"),
        "DTSTART;VALUE=DATE:20270707",
        `Default may be applied for: ${TITLE}`,
      ),
      eventLines(
        calendarEventUid(id, "decree"),
        "DTSTART;VALUE=DATE:20270816",
        `Decree may be entered: ${TITLE}`,
      ),
      eventLines(
        calendarEventUid(id, "court:rmc"),
        "DTSTART:20270720T163000Z",
        `Resolution management conference: ${TITLE}`,
      ),
    ];
    expect(await eventsIn(handedOver[0]?.blob ?? new Blob())).toEqual(expected);
    await settled();
    expect(await datesChangedEntries(id)).toEqual(["Ana"]);

    // Unsaved changes are saved first, and the file holds them: the response
    // filed meets its deadline, and the disclosure is due Aug 10.
    enter("Response filed", "2027-07-01");
    press("Save and add to calendar (.ics)");
    await waitFor(() => expect(handedOver).toHaveLength(2));
    expect(await eventsIn(handedOver[1]?.blob ?? new Blob())).toEqual([
      expected[2],
      eventLines(
        calendarEventUid(id, "disclosure"),
        "DTSTART;VALUE=DATE:20270810",
        `Initial disclosure due: ${TITLE}`,
      ),
      expected[3],
    ]);
    await settled();
    expect(await datesChangedEntries(id)).toEqual(["Ana", "Rosa Vega"]);
    expect(within(panel()).getByRole("button", { name: "Add to calendar (.ics)" })).toBeTruthy();
  });

  it("is not made from input that cannot be saved, nor when nothing is left to remind of", async () => {
    const id = await storedCase();
    await openCase(id);
    press("Add to calendar (.ics)");
    expect(
      await within(panel()).findByText(
        "There is no unmet deadline, earliest date or court date to add to a calendar.",
      ),
    ).toBeTruthy();

    enter("Respondent served", "2027-06-14");
    press("Save and add to calendar (.ics)");
    expect(within(panel()).getByRole("alert").textContent).toBe("Choose where the respondent was served.");
    await settled();
    expect(handedOver).toEqual([]);
    expect(await datesChangedEntries(id)).toEqual([]);
  });
});
