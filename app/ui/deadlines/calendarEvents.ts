// What goes into a calendar file: the dates still ahead of somebody, one event
// each. A met deadline needs no reminder; an earliest date and a court date
// always go in. Each event's UID comes from its case and its key alone, so the
// file saved from a case and the one saved from the firm's upcoming dates name
// the same event the same way, and importing either updates it.
import { DEADLINE_RULES, DEADLINES_CHECK_NOTE, type CaseDeadline } from "../../data/caseDeadlines";
import type { CourtDate } from "../../data/caseDates";
import type { UpcomingDate } from "../../data/upcomingDates";
import { CALENDAR_FILE_EXTENSION, calendarEventUid, type CalendarEvent } from "./calendarFile";

const COURT_DATE_KEY_PREFIX = "court:";
const COURT_DATE_DESCRIPTION = "Set by the court.";

function summaryOf(label: string, caseTitle: string): string {
  return `${label}: ${caseTitle}`;
}

function deadlineDescription(rule: string | null, counting: string | null): string {
  return [rule, counting, DEADLINES_CHECK_NOTE].filter((line) => line !== null).join("\n");
}

function deadlineEvent(caseId: string, caseTitle: string, deadline: CaseDeadline): CalendarEvent {
  return {
    uid: calendarEventUid(caseId, deadline.id),
    date: deadline.date,
    summary: summaryOf(deadline.label, caseTitle),
    description: deadlineDescription(deadline.rule, deadline.counting),
  };
}

function courtDateEvent(caseId: string, caseTitle: string, courtDate: CourtDate): CalendarEvent {
  return {
    uid: calendarEventUid(caseId, `${COURT_DATE_KEY_PREFIX}${courtDate.id}`),
    date: courtDate.date,
    ...(courtDate.time === null ? {} : { time: courtDate.time }),
    summary: summaryOf(courtDate.label.trim(), caseTitle),
    description: COURT_DATE_DESCRIPTION,
  };
}

/** A case's unmet deadlines and earliest dates as all-day events, and its court dates at their time. */
export function caseCalendarEvents(
  caseId: string,
  caseTitle: string,
  deadlines: readonly CaseDeadline[],
  courtDates: readonly CourtDate[],
): CalendarEvent[] {
  return [
    ...deadlines
      .filter((deadline) => !deadline.met)
      .map((deadline) => deadlineEvent(caseId, caseTitle, deadline)),
    ...courtDates.map((courtDate) => courtDateEvent(caseId, caseTitle, courtDate)),
  ];
}

function ruleOfEntry(entryId: string): string | null {
  return Object.hasOwn(DEADLINE_RULES, entryId)
    ? DEADLINE_RULES[entryId as keyof typeof DEADLINE_RULES].rule
    : null;
}

/**
 * The firm's upcoming dates as events. The stored calendar keeps no counting
 * line, so a deadline's description names its rule and the check note only.
 */
export function upcomingCalendarEvents(entries: readonly UpcomingDate[]): CalendarEvent[] {
  return entries.map((entry) => ({
    uid: calendarEventUid(entry.caseId, entry.entryId),
    date: entry.date,
    ...(entry.time === null ? {} : { time: entry.time }),
    summary: summaryOf(entry.label, entry.caseTitle),
    description:
      entry.kind === "court_date"
        ? COURT_DATE_DESCRIPTION
        : deadlineDescription(ruleOfEntry(entry.entryId), null),
  }));
}

// Letters and digits of any script are kept, so a client's name reads as
// typed; every other run of characters becomes one "_", as in the names of
// generated documents. Never empty, never starting with a dot.
const TITLE_IN_NAME_MAX = 120;

/** "Ana_Ruiz_v_Ben_Ruiz_dates.ics" for "Ana Ruiz v. Ben Ruiz". */
export function calendarFileName(caseTitle: string): string {
  const words = caseTitle.split(/[^\p{L}\p{N}-]+/u).filter((word) => word !== "");
  const title = [...words.join("_")].slice(0, TITLE_IN_NAME_MAX).join("");
  return `${title === "" ? "Case" : title}_dates${CALENDAR_FILE_EXTENSION}`;
}
