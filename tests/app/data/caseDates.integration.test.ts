// A case's dates and the calendar stored from them, on whichever engine holds
// the firm's database: the deadlines written with the dates and their audit
// entry in one transaction, the stamp that keeps a second write from the same
// reading from overwriting the first, the court closures that move every
// case's stored deadlines, the home screen's upcoming dates read in order,
// and the case cards' next date.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { NO_KEY_DATES, type CaseDates } from "../../../app/data/caseDates";
import { computeCaseDeadlines } from "../../../app/data/caseDeadlines";
import { freshDataLayer } from "../support/freshModules";
import {
  insertRows,
  installNativeBridge,
  queryPlan,
  selectsSentBy,
  type NativeBridgeSession,
} from "../support/nativeBridge";

const ANA = { id: null, name: "Ana Ruiz" };
const BEN = { id: null, name: "Ben Okafor" };

let session: NativeBridgeSession | undefined;
let data: Awaited<ReturnType<typeof freshDataLayer>>;

const CASES = ["c-served", "c-filed", "c-answered", "c-archived", "c-none"];

beforeAll(async () => {
  session = await installNativeBridge();
  data = await freshDataLayer();
  const db = await data.requireDatabase();
  await insertRows(
    db,
    "cases",
    ["id", "petitioner_name", "respondent_name", "case_no", "county", "status", "created_at", "updated_at"],
    CASES.map((id, index) => [
      id,
      `Petitioner ${index}`,
      `Respondent ${index}`,
      `FC2027-0000${index}`,
      "Maricopa",
      id === "c-archived" ? "archived" : "active",
      "2027-01-01T00:00:00.000Z",
      `2027-01-0${index + 1}T00:00:00.000Z`,
    ]),
  );
}, 60_000);

afterAll(async () => {
  expect(await session?.dispose()).toBe(0);
});

const served = (date: string): CaseDates => ({
  keyDates: { ...NO_KEY_DATES, petitionFiled: "2027-02-01", respondentServed: date, servicePlace: "arizona" },
  courtDates: [],
});

async function calendarOf(caseId: string): Promise<Record<string, string>> {
  const entries = await data.DataStore.listCaseCalendar(caseId);
  return Object.fromEntries(
    entries.map((entry) => [entry.entryId, `${entry.date}${entry.met ? " met" : ""}`]),
  );
}

async function auditOf(caseId: string | null, action: string) {
  const log = await data.DataStore.listAuditLog({ limit: 500 });
  return log.filter((entry) => entry.action === action && entry.caseId === caseId);
}

