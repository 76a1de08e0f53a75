// The saved calendar file as an importer reads it: parsed by Python's icalendar
// rather than the library that wrote it, so that dates, Arizona times and
// text with iCalendar's special characters are checked from the outside.
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import {
  buildCalendarFile,
  calendarEventUid,
  type CalendarEvent,
} from "../../../app/ui/deadlines/calendarFile";

const REPO_ROOT = fileURLToPath(new URL("../../..", import.meta.url));
const READ_ICS_SCRIPT = path.join(REPO_ROOT, "tests", "support", "read-ics.py");

interface ParsedEvent {
  uid: string;
  dtstart: string;
  allDay: boolean;
  dtend: string | null;
  summary: string;
  description: string;
  sequence: number;
  dtstamp: string;
  lastModified: string | null;
  transparency: string | null;
}

interface ParsedCalendar {
  method: string | null;
  events: ParsedEvent[];
}

let workDir = "";
let fileCount = 0;

beforeAll(() => {
  workDir = mkdtempSync(path.join(tmpdir(), "scrivane-ics-"));
});

afterAll(() => {
  rmSync(workDir, { recursive: true, force: true });
});

function parsed(text: string): ParsedCalendar {
  const file = path.join(workDir, `calendar-${++fileCount}.ics`);
  writeFileSync(file, text, "utf8");
  const output = execFileSync("/usr/bin/python3", [READ_ICS_SCRIPT, file], { encoding: "utf8" });
  return JSON.parse(output) as ParsedCalendar;
}

const CASE_ID = "FC2027-004512 (Núñez/O'Brien)";
const OTHER_CASE_ID = "FC2027-004513";
const STAMPED_AT = new Date("2027-11-03T18:04:05.678Z");

const LONG_DESCRIPTION =
  "Respondent's response to the Petition for Dissolution of a Non-Covenant Marriage is due. " +
  "Serve a copy on petitioner's counsel, Señora Ibáñez, at her office; file the original with the Clerk " +
  "of the Superior Court in Maricopa County, and calendar the early resolution conference that the court " +
  "sets once the response is on file. Résumé of exhibits: financial affidavit, parenting plan, and the " +
  "proposed decree — all three in the case's folder.";

interface Fixture {
  event: CalendarEvent;
  dtstart: string;
  allDay: boolean;
  dtend: string;
}

const RESPONSE_DUE: CalendarEvent = {
  uid: calendarEventUid(CASE_ID, "response-due"),
  date: "2027-12-31",
  summary: "Response due",
  description: LONG_DESCRIPTION,
};

const DISCLOSURE_DUE: CalendarEvent = {
  uid: calendarEventUid(CASE_ID, "disclosure-due"),
  date: "2028-02-29",
  summary: "Núñez v. O'Brien; Smith, Jr. — disclosure due",
  description:
    "Mandatory disclosure, Rule 49; copy to C:\\Shared\\Núñez\nThen call the client, Mr. Smith, Jr.",
};

// Mid-July: a zone with daylight saving time would land an hour early.
const CONFERENCE: CalendarEvent = {
  uid: calendarEventUid(CASE_ID, "hearing-1"),
  date: "2028-07-14",
  time: "09:00",
  summary: "Resolution management conference",
  description: "Judge Álvarez, courtroom 4B; remote appearance allowed",
};

const FIXTURES: Fixture[] = [
  {
    event: RESPONSE_DUE,
    dtstart: "2027-12-31",
    allDay: true,
    dtend: "2028-01-01",
  },
  {
    event: DISCLOSURE_DUE,
    dtstart: "2028-02-29",
    allDay: true,
    dtend: "2028-03-01",
  },
  {
    event: {
      uid: calendarEventUid(CASE_ID, "pretrial-statement"),
      date: "2028-04-30",
      summary: "Pretrial statement due",
      description: "",
    },
    dtstart: "2028-04-30",
    allDay: true,
    dtend: "2028-05-01",
  },
  {
    event: CONFERENCE,
    dtstart: "2028-07-14T16:00:00+00:00",
    allDay: false,
    dtend: "2028-07-14T17:00:00+00:00",
  },
  // Late afternoon in Arizona is already the next day in UTC.
  {
    event: {
      uid: calendarEventUid(OTHER_CASE_ID, "hearing-1"),
      date: "2028-12-31",
      time: "17:30",
      summary: "Temporary orders hearing",
      description: "Bring the parenting time log",
    },
    dtstart: "2029-01-01T00:30:00+00:00",
    allDay: false,
    dtend: "2029-01-01T01:30:00+00:00",
  },
];

const EVENTS = FIXTURES.map((fixture) => fixture.event);

