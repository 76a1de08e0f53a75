// A case's key dates and court dates, and the calendar they come to: every
// deadline, earliest permitted day and court date as a row of case_calendar,
// written in the same transaction as the dates so that the firm's upcoming
// dates are read in SQL, in order, however many cases it keeps.
//
// Two stamps keep desks from overwriting each other. A case's dates carry
// their own updated_at, which a write must still find, as a case does. And
// the calendar is counted with the firm's court closures and this version's
// rules: calendar_state holds which ones, so that a case's dates are stored
// only while the closures they were counted with are still the firm's, and
// the closures change (and every case's calendar with them) only while no
// case's dates changed since they were read. Whichever write comes second
// is refused, read again and counted again.
import { auditEntryStatement } from "./audit";
import { computeCaseDeadlines, isServicePlace, type CaseKeyDates, type DeadlineKind } from "./caseDeadlines";
import { actorNameOrUnknown, type Actor } from "./caseValues";
import { requireDatabase, withDatabaseOr, type Database } from "./connection";
import { compareCalendarDates, isCalendarDate, type CourtClosure } from "./courtCalendar";
import { newId } from "./ids";
import { readJsonArray, toJsonText, type JsonObject } from "./json";
import { UnchangedStatementError, type SqlParameter, type SqlStatement } from "../platform/sql";
import { numberOrZero, optionalText, requiredText } from "./rows";
import { recordedActorId } from "./session";
import { nowIso } from "./time";

/** A hearing or other date the court set: a label, a date and, if known, a time ("HH:MM"). */
export interface CourtDate {
  id: string;
  label: string;
  date: string;
  time: string | null;
}

export interface CaseDates {
  keyDates: CaseKeyDates;
  courtDates: CourtDate[];
}

export interface StoredCaseDates extends CaseDates {
  /** The stamp to send with the next write; null while the case has no dates stored. */
  updatedAt: string | null;
  updatedByName: string | null;
}

export const NO_KEY_DATES: CaseKeyDates = {
  petitionFiled: null,
  respondentServed: null,
  servicePlace: null,
  responseFiled: null,
  disclosureServed: null,
};

/** Refused because another desk wrote the case's dates after these were read. */
export class CaseDatesConflictError extends Error {
  readonly updatedByName: string;

  constructor(updatedByName: string) {
    super("CASE_DATES_CONFLICT");
    this.name = "CaseDatesConflictError";
    this.updatedByName = updatedByName;
  }
}

/** What a calendar row is: a deadline, a first permitted day, or a date the court set. */
export type CalendarEntryKind = DeadlineKind | "court_date";

export interface CalendarEntry {
  entryId: string;
  date: string;
  time: string | null;
  kind: CalendarEntryKind;
  label: string;
  met: boolean;
}

const COURT_DATE_PREFIX = "court:";
const TIME_TEXT = /^([01]\d|2[0-3]):[0-5]\d$/;

/** Why a case's dates cannot be stored as they are, or null when they can. */
export function caseDatesProblem(dates: CaseDates): string | null {
  const keyFields: [keyof CaseKeyDates, string][] = [
    ["petitionFiled", "The petition's filing date"],
    ["respondentServed", "The date of service"],
    ["responseFiled", "The response's filing date"],
    ["disclosureServed", "The date the initial disclosure was served"],
  ];
  for (const [field, name] of keyFields) {
    const value = dates.keyDates[field];
    if (value !== null && !isCalendarDate(value)) return `${name} is not a date.`;
  }
  const { servicePlace, respondentServed, petitionFiled } = dates.keyDates;
  if (servicePlace !== null && !isServicePlace(servicePlace))
    return "Choose where the respondent was served.";
  if (respondentServed !== null && servicePlace === null) return "Choose where the respondent was served.";
  if (
    petitionFiled !== null &&
    respondentServed !== null &&
    compareCalendarDates(respondentServed, petitionFiled) < 0
  )
    return "The date of service is before the petition was filed.";
  for (const courtDate of dates.courtDates) {
    if (courtDate.label.trim() === "") return "Every court date needs a label.";
    if (!isCalendarDate(courtDate.date))
      return `The court date "${courtDate.label.trim()}" has no valid date.`;
    if (courtDate.time !== null && !TIME_TEXT.test(courtDate.time))
      return `The time of "${courtDate.label.trim()}" is not a time of day.`;
  }
  return null;
}