describe("a case's dates", () => {
  it("stores the dates with their deadlines and an audit entry of before and after, and reads them back", async () => {
    // Served Wednesday Mar 3, 2027 in Arizona: day 20 is Tuesday Mar 23; the
    // default from Wednesday Mar 24; day 60 is Sunday May 2, so the wait runs
    // to Monday May 3 and the decree may be entered from Tuesday May 4.
    const saved = await data.DataStore.saveCaseDates("c-served", served("2027-03-03"), {
      ...ANA,
      expectedUpdatedAt: null,
    });
    const stored = await data.DataStore.getCaseDates("c-served");
    expect(stored).toMatchObject({
      ...served("2027-03-03"),
      updatedAt: saved.updatedAt,
      updatedByName: "Ana Ruiz",
    });
    expect(await calendarOf("c-served")).toEqual({
      service: "2027-06-01 met",
      response: "2027-03-23",
      default: "2027-03-24",
      decree: "2027-05-04",
    });
    const [entry] = await auditOf("c-served", "case_dates_changed");
    expect(JSON.parse(entry?.detailsJson ?? "{}")).toEqual({
      before: { ...NO_KEY_DATES, courtDates: [] },
      after: { ...served("2027-03-03").keyDates, courtDates: [] },
    });
  });

  it("refuses a second write from the same reading, naming who wrote first, and keeps the first", async () => {
    const read = await data.DataStore.getCaseDates("c-filed");
    const filed: CaseDates = { keyDates: { ...NO_KEY_DATES, petitionFiled: "2027-01-04" }, courtDates: [] };
    await data.DataStore.saveCaseDates("c-filed", filed, { ...BEN, expectedUpdatedAt: read.updatedAt });
    const late = data.DataStore.saveCaseDates("c-filed", served("2027-02-10"), {
      ...ANA,
      expectedUpdatedAt: read.updatedAt,
    });
    await expect(late).rejects.toMatchObject({ name: "CaseDatesConflictError", updatedByName: "Ben Okafor" });
    expect((await data.DataStore.getCaseDates("c-filed")).keyDates).toEqual(filed.keyDates);
    // Filed Monday Jan 4, 2027: day 120 is Tuesday May 4.
    expect(await calendarOf("c-filed")).toEqual({ service: "2027-05-04" });
    expect(await auditOf("c-filed", "case_dates_changed")).toHaveLength(1);

    // Two writes from one reading at once: one is stored, the other refused.
    const now = await data.DataStore.getCaseDates("c-filed");
    const outcomes = await Promise.allSettled(
      ["2027-01-05", "2027-01-06"].map((petitionFiled) =>
        data.DataStore.saveCaseDates(
          "c-filed",
          { keyDates: { ...NO_KEY_DATES, petitionFiled }, courtDates: [] },
          { ...ANA, expectedUpdatedAt: now.updatedAt },
        ),
      ),
    );
    expect(outcomes.map((outcome) => outcome.status).sort()).toEqual(["fulfilled", "rejected"]);
    expect(await auditOf("c-filed", "case_dates_changed")).toHaveLength(2);
  });

  it.each<[string, CaseDates, string]>([
    [
      "a date that is no date",
      { keyDates: { ...NO_KEY_DATES, petitionFiled: "2027-02-30" }, courtDates: [] },
      "The petition's filing date is not a date.",
    ],
    [
      "service without its place",
      { keyDates: { ...NO_KEY_DATES, respondentServed: "2027-02-03" }, courtDates: [] },
      "Choose where the respondent was served.",
    ],
    ["service before filing", served("2027-01-15"), "The date of service is before the petition was filed."],
    [
      "a court date without a label",
      { keyDates: NO_KEY_DATES, courtDates: [{ id: "h1", label: " ", date: "2027-04-01", time: null }] },
      "Every court date needs a label.",
    ],
    [
      "a court time that is no time",
      {
        keyDates: NO_KEY_DATES,
        courtDates: [{ id: "h1", label: "Hearing", date: "2027-04-01", time: "25:00" }],
      },
      'The time of "Hearing" is not a time of day.',
    ],
  ])("refuses %s and writes nothing", async (_name, dates, message) => {
    const before = await data.DataStore.getCaseDates("c-none");
    await expect(
      data.DataStore.saveCaseDates("c-none", dates, { ...ANA, expectedUpdatedAt: before.updatedAt }),
    ).rejects.toThrow(message);
    expect(await data.DataStore.getCaseDates("c-none")).toEqual(before);
    expect(await auditOf("c-none", "case_dates_changed")).toHaveLength(0);
  });
});

