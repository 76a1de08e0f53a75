// The audit log: one append-only row per change a person makes to a case,
// per generated document and per firm-logo change. Every writer goes through
// writeAuditEntry; the audit screen and its exports read through listAuditLog.
import { formatCaseTitle } from "./caseTitle";
import { withDatabaseOr, type Database } from "./connection";
import type { SqlStatement } from "../platform/sql";
import { toJsonText, type JsonObject } from "./json";
import { numberOrZero, optionalText, requiredText, textWithDefault } from "./rows";
import { recordedActorId } from "./session";
import { formatDisplayDateTime, nowIso } from "./time";

/**
 * The action vocabulary. The labelled rows, in this order, are the audit
 * screen's event-type filter; `detailsKeys` are stored exactly as written
 * (camel case for case and document actions, snake case for branch and logo).
 */
export const AUDIT_ACTIONS = [
  { id: "case_created", label: "Case created", detailsKeys: ["county", "caseNumber"] },
  { id: "workspace_save", label: "Case updated", detailsKeys: ["templateId"] },
  { id: "generate_backfill", label: "Case backfilled during generation", detailsKeys: ["templateId"] },
  {
    id: "document_generated",
    label: "Document generated",
    detailsKeys: ["templateType", "templateVersion", "clauseUseCount", "fileName"],
  },
  { id: "case_archived", label: "Case archived", detailsKeys: ["status"] },
  { id: "case_restored", label: "Case restored", detailsKeys: ["status"] },
  { id: "draft_deleted", label: "Draft deleted", detailsKeys: [] },
  { id: "case_deleted", label: "Case deleted", detailsKeys: ["caseId", "caseTitle"] },
  {
    id: "case_service_branch_changed",
    label: "Case service branch changed",
    detailsKeys: ["from_branch", "to_branch", "reason"],
  },
  { id: "case_dates_changed", label: "Case dates changed", detailsKeys: ["before", "after"] },
  { id: "court_closures_changed", label: "Court closures changed", detailsKeys: ["added", "removed"] },
  // Counts and case ids only: the names checked are personal data the log
  // must not copy.
  { id: "conflict_check", label: "Conflict check", detailsKeys: ["possibleMatches", "matchedCaseIds"] },
  { id: "firm_logo_uploaded", label: null, detailsKeys: ["file_name", "mime_type"] },
  { id: "firm_logo_removed", label: null, detailsKeys: [] },
] as const;

export type AuditActionId = (typeof AUDIT_ACTIONS)[number]["id"];

/** The labelled actions, in filter order. */
export const LABELLED_AUDIT_ACTIONS = AUDIT_ACTIONS.filter(
  (action): action is Extract<(typeof AUDIT_ACTIONS)[number], { label: string }> => action.label !== null,
);

/** The label of an action, or the id itself when it has none. */
export function auditActionLabel(action: string): string {
  return LABELLED_AUDIT_ACTIONS.find((entry) => entry.id === action)?.label ?? action;
}

/** Fixed actor names for entries that no signed-in person made. */
export const SYSTEM_ACTOR_NAME = "System";
export const UNKNOWN_ACTOR_NAME = "Unknown user";

export interface AuditEntryInput {
  /** Roster id of the actor; the guest's id is written as null, like the system's and unknown actors'. */
  personId: string | null;
  personName: string;
  action: AuditActionId;
  caseId: string | null;
  details: JsonObject;
}

/**
 * Appends one entry, stamped now. Writers call it after their main
 * statements; when it fails, the writer fails with the change already made
 * (statements commit one by one).
 */
/** The entry's insert, for writing it in the same transaction as the change it records. */
export function auditEntryStatement(entry: AuditEntryInput, timestamp = nowIso()): SqlStatement {
  return {
    query:
      "INSERT INTO audit_log (timestamp, person_id, person_name, action, case_id, details_json) VALUES ($1, $2, $3, $4, $5, $6)",
    values: [
      timestamp,
      recordedActorId(entry.personId),
      entry.personName,
      entry.action,
      entry.caseId,
      toJsonText(entry.details),
    ],
  };
}

export async function writeAuditEntry(
  db: Database,
  entry: AuditEntryInput,
  timestamp = nowIso(),
): Promise<void> {
  const statement = auditEntryStatement(entry, timestamp);
  await db.execute(statement.query, statement.values);
}

export interface AuditRecord {
  id: number;
  timestampIso: string;
  /** The stored time in display form. */
  timestamp: string;
  personName: string;
  action: string;
  caseId: string | null;
  /** The case's title, "Case" for a case whose names are gone, "—" without a case. */
  caseTitle: string;
  /** The stored details text as it is ("{}" when missing), valid JSON or not. */
  detailsJson: string;
}

export interface AuditRow {
  id: unknown;
  timestamp: unknown;
  person_name: unknown;
  action: unknown;
  case_id: unknown;
  details_json: unknown;
  petitioner_name: unknown;
  respondent_name: unknown;
}

/** The columns toAuditRecord reads, for a select from `audit_log a LEFT JOIN cases c`. */
export const AUDIT_RECORD_COLUMNS = `a.id, a.timestamp, a.person_name, a.action, a.case_id, a.details_json,
       c.petitioner_name, c.respondent_name`;

export function toAuditRecord(row: AuditRow): AuditRecord {
  const timestampIso = requiredText(row.timestamp);
  const caseId = optionalText(row.case_id);
  return {
    id: numberOrZero(row.id),
    timestampIso,
    timestamp: formatDisplayDateTime(timestampIso),
    personName: textWithDefault(row.person_name, "Unknown"),
    action: requiredText(row.action),
    caseId,
    caseTitle:
      caseId === null
        ? "—"
        : formatCaseTitle(optionalText(row.petitioner_name), optionalText(row.respondent_name)),
    detailsJson: textWithDefault(row.details_json, "{}"),
  };
}

export interface AuditListOptions {
  limit?: number;
  offset?: number;
}

export const AUDIT_LIST_DEFAULT_LIMIT = 500;
export const AUDIT_LIST_MAX_LIMIT = 2000;

// Only text that is no number falls back to the default; an endless limit or
// offset is held to its bound like any other (an unbounded offset would travel
// as JSON null and fail the statement).
function clampPaging(options: AuditListOptions): { limit: number; offset: number } {
  const limit = Number(options.limit ?? AUDIT_LIST_DEFAULT_LIMIT);
  const offset = Number(options.offset ?? 0);
  return {
    limit: Math.trunc(
      Math.min(AUDIT_LIST_MAX_LIMIT, Math.max(1, Number.isNaN(limit) ? AUDIT_LIST_DEFAULT_LIMIT : limit)),
    ),
    offset: Math.trunc(Math.min(Number.MAX_SAFE_INTEGER, Math.max(0, Number.isNaN(offset) ? 0 : offset))),
  };
}

/** Newest first, by the second of the stamp and then by insertion; [] without a database. */
export function listAuditLog(options: AuditListOptions = {}): Promise<AuditRecord[]> {
  const { limit, offset } = clampPaging(options);
  return withDatabaseOr([], async (db) => {
    const rows = await db.select<AuditRow>(
      `SELECT ${AUDIT_RECORD_COLUMNS}
         FROM audit_log a LEFT JOIN cases c ON c.id = a.case_id
        ORDER BY a.timestamp DESC, a.id DESC
        LIMIT $1 OFFSET $2`,
      [limit, offset],
    );
    return rows.map(toAuditRecord);
  });
}
