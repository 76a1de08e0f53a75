// How a date of a case's calendar reads wherever it is listed: a deadline by
// its last day (overdue once that day is past), a first permitted day as "on
// or after", a court date with its time.
import type { CalendarEntryKind } from "../../data/caseDates";
import { compareCalendarDates, formatCalendarDate, isCalendarDate } from "../../data/courtCalendar";

export interface ListedDate {
  date: string;
  time?: string | null;
  kind: CalendarEntryKind | string;
  label: string;
}

/** Whether a deadline's last day is before `today`; first permitted days and court dates are never overdue. */
export function isOverdue(entry: ListedDate, today: string): boolean {
  return (
    entry.kind === "deadline" && isCalendarDate(entry.date) && compareCalendarDates(entry.date, today) < 0
  );
}

/** "Mar 23, 2027", "on or after May 4, 2027" or "Apr 26, 2027 at 09:30". */
export function listedDateText(entry: ListedDate): string {
  const day = isCalendarDate(entry.date) ? formatCalendarDate(entry.date) : entry.date;
  if (entry.kind === "earliest") return `on or after ${day}`;
  return entry.time ? `${day} at ${entry.time}` : day;
}

/** A case card's line for its next date: "Next: Response due, Mar 23, 2027", or "Overdue: …". */
export function nextDateLine(entry: ListedDate, today: string): string {
  const lead = isOverdue(entry, today) ? "Overdue" : "Next";
  const separator = entry.kind === "earliest" ? " " : ", ";
  return `${lead}: ${entry.label}${separator}${listedDateText(entry)}`;
}