describe("the court closures", () => {
  it("move every stored deadline that falls on them, and back when removed", async () => {
    const response = "2027-03-23";
    await data.DataStore.addCourtClosure({ date: response, reason: "  Water main break  " }, ANA);
    expect(await data.DataStore.listCourtClosures()).toEqual([
      { date: response, reason: "Water main break" },
    ]);
    // The response runs to Wednesday Mar 24, the default from Thursday Mar 25.
    expect(await calendarOf("c-served")).toMatchObject({ response: "2027-03-24", default: "2027-03-25" });
    await data.DataStore.removeCourtClosure(response, ANA);
    expect(await data.DataStore.listCourtClosures()).toEqual([]);
    expect(await calendarOf("c-served")).toMatchObject({ response: "2027-03-23", default: "2027-03-24" });
    const entries = await auditOf(null, "court_closures_changed");
    expect(entries.map((entry) => JSON.parse(entry.detailsJson))).toEqual([
      { removed: { date: response } },
      { added: { date: response, reason: "Water main break" } },
    ]);
  });

  /**
   * Runs `meanwhile` once, just before the next transaction whose statements
   * `matches` reaches the core: another desk's write landing between this
   * one's reading and its writing.
   */
  function beforeNextTransaction(matches: RegExp, meanwhile: () => Promise<unknown>): void {
    const bridge = window.__SCRIVANE__;
    if (bridge === undefined) throw new Error("No native bridge is installed.");
    const invoke = bridge.invoke.bind(bridge);
    let pending = true;
    bridge.invoke = async (op, args) => {
      if (pending && op === "sql:transaction" && matches.test(JSON.stringify(args))) {
        pending = false;
        bridge.invoke = invoke;
        await meanwhile();
      }
      return invoke(op, args);
    };
  }

  function expectCalendarsCounted(caseIds: readonly string[]) {
    return (async () => {
      const closures = await data.DataStore.listCourtClosures();
      for (const caseId of caseIds) {
        const stored = await data.DataStore.getCaseDates(caseId);
        const expected = computeCaseDeadlines(stored.keyDates, closures).map((deadline) => [
          deadline.id,
          `${deadline.date}${deadline.met ? " met" : ""}`,
        ]);
        const court = stored.courtDates.map((date) => [`court:${date.id}`, date.date]);
        expect(await calendarOf(caseId), caseId).toEqual(Object.fromEntries([...expected, ...court]));
      }
    })();
  }

  it("count a case's dates again when a closure lands between their reading and their writing", async () => {
    // Served Mon Feb 1, 2027 in Arizona: day 20 is Sun Feb 21, so Mon Feb 22,
    // which the closure makes Tue Feb 23.
    const dates = served("2027-02-01");
    const read = await data.DataStore.getCaseDates("c-none");
    beforeNextTransaction(/UPDATE case_dates|INSERT INTO case_dates/, () =>
      data.DataStore.addCourtClosure({ date: "2027-02-22", reason: "Snow" }, BEN),
    );
    await data.DataStore.saveCaseDates("c-none", dates, { ...ANA, expectedUpdatedAt: read.updatedAt });
    expect(await calendarOf("c-none")).toMatchObject({ response: "2027-02-23" });
    await expectCalendarsCounted(["c-none"]);

    // And a closure removed while another desk's dates are written: both hold.
    beforeNextTransaction(/DELETE FROM court_closures/, async () => {
      const now = await data.DataStore.getCaseDates("c-none");
      await data.DataStore.saveCaseDates("c-none", served("2027-02-02"), {
        ...BEN,
        expectedUpdatedAt: now.updatedAt,
      });
    });
    await data.DataStore.removeCourtClosure("2027-02-22", ANA);
    expect(await data.DataStore.listCourtClosures()).toEqual([]);
    // Served Tue Feb 2: day 20 is Mon Feb 22.
    expect(await calendarOf("c-none")).toMatchObject({ response: "2027-02-22" });
    await expectCalendarsCounted(["c-none", "c-served"]);
    await data.DataStore.saveCaseDates(
      "c-none",
      { keyDates: NO_KEY_DATES, courtDates: [] },
      {
        ...ANA,
        expectedUpdatedAt: (await data.DataStore.getCaseDates("c-none")).updatedAt,
      },
    );
  });

  it("leave every stored calendar as counted from the stored dates and closures, however the writes meet", async () => {
    const read = await data.DataStore.getCaseDates("c-answered");
    const answered: CaseDates = {
      keyDates: { ...served("2027-03-01").keyDates, responseFiled: "2027-03-15" },
      courtDates: [{ id: "trial", label: "Trial", date: "2027-04-26", time: "09:30" }],
    };
    await Promise.all([
      data.DataStore.saveCaseDates("c-answered", answered, { ...ANA, expectedUpdatedAt: read.updatedAt }),
      data.DataStore.addCourtClosure({ date: "2027-04-26", reason: "Judicial training" }, BEN),
      data.DataStore.addCourtClosure({ date: "2027-03-22", reason: "Power outage" }, BEN),
      data.DataStore.saveCaseDates("c-archived", served("2027-03-01"), { ...ANA, expectedUpdatedAt: null }),
    ]);
    const closures = await data.DataStore.listCourtClosures();
    expect(closures.map((closure) => closure.date)).toEqual(["2027-03-22", "2027-04-26"]);
    await expectCalendarsCounted(["c-served", "c-answered", "c-archived"]);
  });

  it("refuse a closure without its date or reason", async () => {
    await expect(data.DataStore.addCourtClosure({ date: "", reason: "x" }, ANA)).rejects.toThrow(
      "Enter the date the court is closed.",
    );
    await expect(data.DataStore.addCourtClosure({ date: "2027-05-05", reason: " " }, ANA)).rejects.toThrow(
      "Say why the court is closed.",
    );
  });
});

