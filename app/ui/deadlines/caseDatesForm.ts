// The "Dates" form as the person types it, and the case's dates as the
// store keeps them. Every field is text on screen ("" for a date not entered);
// the store wants null for it, and a court date's time likewise.
import type { CaseDates, CourtDate } from "../../data/caseDates";
import {
  computeCaseDeadlines,
  isServicePlace,
  type CaseDeadline,
  type CaseKeyDates,
} from "../../data/caseDeadlines";
import { compareCalendarDates, isCalendarDate, type CourtClosure } from "../../data/courtCalendar";

/** The key dates the person enters, in the order the form shows them. */
export const KEY_DATE_FIELDS = [
  { key: "petitionFiled", label: "Petition filed" },
  { key: "respondentServed", label: "Respondent served" },
  { key: "responseFiled", label: "Response filed" },
  { key: "disclosureServed", label: "Initial disclosure served" },
] as const;

export type KeyDateField = (typeof KEY_DATE_FIELDS)[number]["key"];

export interface CourtDateRow {
  id: string;
  label: string;
  /** "YYYY-MM-DD", or "" until picked. */
  date: string;
  /** "HH:MM", or "" when the court gave no time. */
  time: string;
}

export type CourtDateField = "label" | "date" | "time";

export interface CaseDatesForm {
  keyDates: Record<KeyDateField, string>;
  /** A SERVICE_PLACES id, or "" when not chosen. */
  servicePlace: string;
  courtDates: CourtDateRow[];
}

const textOf = (value: string | null): string => value ?? "";
const valueOf = (text: string): string | null => (text.trim() === "" ? null : text.trim());

export function formOfCaseDates(dates: CaseDates): CaseDatesForm {
  const { keyDates } = dates;
  return {
    keyDates: {
      petitionFiled: textOf(keyDates.petitionFiled),
      respondentServed: textOf(keyDates.respondentServed),
      responseFiled: textOf(keyDates.responseFiled),
      disclosureServed: textOf(keyDates.disclosureServed),
    },
    servicePlace: textOf(keyDates.servicePlace),
    courtDates: dates.courtDates.map(({ id, label, date, time }) => ({
      id,
      label,
      date,
      time: textOf(time),
    })),
  };
}

function courtDateOfRow(row: CourtDateRow): CourtDate {
  return { id: row.id, label: row.label, date: row.date.trim(), time: valueOf(row.time) };
}

/** The dates as they would be stored. */
export function caseDatesOfForm(form: CaseDatesForm): CaseDates {
  const place = form.servicePlace;
  const keyDates: CaseKeyDates = {
    petitionFiled: valueOf(form.keyDates.petitionFiled),
    respondentServed: valueOf(form.keyDates.respondentServed),
    servicePlace: isServicePlace(place) ? place : null,
    responseFiled: valueOf(form.keyDates.responseFiled),
    disclosureServed: valueOf(form.keyDates.disclosureServed),
  };
  return { keyDates, courtDates: form.courtDates.map(courtDateOfRow) };
}

// Labels are stored trimmed, so a label that differs only by its spaces is no change.
function courtDateKey({ id, label, date, time }: CourtDate): string {
  return JSON.stringify([id, label.trim(), date, time]);
}

/** Whether the form holds the same dates as `stored`. */
export function formMatches(form: CaseDatesForm, stored: CaseDates): boolean {
  const shown = caseDatesOfForm(form);
  const fields: (keyof CaseKeyDates)[] = [...KEY_DATE_FIELDS.map((field) => field.key), "servicePlace"];
  if (fields.some((field) => shown.keyDates[field] !== stored.keyDates[field])) return false;
  if (shown.courtDates.length !== stored.courtDates.length) return false;
  return shown.courtDates.every(
    (courtDate, index) =>
      stored.courtDates[index] !== undefined &&
      courtDateKey(courtDate) === courtDateKey(stored.courtDates[index]),
  );
}

const countableDate = (text: string): string | null => (isCalendarDate(text.trim()) ? text.trim() : null);

/**
 * The deadlines of the dates entered so far. A date still being typed counts
 * as not entered, so the list follows the typing instead of failing on it.
 */
export function deadlinesOfForm(form: CaseDatesForm, closures: readonly CourtClosure[]): CaseDeadline[] {
  const place = form.servicePlace;
  return computeCaseDeadlines(
    {
      petitionFiled: countableDate(form.keyDates.petitionFiled),
      respondentServed: countableDate(form.keyDates.respondentServed),
      servicePlace: isServicePlace(place) ? place : null,
      responseFiled: countableDate(form.keyDates.responseFiled),
      disclosureServed: countableDate(form.keyDates.disclosureServed),
    },
    closures,
  );
}

/** The court dates that have a date, earliest first; on one day, untimed first, then by time. */
export function courtDatesInOrder(courtDates: readonly CourtDate[]): CourtDate[] {
  return courtDates
    .filter((courtDate) => isCalendarDate(courtDate.date))
    .sort((a, b) => compareCalendarDates(a.date, b.date) || (a.time ?? "").localeCompare(b.time ?? "", "en"));
}

/** How a deadline stands on `today`: its mark beside the date, or null for one still to come. */
export type DeadlineMark = "overdue" | "met" | "earliest";

export const DEADLINE_MARK_LABELS: Readonly<Record<DeadlineMark, string>> = {
  overdue: "Overdue",
  met: "Met",
  earliest: "On or after",
};

export function deadlineMark(deadline: CaseDeadline, today: string): DeadlineMark | null {
  if (deadline.kind === "earliest") return "earliest";
  if (deadline.met) return "met";
  return compareCalendarDates(deadline.date, today) < 0 ? "overdue" : null;
}