/** Every row of a case's calendar: its deadlines counted with `closures`, and its court dates. */
export function calendarEntries(dates: CaseDates, closures: readonly CourtClosure[]): CalendarEntry[] {
  const deadlines = computeCaseDeadlines(dates.keyDates, closures).map((deadline): CalendarEntry => ({
    entryId: deadline.id,
    date: deadline.date,
    time: null,
    kind: deadline.kind,
    label: deadline.label,
    met: deadline.met,
  }));
  const courtDates = dates.courtDates.map((courtDate): CalendarEntry => ({
    entryId: `${COURT_DATE_PREFIX}${courtDate.id}`,
    date: courtDate.date,
    time: courtDate.time,
    kind: "court_date",
    label: courtDate.label.trim(),
    met: false,
  }));
  return [...deadlines, ...courtDates];
}

export function newCourtDate(): CourtDate {
  return { id: newId(), label: "", date: "", time: null };
}

// ---------------------------------------------------------------------------
// Reading

interface CaseDatesRow {
  petition_filed: unknown;
  respondent_served: unknown;
  service_place: unknown;
  response_filed: unknown;
  disclosure_served: unknown;
  court_dates_json: unknown;
  updated_at: unknown;
  updated_by_name: unknown;
}

function storedDate(value: unknown): string | null {
  const text = optionalText(value);
  return text !== null && isCalendarDate(text) ? text : null;
}

function courtDatesFrom(value: unknown): CourtDate[] {
  const dates: CourtDate[] = [];
  for (const item of readJsonArray(value)) {
    if (typeof item !== "object" || item === null) continue;
    const record = item as Record<string, unknown>;
    const id = typeof record["id"] === "string" ? record["id"] : "";
    const date = typeof record["date"] === "string" ? record["date"] : "";
    if (id === "" || !isCalendarDate(date)) continue;
    const time = typeof record["time"] === "string" && TIME_TEXT.test(record["time"]) ? record["time"] : null;
    dates.push({ id, label: typeof record["label"] === "string" ? record["label"] : "", date, time });
  }
  return dates;
}

function toStoredCaseDates(row: CaseDatesRow): StoredCaseDates {
  const place = optionalText(row.service_place);
  return {
    keyDates: {
      petitionFiled: storedDate(row.petition_filed),
      respondentServed: storedDate(row.respondent_served),
      servicePlace: isServicePlace(place) ? place : null,
      responseFiled: storedDate(row.response_filed),
      disclosureServed: storedDate(row.disclosure_served),
    },
    courtDates: courtDatesFrom(row.court_dates_json),
    updatedAt: requiredText(row.updated_at),
    updatedByName: optionalText(row.updated_by_name),
  };
}

const EMPTY_CASE_DATES: StoredCaseDates = {
  keyDates: NO_KEY_DATES,
  courtDates: [],
  updatedAt: null,
  updatedByName: null,
};

async function readCaseDates(db: Database, caseId: string): Promise<StoredCaseDates> {
  const rows = await db.select<CaseDatesRow>(
    `SELECT petition_filed, respondent_served, service_place, response_filed, disclosure_served,
            court_dates_json, updated_at, updated_by_name
       FROM case_dates WHERE case_id = $1`,
    [caseId],
  );
  const row = rows[0];
  return row === undefined ? EMPTY_CASE_DATES : toStoredCaseDates(row);
}

/** The case's dates as stored, or none. */
export function getCaseDates(caseId: string): Promise<StoredCaseDates> {
  return withDatabaseOr(EMPTY_CASE_DATES, (db) => readCaseDates(db, caseId));
}

/** The firm's court closures, in date order. */
export function listCourtClosures(): Promise<CourtClosure[]> {
  return withDatabaseOr([], (db) => readClosures(db));
}

async function readClosures(db: Database): Promise<CourtClosure[]> {
  const rows = await db.select<{ closure_date: unknown; reason: unknown }>(
    "SELECT closure_date, reason FROM court_closures ORDER BY closure_date",
  );
  return rows
    .map((row) => ({ date: requiredText(row.closure_date), reason: requiredText(row.reason) }))
    .filter((closure) => isCalendarDate(closure.date));
}

/** Which closures, rules and revision of the firm's dates a calendar was counted with. */
interface CalendarState {
  closuresVersion: number;
  datesRevision: number;
  rulesVersion: number;
}

