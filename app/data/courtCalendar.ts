// The days the Superior Court of Arizona is closed, and the family rules' way of
// counting a period of days, in one place so that every screen and letter
// counts a deadline the same way.
//
// Dates are plain calendar dates, "YYYY-MM-DD". They are worked as whole day
// numbers on the UTC calendar, never as local times, so that a desk in any time
// zone gets the same answers.
//
// Counting follows Ariz. R. Fam. Law P. 4(a), worded as Ariz. R. Civ. P. 6(a):
// leave out the day of the event; a period of less than 11 days skips the
// Saturdays, Sundays and legal holidays inside it, a longer one counts every
// day; a last day that is a Saturday, Sunday or legal holiday gives way to the
// next day that is none of those. The rules leave "legal holiday" to the
// statute that lists the holidays, A.R.S. § 1-301, and § 1-303 carries an act
// due on a holiday to the next business day. Arizona's rule, unlike the federal
// one, says nothing of an inaccessible clerk's office; the closures the firm
// enters (days a court order or the clerk closed the court) are treated as the
// holidays they stand in for, on the last day only, and intermediate days are
// never skipped for them because the rule names only weekends and holidays.

export interface CourtClosure {
  date: string;
  reason: string;
}

export interface LegalHoliday {
  date: string;
  name: string;
}

/** A day the court is closed, and why. */
export interface ClosedDay {
  date: string;
  kind: "weekend" | "legal_holiday" | "closure";
  /** "Saturday", "Sunday", the holiday's name, or the closure's reason. */
  reason: string;
}

const MS_PER_DAY = 86_400_000;
const DATE_TEXT = /^(\d{4})-(\d{2})-(\d{2})$/;
const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];
const SUNDAY = 0;
const MONDAY = 1;
const THURSDAY = 4;
const SATURDAY = 6;

// Date.UTC reads years 0-99 as 1900-1999; setUTCFullYear takes the year as given.
function dayNumberOf(year: number, month: number, day: number): number {
  const instant = new Date(0);
  instant.setUTCFullYear(year, month - 1, day);
  return Math.round(instant.getTime() / MS_PER_DAY);
}

function textOf(dayNumber: number): string {
  const instant = new Date(dayNumber * MS_PER_DAY);
  const year = instant.getUTCFullYear();
  if (year < 0 || year > 9999) throw new RangeError("The date is outside years 0000 to 9999.");
  const month = String(instant.getUTCMonth() + 1).padStart(2, "0");
  const day = String(instant.getUTCDate()).padStart(2, "0");
  return `${String(year).padStart(4, "0")}-${month}-${day}`;
}

// The text must name a real day: "2027-02-30" would otherwise roll into March.
function parsedDayNumber(text: string): number | null {
  const parts = DATE_TEXT.exec(text);
  if (parts === null) return null;
  const [, year, month, day] = parts;
  const dayNumber = dayNumberOf(Number(year), Number(month), Number(day));
  return textOf(dayNumber) === text ? dayNumber : null;
}

function dayNumberOrThrow(text: string): number {
  const dayNumber = parsedDayNumber(text);
  if (dayNumber === null) throw new RangeError(`Not a calendar date (YYYY-MM-DD): ${JSON.stringify(text)}`);
  return dayNumber;
}

function yearOf(dayNumber: number): number {
  return new Date(dayNumber * MS_PER_DAY).getUTCFullYear();
}

// Day 0, 1970-01-01, was a Thursday.
function weekdayOf(dayNumber: number): number {
  return (((dayNumber + THURSDAY) % 7) + 7) % 7;
}

/** Whether the text is a real calendar date written "YYYY-MM-DD". */
export function isCalendarDate(text: string): boolean {
  return parsedDayNumber(text) !== null;
}

/** The date so many days later (earlier when negative). */
export function addDays(date: string, days: number): string {
  if (!Number.isInteger(days)) throw new RangeError(`Days must be a whole number: ${days}`);
  return textOf(dayNumberOrThrow(date) + days);
}

/** Negative, zero or positive as a is before, on or after b. */
export function compareCalendarDates(a: string, b: string): number {
  return Math.sign(dayNumberOrThrow(a) - dayNumberOrThrow(b));
}

/** The desk's own date, as its clock and time zone give it. */
export function todayCalendarDate(now: Date = new Date()): string {
  const month = String(now.getMonth() + 1).padStart(2, "0");
  const day = String(now.getDate()).padStart(2, "0");
  return `${String(now.getFullYear()).padStart(4, "0")}-${month}-${day}`;
}