describe("the firm's upcoming dates and the cards' next dates", () => {
  // As of Friday Mar 19, 2027, with the closures of the test above: c-served's
  // response (Tue Mar 23) and default (Wed Mar 24) are within 14 days;
  // c-filed's service (in May) is not; c-answered's response was met, and its
  // disclosure (40 days after Mar 15: Sat Apr 24, so Mon Apr 26, closed for
  // training, so Tue Apr 27) and decree (day 60 from Mar 1 is Fri Apr 30, so
  // from Mon May 3) are beyond the horizon; c-archived is archived.
  const today = "2027-03-19";

  it("lists the open dates of active cases to the horizon, the overdue first, counted and read in stretches", async () => {
    const upcoming = await data.DataStore.findUpcomingDates(today);
    const all = await upcoming.page(0, 100);
    expect(upcoming.count).toBe(all.length);
    const listed = all.map(
      (entry) => `${entry.caseId} ${entry.entryId} ${entry.date}${entry.overdue ? " overdue" : ""}`,
    );
    expect(listed).toEqual(["c-served response 2027-03-23", "c-served default 2027-03-24"]);
    expect(all[0]).toMatchObject({
      caseTitle: "Petitioner 0 v. Respondent 0",
      caseNumber: "FC2027-00000",
      kind: "deadline",
    });

    // Three weeks on, the response is overdue and still listed; the default, past, is not.
    const later = await data.DataStore.findUpcomingDates("2027-04-19");
    const laterAll = await later.page(0, 100);
    expect(
      laterAll.map((entry) => `${entry.caseId} ${entry.entryId}${entry.overdue ? " overdue" : ""}`),
    ).toEqual([
      "c-served response overdue",
      "c-answered court:trial",
      "c-answered disclosure",
      "c-answered decree",
    ]);
    expect([...(await later.page(0, 2)), ...(await later.page(2, 2))]).toEqual(laterAll);
  });

  it("reads them through the index of open dates, not every row of the calendar", async () => {
    const reads = await selectsSentBy(async () => {
      const upcoming = await data.DataStore.findUpcomingDates(today);
      await upcoming.page(0, 10);
    });
    expect(reads).toHaveLength(2);
    for (const read of reads) {
      const plan = await queryPlan(read.query, read.values);
      expect(plan, read.query).toMatch(/idx_case_calendar_open/);
      expect(plan, read.query).not.toMatch(/Seq Scan on case_calendar|SCAN e\b(?! USING)/);
    }
  });

  it("gives each card its next open date", async () => {
    const matches = await data.DataStore.findCases({ today });
    const next = Object.fromEntries(
      (await matches.page(0, 20)).map((summary) => [summary.id, summary.nextDate]),
    );
    // Which of the two writes at once was stored decides c-filed's day.
    const filed = (await data.DataStore.getCaseDates("c-filed")).keyDates;
    const [service] = computeCaseDeadlines(filed, await data.DataStore.listCourtClosures());
    expect(next).toMatchObject({
      "c-served": { date: "2027-03-23", kind: "deadline", label: "Response due" },
      "c-filed": { date: service?.date, kind: "deadline", label: "Serve the petition" },
      "c-answered": { date: "2027-04-26", kind: "court_date", label: "Trial" },
      "c-none": null,
    });
  });
});

describe("the stored calendar and the rules", () => {
  it("is counted again when it was stored with older rules, and goes with its case", async () => {
    const db = await data.requireDatabase();
    await db.execute("UPDATE calendar_state SET rules_version = 0");
    await db.execute("DELETE FROM case_calendar WHERE case_id = 'c-served'");
    expect(await data.DataStore.recountCalendarsOfOlderRules()).toBe(true);
    expect(await data.DataStore.recountCalendarsOfOlderRules()).toBe(false);
    expect(await calendarOf("c-served")).toMatchObject({ response: "2027-03-23", default: "2027-03-24" });
    await db.execute("DELETE FROM cases WHERE id = 'c-served'");
    expect(await data.DataStore.listCaseCalendar("c-served")).toEqual([]);
    expect((await data.DataStore.getCaseDates("c-served")).updatedAt).toBeNull();
  });
});