/** Raised when the rules behind the stored calendar change: every calendar is counted again. */
export const CALENDAR_RULES_VERSION = 1;

const STATE_ROW = "SELECT closures_version, dates_revision, rules_version FROM calendar_state WHERE id = 1";

interface CalendarStateRow {
  closures_version: unknown;
  dates_revision: unknown;
  rules_version: unknown;
}

async function readCalendarState(db: Database): Promise<CalendarState> {
  let [row] = await db.select<CalendarStateRow>(STATE_ROW);
  if (row === undefined) {
    // The firm's first calendar: none was counted with other rules.
    await db.execute(
      `INSERT INTO calendar_state (id, closures_version, dates_revision, rules_version) VALUES (1, 0, 0, $1)
       ON CONFLICT (id) DO NOTHING`,
      [CALENDAR_RULES_VERSION],
    );
    [row] = await db.select<CalendarStateRow>(STATE_ROW);
  }
  if (row === undefined) throw new Error("The firm's calendar state could not be written.");
  return {
    closuresVersion: numberOrZero(row.closures_version),
    datesRevision: numberOrZero(row.dates_revision),
    rulesVersion: numberOrZero(row.rules_version),
  };
}

// ---------------------------------------------------------------------------
// Writing

const CALENDAR_COLUMNS = ["case_id", "entry_id", "entry_date", "entry_time", "kind", "label", "met"] as const;
/** Rows per insert: well inside either engine's limit on bound values. */
const CALENDAR_ROWS_PER_INSERT = 500;

function calendarInserts(rows: readonly { caseId: string; entry: CalendarEntry }[]): SqlStatement[] {
  const statements: SqlStatement[] = [];
  for (let start = 0; start < rows.length; start += CALENDAR_ROWS_PER_INSERT) {
    const values: SqlParameter[] = [];
    const tuples = rows.slice(start, start + CALENDAR_ROWS_PER_INSERT).map(({ caseId, entry }) => {
      values.push(caseId, entry.entryId, entry.date, entry.time, entry.kind, entry.label, entry.met ? 1 : 0);
      const first = values.length - CALENDAR_COLUMNS.length;
      return `(${CALENDAR_COLUMNS.map((_, index) => `$${first + index + 1}`).join(", ")})`;
    });
    statements.push({
      query: `INSERT INTO case_calendar (${CALENDAR_COLUMNS.join(", ")}) VALUES ${tuples.join(", ")}`,
      values,
    });
  }
  return statements;
}

function datesDetails(dates: CaseDates): JsonObject {
  return {
    ...dates.keyDates,
    courtDates: dates.courtDates.map(({ label, date, time }) => ({ label: label.trim(), date, time })),
  };
}

function trimmedCourtDates(dates: CaseDates): CaseDates {
  return {
    keyDates: dates.keyDates,
    courtDates: dates.courtDates.map((courtDate) => ({ ...courtDate, label: courtDate.label.trim() })),
  };
}

export interface CaseDatesWriteOptions extends Actor {
  /** The stamp the dates were read with; null when the case had none. */
  expectedUpdatedAt: string | null;
}

async function lastWriterName(db: Database, caseId: string): Promise<string> {
  const stored = await readCaseDates(db, caseId);
  return stored.updatedByName ?? "";
}

/**
 * Stores the case's dates and their calendar, and the audit entry saying
 * what changed, in one transaction. Refused with CaseDatesConflictError when
 * another desk wrote the dates since `expectedUpdatedAt`; counted again and
 * retried when only the firm's closures changed meanwhile.
 */
export async function saveCaseDates(
  caseId: string,
  next: CaseDates,
  options: CaseDatesWriteOptions,
): Promise<{ updatedAt: string }> {
  const problem = caseDatesProblem(next);
  if (problem !== null) throw new Error(problem);
  const db = await requireDatabase();
  const dates = trimmedCourtDates(next);
  for (let attempt = 0; ; attempt += 1) {
    const before = await readCaseDates(db, caseId);
    if (before.updatedAt !== options.expectedUpdatedAt)
      throw new CaseDatesConflictError(before.updatedByName ?? "");
    const state = await readCalendarState(db);
    const closures = await readClosures(db);
    const time = nowIso();
    try {
      await db.transaction(caseDatesStatements(caseId, before, dates, closures, state, time, options));
      return { updatedAt: time };
    } catch (failure) {
      if (!(failure instanceof UnchangedStatementError)) throw failure;
      // The first statement holds the dates' own stamp: another desk wrote
      // them. The second the firm's calendar: its closures changed, so the
      // dates are counted again with the new ones.
      if (failure.statementIndex !== 1 || attempt >= 4) {
        throw new CaseDatesConflictError(await lastWriterName(db, caseId));
      }
    }
  }
}

