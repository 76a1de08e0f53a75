// The events a calendar file is made of: which of a case's dates go in, the
// UIDs that let a second import update rather than duplicate them (the same
// from the case's panel and from the firm's upcoming dates), and the file's
// name.
import { describe, expect, it } from "vitest";
import {
  calendarEntries,
  NO_KEY_DATES,
  type CaseDates,
  type CourtDate,
} from "../../../../app/data/caseDates";
import { computeCaseDeadlines, DEADLINES_CHECK_NOTE } from "../../../../app/data/caseDeadlines";
import type { UpcomingDate } from "../../../../app/data/upcomingDates";
import {
  calendarFileName,
  caseCalendarEvents,
  upcomingCalendarEvents,
} from "../../../../app/ui/deadlines/calendarEvents";
import { buildCalendarFile, calendarEventUid } from "../../../../app/ui/deadlines/calendarFile";

const CASE_ID = "0b6f2c1e-5d2a-4c7e-9a43-1f0e8d7c6b5a";
const TITLE = "Ana Ruiz v. Ben Ruiz";

const HEARING: CourtDate = {
  id: "h1",
  label: "  Resolution management conference ",
  date: "2027-07-20",
  time: "09:30",
};
const TRIAL: CourtDate = { id: "t1", label: "Trial", date: "2027-10-04", time: null };

// Filed May 20, 2027 and served in Arizona on Monday Jun 14, 2027: served, so
// service is met; the response is due Tue Jul 6 (day 20 is Sunday Jul 4, and
// Monday Jul 5 is Independence Day observed); default from Wed Jul 7; day 60
// is Friday Aug 13, so the decree may be entered from Monday Aug 16.
const DATES: CaseDates = {
  keyDates: {
    ...NO_KEY_DATES,
    petitionFiled: "2027-05-20",
    respondentServed: "2027-06-14",
    servicePlace: "arizona",
  },
  courtDates: [HEARING, TRIAL],
};

describe("a case's calendar events", () => {
  const deadlines = computeCaseDeadlines(DATES.keyDates, []);
  const events = caseCalendarEvents(CASE_ID, TITLE, deadlines, DATES.courtDates);

  it("leaves out a met deadline and keeps the unmet one, the earliest dates and every court date", () => {
    expect(deadlines.find((deadline) => deadline.id === "service")?.met).toBe(true);
    expect(events.map(({ uid, date, time, summary }) => ({ uid, date, time, summary }))).toEqual([
      {
        uid: calendarEventUid(CASE_ID, "response"),
        date: "2027-07-06",
        time: undefined,
        summary: `Response due: ${TITLE}`,
      },
      {
        uid: calendarEventUid(CASE_ID, "default"),
        date: "2027-07-07",
        time: undefined,
        summary: `Default may be applied for: ${TITLE}`,
      },
      {
        uid: calendarEventUid(CASE_ID, "decree"),
        date: "2027-08-16",
        time: undefined,
        summary: `Decree may be entered: ${TITLE}`,
      },
      {
        uid: calendarEventUid(CASE_ID, "court:h1"),
        date: "2027-07-20",
        time: "09:30",
        summary: `Resolution management conference: ${TITLE}`,
      },
      {
        uid: calendarEventUid(CASE_ID, "court:t1"),
        date: "2027-10-04",
        time: undefined,
        summary: `Trial: ${TITLE}`,
      },
    ]);
    // An all-day event carries no time at all, not an empty one the file would refuse.
    expect(events.filter((event) => "time" in event).map((event) => event.uid)).toEqual([
      calendarEventUid(CASE_ID, "court:h1"),
    ]);
  });

  it("describes a computed date by its rule, its counting and the check note", () => {
    const response = deadlines.find((deadline) => deadline.id === "response");
    expect(events[0]?.description).toBe(
      [
        "Ariz. R. Fam. Law P. 24.1",
        response?.counting,
        "Computed from the rules; check it against the court's orders.",
      ].join("\n"),
    );
    expect(events[3]?.description).not.toContain(DEADLINES_CHECK_NOTE);
  });

  it("names each event as the firm's upcoming dates name it, so either file updates the other's events", () => {
    const upcoming: UpcomingDate[] = calendarEntries(DATES, [])
      .filter((entry) => !entry.met)
      .map((entry) => ({
        ...entry,
        caseId: CASE_ID,
        caseTitle: TITLE,
        caseNumber: "FC2027-0001",
        county: "Pima",
        overdue: false,
      }));
    const fromHome = upcomingCalendarEvents(upcoming);
    const byUid = (list: typeof events) =>
      Object.fromEntries(list.map((event) => [event.uid, [event.date, event.time, event.summary]]));
    expect(byUid(fromHome)).toEqual(byUid(events));
    const decree = fromHome.find((event) => event.uid === calendarEventUid(CASE_ID, "decree"));
    expect(decree?.description).toBe(`A.R.S. § 25-329\n${DEADLINES_CHECK_NOTE}`);
    expect(fromHome.find((event) => event.uid === calendarEventUid(CASE_ID, "court:t1"))?.description).toBe(
      "Set by the court.",
    );
    // Two cases' events never share a UID, so one file can hold both.
    const other = upcoming.map((entry) => ({ ...entry, caseId: "another-case" }));
    expect(() =>
      buildCalendarFile(upcomingCalendarEvents([...upcoming, ...other]), new Date()),
    ).not.toThrow();
  });
});

describe("the calendar file's name", () => {
  it.each([
    ["Ana Ruiz v. Ben Ruiz", "Ana_Ruiz_v_Ben_Ruiz_dates.ics"],
    ["María Núñez v. Seán O'Brien", "María_Núñez_v_Seán_O_Brien_dates.ics"],
    ["../../etc/passwd", "etc_passwd_dates.ics"],
    [".hidden", "hidden_dates.ics"],
    ["Smith-Jones\tv.\nLee", "Smith-Jones_v_Lee_dates.ics"],
    ["", "Case_dates.ics"],
    ["  / : * ?  ", "Case_dates.ics"],
  ])("%j is saved as %j", (title, fileName) => {
    expect(calendarFileName(title)).toBe(fileName);
  });

  it("keeps a long title within a name the file system takes", () => {
    const name = calendarFileName(`${"Ñ".repeat(300)} v. Other`);
    expect(name).toBe(`${"Ñ".repeat(120)}_dates.ics`);
    expect(new TextEncoder().encode(name).length).toBeLessThanOrEqual(255);
  });
});
