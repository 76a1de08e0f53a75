// A case's deadlines and court dates as an iCalendar file, for staff to import
// into Outlook, Thunderbird or Google Calendar. Saving again and importing the
// new file must move or retitle the events already there rather than add a
// second copy, so every event keeps one UID for good and each file outranks
// the ones saved before it.
import { ICalCalendar, ICalCalendarMethod, ICalEventTransparency } from "ical-generator";

export interface CalendarEvent {
  /** Stable across saves, so importing again updates the event instead of duplicating it. */
  uid: string;
  /** "YYYY-MM-DD" */
  date: string;
  /** "HH:MM" on a 24-hour clock, Arizona time; absent for an all-day event. */
  time?: string;
  summary: string;
  description: string;
}

export const CALENDAR_FILE_TYPE = "text/calendar";
export const CALENDAR_FILE_EXTENSION = ".ics";

const UID_DOMAIN = "scrivane";

// Lower-case letters, digits and "-" are kept; every other byte of the UTF-8
// text, capitals included, becomes "_" and its hex in lower case. The result
// holds no character that iCalendar escapes or that a calendar puts in a URL,
// "." can only be the separator, and two UIDs stay distinct even for a
// calendar that compares them without regard to case.
function uidPart(text: string): string {
  let part = "";
  for (const byte of new TextEncoder().encode(text)) {
    const char = String.fromCharCode(byte);
    part += /[a-z0-9-]/.test(char) ? char : `_${byte.toString(16).padStart(2, "0")}`;
  }
  return part;
}

/** The UID of one dated item of a case: the same for the same case and key on every save. */
export function calendarEventUid(caseId: string, key: string): string {
  return `${uidPart(caseId)}.${uidPart(key)}@${UID_DOMAIN}`;
}

const DATE_TEXT = /^(\d{4})-(\d{2})-(\d{2})$/;
const TIME_TEXT = /^([01]\d|2[0-3]):([0-5]\d)$/;

// Arizona keeps Mountain Standard Time all year.
const ARIZONA_HOURS_BEHIND_UTC = 7;
const HOUR_MS = 60 * 60 * 1000;

// A date that does not exist (2027-02-29) would otherwise roll over into the
// next month and put a deadline on the wrong day without a word.
function calendarDay(event: CalendarEvent): { year: number; month: number; day: number } {
  const parts = DATE_TEXT.exec(event.date);
  if (parts !== null) {
    const [year, month, day] = parts.slice(1).map(Number) as [number, number, number];
    const check = new Date(Date.UTC(year, month - 1, day));
    if (check.getUTCFullYear() === year && check.getUTCMonth() === month - 1 && check.getUTCDate() === day) {
      return { year, month, day };
    }
  }
  throw new RangeError(`"${event.summary}" has no such date: "${event.date}"`);
}

// Timed events are written as UTC instants ("…Z") rather than in a named zone
// with a VTIMEZONE. Every importer reads a UTC time the same way, whereas a
// VTIMEZONE is matched differently by each: Google goes by the TZID name alone,
// Outlook maps it onto a Windows zone and can pick a neighbour that keeps
// daylight saving time. With no daylight saving time in Arizona the conversion
// is the same seven hours on every date, so nothing is lost.
function eventTimes(event: CalendarEvent): { start: Date; end: Date; allDay: boolean } {
  const { year, month, day } = calendarDay(event);
  if (event.time === undefined) {
    // An all-day event ends, exclusively, on the following day. The library
    // writes a date-only value from the UTC fields, so these are UTC midnights.
    return {
      start: new Date(Date.UTC(year, month - 1, day)),
      end: new Date(Date.UTC(year, month - 1, day + 1)),
      allDay: true,
    };
  }
  const parts = TIME_TEXT.exec(event.time);
  if (parts === null) throw new RangeError(`"${event.summary}" has no such time: "${event.time}"`);
  const start = new Date(
    Date.UTC(year, month - 1, day, Number(parts[1]) + ARIZONA_HOURS_BEHIND_UTC, Number(parts[2])),
  );
  return { start, end: new Date(start.getTime() + HOUR_MS), allDay: false };
}

// An importer that matches events by UID keeps the copy with the higher
// SEQUENCE (then the later DTSTAMP and LAST-MODIFIED): Google Calendar ignores
// a copy whose SEQUENCE is not higher than the one it holds, and Outlook calls
// such a copy out of date. Nothing here counts revisions, so the sequence is
// the seconds from a fixed start to the save, and each later save outranks
// every earlier one. Counted from 2024 rather than 1970 so that it fits, until
// 2092, the 32-bit integer those programs keep it in.
const SEQUENCE_EPOCH_MS = Date.UTC(2024, 0, 1);

function sequenceAt(stampedAt: Date): number {
  return Math.max(0, Math.floor((stampedAt.getTime() - SEQUENCE_EPOCH_MS) / 1000));
}

/**
 * The file for a set of deadlines and court dates, stamped with the time of
 * the save. Throws a RangeError for a date or time that does not exist, and an
 * Error when two events share a UID, since an importer would keep only one.
 */
export function buildCalendarFile(events: readonly CalendarEvent[], stampedAt: Date): string {
  if (Number.isNaN(stampedAt.getTime())) throw new RangeError("The save time is not a valid date");
  const calendar = new ICalCalendar({
    prodId: { company: "Scrivane", product: "Scrivane", language: "EN" },
    // A published calendar, not a meeting invitation: importers add or
    // update the events without asking anyone to accept them.
    method: ICalCalendarMethod.PUBLISH,
  });
  const sequence = sequenceAt(stampedAt);
  const seen = new Set<string>();
  for (const event of events) {
    if (seen.has(event.uid)) throw new Error(`Two events share the UID ${event.uid}`);
    seen.add(event.uid);
    const { start, end, allDay } = eventTimes(event);
    calendar.createEvent({
      id: event.uid,
      sequence,
      stamp: stampedAt,
      lastModified: stampedAt,
      start,
      end,
      allDay,
      summary: event.summary,
      description: event.description,
      // A filing deadline runs all day without taking the day: the attorney
      // can still be booked. A hearing does take the hour.
      transparency: allDay ? ICalEventTransparency.TRANSPARENT : ICalEventTransparency.OPAQUE,
    });
  }
  return calendar.toString();
}