function caseDatesStatements(
  caseId: string,
  before: StoredCaseDates,
  dates: CaseDates,
  closures: readonly CourtClosure[],
  state: CalendarState,
  time: string,
  options: CaseDatesWriteOptions,
): SqlStatement[] {
  const actorName = actorNameOrUnknown(options.name);
  const { keyDates } = dates;
  const columns = [
    keyDates.petitionFiled,
    keyDates.respondentServed,
    keyDates.servicePlace,
    keyDates.responseFiled,
    keyDates.disclosureServed,
    toJsonText(dates.courtDates.map(({ id, label, date, time: at }) => ({ id, label, date, time: at }))),
    time,
    actorName,
  ];
  const write: SqlStatement =
    options.expectedUpdatedAt === null
      ? {
          query: `INSERT INTO case_dates (case_id, petition_filed, respondent_served, service_place, response_filed,
                    disclosure_served, court_dates_json, updated_at, updated_by_name)
                  SELECT $1, $2, $3, $4, $5, $6, $7, $8, $9
                   WHERE NOT EXISTS (SELECT 1 FROM case_dates WHERE case_id = $1)
                     AND EXISTS (SELECT 1 FROM cases WHERE id = $1)`,
          values: [caseId, ...columns],
          expectChange: true,
        }
      : {
          query: `UPDATE case_dates SET petition_filed = $2, respondent_served = $3, service_place = $4,
                    response_filed = $5, disclosure_served = $6, court_dates_json = $7, updated_at = $8,
                    updated_by_name = $9
                  WHERE case_id = $1 AND updated_at = $10`,
          values: [caseId, ...columns, options.expectedUpdatedAt],
          expectChange: true,
        };
  return [
    write,
    {
      query: `UPDATE calendar_state SET dates_revision = dates_revision + 1
               WHERE id = 1 AND closures_version = $1 AND rules_version = $2`,
      values: [state.closuresVersion, CALENDAR_RULES_VERSION],
      expectChange: true,
    },
    { query: "DELETE FROM case_calendar WHERE case_id = $1", values: [caseId] },
    ...calendarInserts(calendarEntries(dates, closures).map((entry) => ({ caseId, entry }))),
    auditEntryStatement({
      personId: recordedActorId(options.id),
      personName: actorName,
      action: "case_dates_changed",
      caseId,
      details: { before: datesDetails(before), after: datesDetails(dates) },
    }),
  ];
}

/** The case's dates written by the firm, for counting the calendar again. */
interface StoredDatesOfCase {
  caseId: string;
  dates: CaseDates;
}

async function everyCaseDates(db: Database): Promise<StoredDatesOfCase[]> {
  const rows = await db.select<CaseDatesRow & { case_id: unknown }>(
    `SELECT case_id, petition_filed, respondent_served, service_place, response_filed, disclosure_served,
            court_dates_json, updated_at, updated_by_name
       FROM case_dates ORDER BY case_id`,
  );
  return rows.map((row) => ({ caseId: requiredText(row.case_id), dates: toStoredCaseDates(row) }));
}

/**
 * The closures changed as `planned` says and every case's calendar counted
 * again with them, in one transaction that holds only while no case's dates
 * (and no closure) changed since they were read; read and counted again when
 * they did.
 */
interface ClosuresChange {
  /** The closures as they will stand, from those stored now. */
  closures: (current: CourtClosure[]) => CourtClosure[];
  /** The change itself and its audit entry. */
  statements: SqlStatement[];
}

async function recountEveryCalendar(db: Database, planned: ClosuresChange): Promise<void> {
  for (let attempt = 0; ; attempt += 1) {
    const state = await readCalendarState(db);
    const closures = planned.closures(await readClosures(db));
    const cases = await everyCaseDates(db);
    const rows = cases.flatMap(({ caseId, dates }) =>
      calendarEntries(dates, closures).map((entry) => ({ caseId, entry })),
    );
    try {
      await db.transaction([
        {
          query: `UPDATE calendar_state SET closures_version = closures_version + 1, rules_version = $3
                   WHERE id = 1 AND closures_version = $1 AND dates_revision = $2`,
          values: [state.closuresVersion, state.datesRevision, CALENDAR_RULES_VERSION],
          expectChange: true,
        },
        ...planned.statements,
        { query: "DELETE FROM case_calendar", values: [] },
        ...calendarInserts(rows),
      ]);
      return;
    } catch (failure) {
      if (!(failure instanceof UnchangedStatementError) || failure.statementIndex !== 0 || attempt >= 4)
        throw failure;
    }
  }
}