describe("buildCalendarFile", () => {
  it("gives an importer back every event's UID, dates, summary and description", () => {
    const calendar = parsed(buildCalendarFile(EVENTS, STAMPED_AT));

    expect(calendar.method).toBe("PUBLISH");
    expect(
      calendar.events.map(({ uid, dtstart, allDay, dtend, summary, description }) => ({
        uid,
        dtstart,
        allDay,
        dtend,
        summary,
        description,
      })),
    ).toEqual(
      FIXTURES.map(({ event, dtstart, allDay, dtend }) => ({
        uid: event.uid,
        dtstart,
        allDay,
        dtend,
        summary: event.summary,
        description: event.description,
      })),
    );
    // A deadline leaves the day free; a hearing takes its hour.
    expect(calendar.events.map((event) => event.transparency)).toEqual(
      FIXTURES.map((fixture) => (fixture.allDay ? "TRANSPARENT" : "OPAQUE")),
    );
  });

  it("keeps every line within 75 octets, folding long text without splitting a letter", () => {
    const text = buildCalendarFile(EVENTS, STAMPED_AT);
    const lines = text.split("\r\n");

    expect(text.replace(/\r\n/g, "")).not.toMatch(/[\r\n]/);
    expect(lines.filter((line) => line.startsWith(" ")).length).toBeGreaterThan(3);
    for (const line of lines) expect(Buffer.byteLength(line, "utf8")).toBeLessThanOrEqual(75);
    // Text decoded from the bytes again has no replacement characters.
    expect(Buffer.from(text, "utf8").toString("utf8")).toBe(text);
    expect(parsed(text).events[0]?.description).toBe(LONG_DESCRIPTION);
  });

  it("stamps each event with the save and ranks a later save above an earlier one", () => {
    const first = parsed(buildCalendarFile(EVENTS, STAMPED_AT)).events;
    const later = parsed(buildCalendarFile(EVENTS, new Date("2027-11-03T18:04:06.000Z"))).events;

    for (const event of first) {
      expect(event.dtstamp).toBe("2027-11-03T18:04:05+00:00");
      expect(event.lastModified).toBe("2027-11-03T18:04:05+00:00");
    }
    expect(new Set(first.map((event) => event.sequence)).size).toBe(1);
    expect(later.map((event) => event.uid)).toEqual(first.map((event) => event.uid));
    later.forEach((event, index) => {
      expect(event.sequence).toBeGreaterThan(first[index]?.sequence ?? Infinity);
      expect(event.sequence).toBeLessThan(2 ** 31);
    });
  });

  it("writes the same file for the same events saved at the same moment", () => {
    expect(buildCalendarFile(EVENTS, STAMPED_AT)).toBe(buildCalendarFile([...EVENTS], new Date(STAMPED_AT)));
  });

  it("writes the same file whatever time zone the computer is set to", () => {
    const inUtc = buildCalendarFile(EVENTS, STAMPED_AT);
    const zone = process.env.TZ;
    try {
      for (const other of [
        "America/Phoenix",
        "America/New_York",
        "Pacific/Kiritimati",
        "Pacific/Pago_Pago",
      ]) {
        process.env.TZ = other;
        expect(buildCalendarFile(EVENTS, STAMPED_AT), other).toBe(inUtc);
      }
    } finally {
      process.env.TZ = zone;
    }
  });

  it.each([
    { name: "a day past the end of February", change: { date: "2027-02-29" }, message: /no such date/ },
    { name: "a thirteenth month", change: { date: "2028-13-01" }, message: /no such date/ },
    { name: "a date without leading zeros", change: { date: "2028-3-5" }, message: /no such date/ },
    { name: "a date with a time in it", change: { date: "2028-03-05T09:00" }, message: /no such date/ },
    { name: "hour 24", change: { time: "24:00" }, message: /no such time/ },
    { name: "an hour without its leading zero", change: { time: "9:00" }, message: /no such time/ },
    { name: "a twelve-hour time", change: { time: "9:00 AM" }, message: /no such time/ },
  ])("refuses $name rather than moving the event", ({ change, message }) => {
    const event: CalendarEvent = { ...CONFERENCE, ...change };
    expect(() => buildCalendarFile([event], STAMPED_AT)).toThrow(message);
  });

  it("refuses two events under one UID, of which an importer would keep one", () => {
    const twice = [RESPONSE_DUE, { ...DISCLOSURE_DUE, uid: RESPONSE_DUE.uid }];
    expect(() => buildCalendarFile(twice, STAMPED_AT)).toThrow(/share the UID/);
  });
});

describe("calendarEventUid", () => {
  it("gives one case's item the same UID on every save, and it reaches the importer intact", () => {
    const uid = calendarEventUid(CASE_ID, "response-due");
    expect(calendarEventUid(CASE_ID, "response-due")).toBe(uid);

    const [event] = parsed(buildCalendarFile([{ ...RESPONSE_DUE, uid }], STAMPED_AT)).events;
    expect(event?.uid).toBe(uid);
  });

  it("gives the same deadline of two cases, or two items of one case, different UIDs", () => {
    const pairs: [string, string][] = [
      [CASE_ID, "response-due"],
      [OTHER_CASE_ID, "response-due"],
      [CASE_ID, "disclosure-due"],
      // The separator cannot be forged from either side.
      ["a.b", "c"],
      ["a", "b.c"],
      // Nor can an escape.
      ["_2e", "x"],
      [".", "x"],
      // Case ids that differ only in case stay apart for a calendar that ignores case.
      ["FC-1", "x"],
      ["fc-1", "x"],
      ["", "x"],
    ];
    const uids = pairs.map(([caseId, key]) => calendarEventUid(caseId, key));
    expect(new Set(uids.map((uid) => uid.toLowerCase())).size).toBe(pairs.length);
  });

  it.each([CASE_ID, "a,b;c\\d\ne\"f'g:h", "案件 42", "😀", "x".repeat(200)])(
    "holds only characters safe in a UID for the case id %j",
    (caseId) => {
      expect(calendarEventUid(caseId, "Hearing #1; 9:00")).toMatch(/^[a-z0-9_.-]+@scrivane$/);
    },
  );
});