/** "Mar 23, 2027": fixed English, the same on every desk whatever its locale. */
export function formatCalendarDate(date: string): string {
  dayNumberOrThrow(date);
  const [year, month, day] = date.split("-").map(Number) as [number, number, number];
  return `${MONTHS[month - 1]} ${day}, ${year}`;
}

type HolidayRule = { month: number; day: number } | { month: number; weekday: number; nth: number | "last" };

interface StatuteHoliday {
  /** The paragraph of A.R.S. § 1-301(A) that names it. */
  paragraph: number;
  name: string;
  on: HolidayRule;
}

// A.R.S. § 1-301(A), but for paragraph 1, every Sunday.
const STATUTE_HOLIDAYS: readonly StatuteHoliday[] = [
  { paragraph: 2, name: "New Year's Day", on: { month: 1, day: 1 } },
  {
    paragraph: 3,
    name: "Martin Luther King, Jr./Civil Rights Day",
    on: { month: 1, weekday: MONDAY, nth: 3 },
  },
  { paragraph: 4, name: "Lincoln/Washington Presidents' Day", on: { month: 2, weekday: MONDAY, nth: 3 } },
  { paragraph: 5, name: "Mothers' Day", on: { month: 5, weekday: SUNDAY, nth: 2 } },
  { paragraph: 6, name: "Memorial Day", on: { month: 5, weekday: MONDAY, nth: "last" } },
  { paragraph: 7, name: "Fathers' Day", on: { month: 6, weekday: SUNDAY, nth: 3 } },
  { paragraph: 8, name: "Independence Day", on: { month: 7, day: 4 } },
  { paragraph: 9, name: "American Family Day", on: { month: 8, weekday: SUNDAY, nth: 1 } },
  { paragraph: 10, name: "Labor Day", on: { month: 9, weekday: MONDAY, nth: 1 } },
  { paragraph: 11, name: "Constitution Commemoration Day", on: { month: 9, day: 17 } },
  { paragraph: 12, name: "Columbus Day", on: { month: 10, weekday: MONDAY, nth: 2 } },
  { paragraph: 13, name: "Veterans' Day", on: { month: 11, day: 11 } },
  { paragraph: 14, name: "Thanksgiving Day", on: { month: 11, weekday: THURSDAY, nth: 4 } },
  { paragraph: 15, name: "Christmas Day", on: { month: 12, day: 25 } },
];

// § 1-301(B): a holiday on a Sunday is also observed the following Monday,
// except those of these paragraphs.
const KEPT_ON_SUNDAY = new Set([1, 5, 7, 9, 11]);
// § 1-301(C): a holiday of these paragraphs on a Saturday is also observed the
// preceding Friday; the others stay on the Saturday.
const MOVED_FROM_SATURDAY = new Set([2, 8, 13, 15]);

function holidayDayNumber(year: number, rule: HolidayRule): number {
  if ("day" in rule) return dayNumberOf(year, rule.month, rule.day);
  if (rule.nth === "last") {
    const lastOfMonth = dayNumberOf(year, rule.month + 1, 0);
    return lastOfMonth - ((weekdayOf(lastOfMonth) - rule.weekday + 7) % 7);
  }
  const first = dayNumberOf(year, rule.month, 1);
  return first + ((rule.weekday - weekdayOf(first) + 7) % 7) + 7 * (rule.nth - 1);
}

// Each year's holidays by day number. Counting a period asks about every day it
// passes, so a year is worked out once.
const holidaysByYear = new Map<number, ReadonlyMap<number, string>>();

function holidaysOf(year: number): ReadonlyMap<number, string> {
  let holidays = holidaysByYear.get(year);
  if (holidays === undefined) {
    const found = new Map<number, string>();
    // New Year's Day on a Saturday is observed on the Friday before, in the
    // year before; the following year's holidays are looked at for that.
    for (const holidayYear of [year, year + 1]) {
      for (const holiday of STATUTE_HOLIDAYS) {
        const dayNumber = holidayDayNumber(holidayYear, holiday.on);
        const weekday = weekdayOf(dayNumber);
        const observed = `${holiday.name} (observed)`;
        if (holidayYear === year) found.set(dayNumber, holiday.name);
        const toMonday = weekday === SUNDAY && !KEPT_ON_SUNDAY.has(holiday.paragraph);
        const toFriday = weekday === SATURDAY && MOVED_FROM_SATURDAY.has(holiday.paragraph);
        if (toMonday) found.set(dayNumber + 1, observed);
        if (toFriday) found.set(dayNumber - 1, observed);
      }
    }
    holidays = new Map([...found].filter(([dayNumber]) => yearOf(dayNumber) === year));
    holidaysByYear.set(year, holidays);
  }
  return holidays;
}