function closureAudit(actor: Actor, details: JsonObject): SqlStatement {
  return auditEntryStatement({
    personId: recordedActorId(actor.id),
    personName: actorNameOrUnknown(actor.name),
    action: "court_closures_changed",
    caseId: null,
    details,
  });
}

/** Why a closure cannot be added as it is, or null. */
export function courtClosureProblem(closure: CourtClosure): string | null {
  if (!isCalendarDate(closure.date)) return "Enter the date the court is closed.";
  if (closure.reason.trim() === "") return "Say why the court is closed.";
  return null;
}

/** Adds a closure (or gives an existing one its new reason) and counts every case's calendar again. */
export async function addCourtClosure(closure: CourtClosure, actor: Actor): Promise<void> {
  const problem = courtClosureProblem(closure);
  if (problem !== null) throw new Error(problem);
  const db = await requireDatabase();
  const reason = closure.reason.trim();
  await recountEveryCalendar(db, {
    closures: (current) => [
      ...current.filter((other) => other.date !== closure.date),
      { date: closure.date, reason },
    ],
    statements: [
      { query: "DELETE FROM court_closures WHERE closure_date = $1", values: [closure.date] },
      {
        query: "INSERT INTO court_closures (closure_date, reason) VALUES ($1, $2)",
        values: [closure.date, reason],
      },
      closureAudit(actor, { added: { date: closure.date, reason } }),
    ],
  });
}

/** Removes a closure and counts every case's calendar again. */
export async function removeCourtClosure(date: string, actor: Actor): Promise<void> {
  const db = await requireDatabase();
  await recountEveryCalendar(db, {
    closures: (current) => current.filter((other) => other.date !== date),
    statements: [
      { query: "DELETE FROM court_closures WHERE closure_date = $1", values: [date] },
      closureAudit(actor, { removed: { date } }),
    ],
  });
}

/**
 * Counts every calendar again when the stored one was counted with rules
 * older than this version's; true when it did. Called as the calendar is
 * first read, so an update to the rules reaches every stored case.
 */
export async function recountCalendarsOfOlderRules(): Promise<boolean> {
  return withDatabaseOr(false, async (db) => {
    // No state yet means no calendar counted yet; reading home writes nothing.
    const [row] = await db.select<CalendarStateRow>(STATE_ROW);
    if (row === undefined || numberOrZero(row.rules_version) === CALENDAR_RULES_VERSION) return false;
    await recountEveryCalendar(db, { closures: (current) => current, statements: [] });
    return true;
  });
}

/** The calendar as stored for one case, in date order. */
export function listCaseCalendar(caseId: string): Promise<CalendarEntry[]> {
  return withDatabaseOr([], async (db) => {
    const rows = await db.select<CalendarRow>(
      `SELECT entry_id, entry_date, entry_time, kind, label, met FROM case_calendar
        WHERE case_id = $1 ORDER BY entry_date, coalesce(entry_time, ''), entry_id`,
      [caseId],
    );
    return rows.map(toCalendarEntry);
  });
}

export interface CalendarRow {
  entry_id: unknown;
  entry_date: unknown;
  entry_time: unknown;
  kind: unknown;
  label: unknown;
  met: unknown;
}

function calendarKind(value: unknown): CalendarEntryKind {
  return value === "earliest" || value === "court_date" ? value : "deadline";
}

export function toCalendarEntry(row: CalendarRow): CalendarEntry {
  return {
    entryId: requiredText(row.entry_id),
    date: requiredText(row.entry_date),
    time: optionalText(row.entry_time),
    kind: calendarKind(row.kind),
    label: requiredText(row.label),
    met: numberOrZero(row.met) === 1,
  };
}

export const caseDatesOperations = {
  getCaseDates,
  saveCaseDates,
  listCourtClosures,
  addCourtClosure,
  removeCourtClosure,
  recountCalendarsOfOlderRules,
  listCaseCalendar,
} as const;
