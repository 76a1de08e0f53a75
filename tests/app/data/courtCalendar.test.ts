import { describe, expect, it } from "vitest";
import {
  addDays,
  closedDay,
  compareCalendarDates,
  countPeriod,
  type CourtClosure,
  firstCourtDayAfter,
  formatCalendarDate,
  isCalendarDate,
  legalHolidays,
} from "../../../app/data/courtCalendar";

describe("isCalendarDate", () => {
  it.each(["2027-02-28", "2028-02-29", "2000-02-29", "2027-12-31", "2027-01-01", "0099-06-15"])(
    "accepts %j",
    (text) => {
      expect(isCalendarDate(text)).toBe(true);
    },
  );

  it.each([
    "2027-02-29", // 2027 is not a leap year
    "1900-02-29", // a century, not a leap year
    "2027-02-30",
    "2027-04-31",
    "2027-13-01",
    "2027-00-10",
    "2027-01-00",
    "2027-2-3",
    "27-02-03",
    "20270203",
    " 2027-02-03",
    "2027-02-03T00:00",
    "2027/02/03",
    "",
  ])("refuses %j", (text) => {
    expect(isCalendarDate(text)).toBe(false);
  });
});

describe("date arithmetic", () => {
  it.each([
    ["2027-01-31", 1, "2027-02-01"],
    ["2027-02-28", 1, "2027-03-01"],
    ["2028-02-28", 1, "2028-02-29"],
    ["2028-02-29", 1, "2028-03-01"],
    ["2027-12-31", 1, "2028-01-01"],
    ["2028-03-01", -1, "2028-02-29"],
    ["2027-03-03", 0, "2027-03-03"],
    ["2027-01-01", 365, "2028-01-01"],
    ["2028-01-01", 366, "2029-01-01"],
    ["0050-01-01", 31, "0050-02-01"],
  ])("%s plus %i days is %s", (date, days, expected) => {
    expect(addDays(date, days)).toBe(expected);
  });

  it("compares dates as days, across years", () => {
    expect(compareCalendarDates("2027-12-31", "2028-01-01")).toBeLessThan(0);
    expect(compareCalendarDates("2028-01-01", "2027-12-31")).toBeGreaterThan(0);
    expect(compareCalendarDates("2028-02-29", "2028-02-29")).toBe(0);
  });

  it.each([
    ["2027-03-23", "Mar 23, 2027"],
    ["2027-01-05", "Jan 5, 2027"],
    ["2028-02-29", "Feb 29, 2028"],
    ["2027-12-31", "Dec 31, 2027"],
  ])("formats %s as %j", (date, text) => {
    expect(formatCalendarDate(date)).toBe(text);
  });

  it("refuses text that is not a calendar date rather than guess", () => {
    expect(() => addDays("2027-02-30", 1)).toThrow(RangeError);
    expect(() => addDays("2027-03-01", 1.5)).toThrow(RangeError);
    expect(() => formatCalendarDate("2027-2-3")).toThrow(RangeError);
    expect(() => compareCalendarDates("2027-03-01", "soon")).toThrow(RangeError);
  });
});