/**
 * The legal holidays of A.R.S. § 1-301 that fall in the year, in date order,
 * with the days observed for them under subsections B and C ("(observed)").
 * Sundays themselves, paragraph 1, are not listed.
 */
export function legalHolidays(year: number): LegalHoliday[] {
  if (!Number.isInteger(year) || year < 0 || year > 9999) throw new RangeError(`Not a year: ${year}`);
  return [...holidaysOf(year)]
    .sort(([a], [b]) => a - b)
    .map(([dayNumber, name]) => ({ date: textOf(dayNumber), name }));
}

function closuresByDay(closures: readonly CourtClosure[]): ReadonlyMap<number, string> {
  const byDay = new Map<number, string>();
  for (const closure of closures) {
    const dayNumber = dayNumberOrThrow(closure.date);
    const reason = closure.reason.trim();
    if (!byDay.has(dayNumber)) byDay.set(dayNumber, reason === "" ? "Court closed" : reason);
  }
  return byDay;
}

function holidayOrWeekend(dayNumber: number): Omit<ClosedDay, "date"> | null {
  const holiday = holidaysOf(yearOf(dayNumber)).get(dayNumber);
  if (holiday !== undefined) return { kind: "legal_holiday", reason: holiday };
  const weekday = weekdayOf(dayNumber);
  if (weekday === SATURDAY) return { kind: "weekend", reason: "Saturday" };
  if (weekday === SUNDAY) return { kind: "weekend", reason: "Sunday" };
  return null;
}

function closedOn(dayNumber: number, closures: ReadonlyMap<number, string>): ClosedDay | null {
  const holiday = holidayOrWeekend(dayNumber);
  if (holiday?.kind === "legal_holiday") return { date: textOf(dayNumber), ...holiday };
  const closure = closures.get(dayNumber);
  if (closure !== undefined) return { date: textOf(dayNumber), kind: "closure", reason: closure };
  return holiday === null ? null : { date: textOf(dayNumber), ...holiday };
}

/** Why the court is closed on the date, or null when it is open. */
export function closedDay(date: string, closures: readonly CourtClosure[]): ClosedDay | null {
  return closedOn(dayNumberOrThrow(date), closuresByDay(closures));
}

/** The first day after the date that the court is open, and the closed days passed on the way. */
export function firstCourtDayAfter(
  date: string,
  closures: readonly CourtClosure[],
): { date: string; passedOver: ClosedDay[] } {
  const closed = closuresByDay(closures);
  const passedOver: ClosedDay[] = [];
  let dayNumber = dayNumberOrThrow(date) + 1;
  for (let day = closedOn(dayNumber, closed); day !== null; day = closedOn(dayNumber, closed)) {
    passedOver.push(day);
    dayNumber += 1;
  }
  return { date: textOf(dayNumber), passedOver };
}

/** A period counted under Rule 4(a). */
export interface PeriodCount {
  from: string;
  days: number;
  /** Under 11 days: the Saturdays, Sundays and legal holidays inside it were not counted. */
  shortPeriod: boolean;
  /** The day the count lands on. */
  lastDay: string;
  /** The end of the period: the last day, or the next court day when the court is closed on it. */
  due: string;
  /** The last day and the days after it the period ran past because the court was closed. */
  passedOver: ClosedDay[];
}

/** A period of days after an event, counted under Ariz. R. Fam. Law P. 4(a). */
export function countPeriod(from: string, days: number, closures: readonly CourtClosure[]): PeriodCount {
  if (!Number.isInteger(days) || days < 1)
    throw new RangeError(`A period must be a whole number of days: ${days}`);
  const start = dayNumberOrThrow(from);
  const closed = closuresByDay(closures);
  const shortPeriod = days < 11;
  let last = start + days;
  if (shortPeriod) {
    last = start;
    for (let counted = 0; counted < days;) {
      last += 1;
      if (holidayOrWeekend(last) === null) counted += 1;
    }
  }
  const passedOver: ClosedDay[] = [];
  let due = last;
  for (let day = closedOn(due, closed); day !== null; day = closedOn(due, closed)) {
    passedOver.push(day);
    due += 1;
  }
  return { from, days, shortPeriod, lastDay: textOf(last), due: textOf(due), passedOver };
}
