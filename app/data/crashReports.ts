// The firm's local log of failures from both tiers, kept for review on the
// diagnostics screen. Reports stay on this machine: there is no upload
// endpoint, and sending only says so.
import { CRASH_UPLOAD_URL_SETTING } from "../platform/buildSettings";
import type { CrashRecordFields } from "../platform/commands";
import { openDatabase, withDatabaseOr, withDatabaseOrSkip } from "./connection";
import { flag, optionalText, optionalTextAsEmpty } from "./rows";
import { nowIso, storedInstant } from "./time";

/** What either tier knows about a failure when it is recorded. */
export type CrashRecord = CrashRecordFields;

/** A stored report with the firm's review state. */
export interface CrashReport extends CrashRecord {
  reviewedByFirm: boolean;
  sentToOstrelle: boolean;
  sentAt: string | null;
  resolvedByFirm: boolean;
  resolvedAt: string | null;
}

export const CRASH_LIST_DEFAULT_LIMIT = 100;
export const CRASH_LIST_MAX_LIMIT = 500;

export const CRASH_UPLOAD_NOT_CONFIGURED = `Remote crash upload is not configured (set ${CRASH_UPLOAD_URL_SETTING} at build time).`;
export const CRASH_UPLOAD_WITHOUT_DATABASE = "Database not available outside the desktop app.";

/** A new report starts with every review flag off. A duplicate id rejects. */
export function recordCrashReport(record: CrashRecord): Promise<void> {
  return withDatabaseOrSkip(async (db) => {
    await db.execute(
      `INSERT INTO crash_reports (id, occurred_at, app_version, os_info, error_type, scrubbed_message,
         scrubbed_stack_trace, code_path, user_action_at_crash, fingerprint,
         reviewed_by_firm, sent_to_ostrelle, sent_at, resolved_by_firm, resolved_at)
       VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, 0, 0, NULL, 0, NULL)`,
      [
        record.id,
        storedInstant(record.occurredAt),
        record.appVersion,
        record.osInfo,
        record.errorType,
        record.scrubbedMessage,
        record.scrubbedStackTrace,
        record.codePath,
        record.userActionAtCrash,
        record.fingerprint,
      ],
    );
  });
}

function clampLimit(limit: unknown): number {
  const value = Number(limit ?? CRASH_LIST_DEFAULT_LIMIT);
  const finite = Number.isFinite(value) ? Math.trunc(value) : CRASH_LIST_DEFAULT_LIMIT;
  return Math.min(CRASH_LIST_MAX_LIMIT, Math.max(1, finite));
}

interface CrashReportRow {
  id: unknown;
  occurred_at: unknown;
  app_version: unknown;
  os_info: unknown;
  error_type: unknown;
  scrubbed_message: unknown;
  scrubbed_stack_trace: unknown;
  code_path: unknown;
  user_action_at_crash: unknown;
  fingerprint: unknown;
  reviewed_by_firm: unknown;
  sent_to_ostrelle: unknown;
  sent_at: unknown;
  resolved_by_firm: unknown;
  resolved_at: unknown;
}

function crashReportFromRow(row: CrashReportRow): CrashReport {
  return {
    id: optionalTextAsEmpty(row.id),
    occurredAt: optionalTextAsEmpty(row.occurred_at),
    appVersion: optionalTextAsEmpty(row.app_version),
    osInfo: optionalTextAsEmpty(row.os_info),
    errorType: optionalTextAsEmpty(row.error_type),
    scrubbedMessage: optionalTextAsEmpty(row.scrubbed_message),
    scrubbedStackTrace: optionalTextAsEmpty(row.scrubbed_stack_trace),
    codePath: optionalTextAsEmpty(row.code_path),
    userActionAtCrash: optionalText(row.user_action_at_crash),
    fingerprint: optionalTextAsEmpty(row.fingerprint),
    reviewedByFirm: flag(row.reviewed_by_firm),
    sentToOstrelle: flag(row.sent_to_ostrelle),
    sentAt: optionalText(row.sent_at),
    resolvedByFirm: flag(row.resolved_by_firm),
    resolvedAt: optionalText(row.resolved_at),
  };
}

/**
 * Newest first, by the stored time (one text form for every report, see
 * recordCrashReport), then by id.
 */
export function listCrashReports(options: { limit?: number } = {}): Promise<CrashReport[]> {
  const limit = clampLimit(options.limit);
  return withDatabaseOr([], async (db) => {
    const rows = await db.select<CrashReportRow>(
      `SELECT id, occurred_at, app_version, os_info, error_type, scrubbed_message, scrubbed_stack_trace,
              code_path, user_action_at_crash, fingerprint, reviewed_by_firm, sent_to_ostrelle, sent_at,
              resolved_by_firm, resolved_at
         FROM crash_reports
        ORDER BY occurred_at DESC, id DESC
        LIMIT $1`,
      [limit],
    );
    return rows.map(crashReportFromRow);
  });
}

export function markCrashReportReviewed(id: string): Promise<void> {
  return withDatabaseOrSkip(async (db) => {
    await db.execute("UPDATE crash_reports SET reviewed_by_firm = 1 WHERE id = $1", [id]);
  });
}

/** Resolving implies the report was looked at. */
export function markCrashReportResolved(id: string): Promise<void> {
  return withDatabaseOrSkip(async (db) => {
    await db.execute(
      "UPDATE crash_reports SET reviewed_by_firm = 1, resolved_by_firm = 1, resolved_at = $2 WHERE id = $1",
      [id, nowIso()],
    );
  });
}

/** Sending implies the report was looked at. Nothing in this build sends, so nothing calls it yet. */
export function markCrashReportSent(id: string): Promise<void> {
  return withDatabaseOrSkip(async (db) => {
    await db.execute(
      "UPDATE crash_reports SET reviewed_by_firm = 1, sent_to_ostrelle = 1, sent_at = $2 WHERE id = $1",
      [id, nowIso()],
    );
  });
}

/**
 * Sends nothing and changes nothing: this build has no crash upload endpoint.
 * The answer is the sentence the screen shows.
 */
export async function submitCrashReportToOstrelle(_id: string): Promise<{ ok: false; error: string }> {
  const db = await openDatabase();
  return { ok: false, error: db === null ? CRASH_UPLOAD_WITHOUT_DATABASE : CRASH_UPLOAD_NOT_CONFIGURED };
}

export function deleteCrashReport(id: string): Promise<void> {
  return withDatabaseOrSkip(async (db) => {
    await db.execute("DELETE FROM crash_reports WHERE id = $1", [id]);
  });
}

export const crashReportOperations = {
  recordCrashReport,
  listCrashReports,
  markCrashReportReviewed,
  markCrashReportResolved,
  markCrashReportSent,
  submitCrashReportToOstrelle,
  deleteCrashReport,
} as const;