describe("legalHolidays (A.R.S. § 1-301)", () => {
  it("lists 2027, with July 4 and Christmas moved off the weekend and next New Year's Day observed on Dec 31", () => {
    expect(legalHolidays(2027)).toEqual([
      { date: "2027-01-01", name: "New Year's Day" },
      { date: "2027-01-18", name: "Martin Luther King, Jr./Civil Rights Day" },
      { date: "2027-02-15", name: "Lincoln/Washington Presidents' Day" },
      { date: "2027-05-09", name: "Mothers' Day" },
      { date: "2027-05-31", name: "Memorial Day" },
      { date: "2027-06-20", name: "Fathers' Day" },
      { date: "2027-07-04", name: "Independence Day" },
      { date: "2027-07-05", name: "Independence Day (observed)" },
      { date: "2027-08-01", name: "American Family Day" },
      { date: "2027-09-06", name: "Labor Day" },
      { date: "2027-09-17", name: "Constitution Commemoration Day" },
      { date: "2027-10-11", name: "Columbus Day" },
      { date: "2027-11-11", name: "Veterans' Day" },
      { date: "2027-11-25", name: "Thanksgiving Day" },
      { date: "2027-12-24", name: "Christmas Day (observed)" },
      { date: "2027-12-25", name: "Christmas Day" },
      // Jan 1, 2028 is a Saturday.
      { date: "2027-12-31", name: "New Year's Day (observed)" },
    ]);
  });

  it("lists 2028, a leap year, with Veterans' Day moved to Friday and Sep 17 left on its Sunday", () => {
    expect(legalHolidays(2028)).toEqual([
      // A Saturday; its Friday, Dec 31, 2027, belongs to the year before.
      { date: "2028-01-01", name: "New Year's Day" },
      { date: "2028-01-17", name: "Martin Luther King, Jr./Civil Rights Day" },
      { date: "2028-02-21", name: "Lincoln/Washington Presidents' Day" },
      { date: "2028-05-14", name: "Mothers' Day" },
      { date: "2028-05-29", name: "Memorial Day" },
      { date: "2028-06-18", name: "Fathers' Day" },
      { date: "2028-07-04", name: "Independence Day" },
      { date: "2028-08-06", name: "American Family Day" },
      { date: "2028-09-04", name: "Labor Day" },
      { date: "2028-09-17", name: "Constitution Commemoration Day" },
      { date: "2028-10-09", name: "Columbus Day" },
      { date: "2028-11-10", name: "Veterans' Day (observed)" },
      { date: "2028-11-11", name: "Veterans' Day" },
      { date: "2028-11-23", name: "Thanksgiving Day" },
      { date: "2028-12-25", name: "Christmas Day" },
    ]);
  });

  // Subsection B moves a Sunday holiday to Monday except paragraphs 1, 5, 7, 9
  // and 11; subsection C moves a Saturday one to Friday for 2, 8, 13 and 15 only.
  it.each([
    ["2022-12-26", "Christmas Day (observed)"], // Dec 25, 2022 was a Sunday
    ["2023-01-02", "New Year's Day (observed)"], // Jan 1, 2023 was a Sunday
    ["2021-12-31", "New Year's Day (observed)"], // Jan 1, 2022 was a Saturday
    ["2026-07-03", "Independence Day (observed)"], // Jul 4, 2026 is a Saturday
    ["2028-09-18", null], // Constitution Commemoration Day on a Sunday stays there
    ["2022-09-16", null], // ... and on a Saturday (Sep 17, 2022)
    ["2028-05-15", null], // Mothers' Day is never moved to the Monday
    ["2027-08-02", null], // nor American Family Day
  ])("%s is %j", (date, name) => {
    const year = Number(date.slice(0, 4));
    expect(legalHolidays(year).find((holiday) => holiday.date === date)?.name ?? null).toBe(name);
  });

  it("gives the same days whatever the desk's time zone", () => {
    const zone = process.env.TZ;
    try {
      for (const far of ["Pacific/Kiritimati", "Pacific/Pago_Pago", "America/Phoenix"]) {
        process.env.TZ = far;
        expect(legalHolidays(2028).map((holiday) => holiday.date)).toContain("2028-11-10");
        expect(closedDay("2027-03-27", [])?.reason).toBe("Saturday");
        expect(countPeriod("2027-03-01", 20, []).due).toBe("2027-03-22");
        expect(addDays("2027-03-13", 1)).toBe("2027-03-14");
      }
    } finally {
      process.env.TZ = zone;
    }
  });
});

describe("a closed day's reason", () => {
  const closures: CourtClosure[] = [
    { date: "2027-03-23", reason: "Clerk's office closed by administrative order" },
    { date: "2027-12-24", reason: "Building closed" },
    { date: "2027-03-24", reason: "   " },
  ];

  it.each([
    ["2027-03-22", null], // an ordinary Monday
    ["2027-03-27", "Saturday"],
    ["2027-03-28", "Sunday"],
    ["2027-07-05", "Independence Day (observed)"],
    ["2027-12-25", "Christmas Day"], // a holiday on a Saturday keeps its name
    ["2027-03-23", "Clerk's office closed by administrative order"],
    ["2027-12-24", "Christmas Day (observed)"], // the holiday named before the firm's closure
    ["2027-03-24", "Court closed"], // a closure entered without a reason
  ])("%s: %j", (date, reason) => {
    expect(closedDay(date, closures)?.reason ?? null).toBe(reason);
  });

  it("says what kind of closed day it is", () => {
    expect(closedDay("2027-03-23", closures)?.kind).toBe("closure");
    expect(closedDay("2027-07-05", closures)?.kind).toBe("legal_holiday");
    expect(closedDay("2027-03-28", closures)?.kind).toBe("weekend");
  });

  it("refuses a closure whose date is not a calendar date", () => {
    expect(() => closedDay("2027-03-22", [{ date: "2027-3-22", reason: "Storm" }])).toThrow(RangeError);
  });
});

describe("countPeriod (Ariz. R. Fam. Law P. 4(a))", () => {
  const storm: CourtClosure = { date: "2027-03-23", reason: "Storm" };
  const fridayClosure: CourtClosure = { date: "2027-03-26", reason: "Power outage" };

  // Each due date worked out on a calendar: day 0 is the event, day N the last
  // day, moved on while the court is closed.
  it.each<[string, string, number, CourtClosure[], string]>([
    ["an ordinary weekday", "2027-03-03", 20, [], "2027-03-23"],
    ["a last day on a Sunday", "2027-03-01", 20, [], "2027-03-22"],
    ["a last day on a Saturday", "2027-03-07", 20, [], "2027-03-29"],
    ["July 4 on a Sunday, then its observed Monday", "2027-06-14", 20, [], "2027-07-06"],
    ["July 4 on a Saturday, observed the Friday before", "2026-06-03", 30, [], "2026-07-06"],
    ["over a short February", "2027-01-31", 30, [], "2027-03-02"],
    ["onto a leap day", "2028-01-30", 30, [], "2028-02-29"],
    ["over a leap day", "2028-02-10", 20, [], "2028-03-01"],
    ["Christmas observed Friday, then the weekend", "2027-12-04", 20, [], "2027-12-27"],
    ["New Year's observed Dec 31, into the next year", "2027-12-11", 20, [], "2028-01-03"],
    ["Constitution Commemoration Day on a Friday", "2027-08-18", 30, [], "2027-09-20"],
    ["120 days from a Monday", "2027-01-04", 120, [], "2027-05-04"],
    ["a firm closure on the last day", "2027-03-03", 20, [storm], "2027-03-24"],
    ["a Friday closure followed by the weekend", "2027-03-06", 20, [fridayClosure], "2027-03-29"],
    [
      "a closure before the last day changes nothing",
      "2027-03-03",
      20,
      [{ date: "2027-03-10", reason: "x" }],
      "2027-03-23",
    ],
  ])("%s: %s + %i days is due %s", (_case, from, days, closures, due) => {
    expect(countPeriod(from, days, closures).due).toBe(due);
  });

  // Under 11 days the Saturdays, Sundays and legal holidays inside the period
  // are not counted; from 11 days on every day is.
  it.each<[string, string, number, CourtClosure[], string]>([
    ["5 days from a Friday", "2027-03-05", 5, [], "2027-03-12"],
    ["3 days over a weekend and Civil Rights Day", "2027-01-14", 3, [], "2027-01-20"],
    ["10 days, the longest short period", "2027-03-05", 10, [], "2027-03-19"],
    ["11 days, counted straight", "2027-03-05", 11, [], "2027-03-16"],
    [
      "a closure inside a short period is still counted",
      "2027-03-05",
      5,
      [{ date: "2027-03-09", reason: "x" }],
      "2027-03-12",
    ],
    [
      "a closure on a short period's last day",
      "2027-03-05",
      5,
      [{ date: "2027-03-12", reason: "x" }],
      "2027-03-15",
    ],
  ])("%s: %s + %i days is due %s", (_case, from, days, closures, due) => {
    expect(countPeriod(from, days, closures).due).toBe(due);
  });

  it("keeps the day it landed on and the closed days it ran past", () => {
    expect(countPeriod("2027-12-04", 20, [])).toEqual({
      from: "2027-12-04",
      days: 20,
      shortPeriod: false,
      lastDay: "2027-12-24",
      due: "2027-12-27",
      passedOver: [
        { date: "2027-12-24", kind: "legal_holiday", reason: "Christmas Day (observed)" },
        { date: "2027-12-25", kind: "legal_holiday", reason: "Christmas Day" },
        { date: "2027-12-26", kind: "weekend", reason: "Sunday" },
      ],
    });
    expect(countPeriod("2027-03-03", 20, []).passedOver).toEqual([]);
  });

  it("refuses a period that is not a positive whole number of days", () => {
    expect(() => countPeriod("2027-03-03", 0, [])).toThrow(RangeError);
    expect(() => countPeriod("2027-03-03", -5, [])).toThrow(RangeError);
    expect(() => countPeriod("2027-03-03", 2.5, [])).toThrow(RangeError);
    expect(() => countPeriod("2027-02-30", 20, [])).toThrow(RangeError);
  });
});

describe("firstCourtDayAfter", () => {
  it.each<[string, CourtClosure[], string]>([
    ["2027-03-23", [], "2027-03-24"], // Tuesday to Wednesday
    ["2027-03-26", [], "2027-03-29"], // Friday to Monday
    ["2027-07-02", [], "2027-07-06"], // over the weekend and July 4 observed
    ["2027-03-22", [{ date: "2027-03-23", reason: "Storm" }], "2027-03-24"],
  ])("after %s: %s", (date, closures, next) => {
    expect(firstCourtDayAfter(date, closures).date).toBe(next);
  });
});
