// The case store: the case list, loading and saving a case as the flat
// workspace form, creation, archiving, deletion and the sample cases.
//
// Every write a person makes carries the `updated_at` text the editor last saw.
// The guarded statement itself compares it, and the core checks that statement's
// own count of changed rows inside the write's transaction: the connection is
// shared, so a separate changes() query could count another operation's
// statement. A write's rows (case, draft, audit entry) go in one transaction.
import { UnchangedStatementError, type SqlStatement } from "../platform/sql";
import { SYSTEM_ACTOR_NAME, auditEntryStatement, type AuditActionId } from "./audit";
import { formatCaseTitle } from "./caseTitle";
import { actorNameOrUnknown, CASE_NOT_FOUND, normalizeCaseStatus, type CaseStatus } from "./caseValues";
import { requireDatabase, withDatabaseOr, withDatabaseOrSkip, type Database } from "./connection";
import { readWorkspaceDraftText, workspaceDraftStatement } from "./drafts";
import { newId } from "./ids";
import { isJsonObject, readJsonObject, toJsonText, type JsonObject } from "./json";
import {
  nullIfEmpty,
  numberOrZero,
  optionalText,
  optionalTextAsEmpty,
  requiredText,
  trimmedOrNull,
} from "./rows";
import { normalizeServiceBranch, type ServiceBranch } from "./serviceBranches";
import { recordedActorId } from "./session";
import type { WorkspaceForm, WorkspaceFormInput, WorkspaceFormKey } from "./workspaceForm";
import { nowIso } from "./time";

export { formatCaseTitle } from "./caseTitle";
export { normalizeCaseStatus, type CaseStatus } from "./caseValues";

/** A case write refused because someone else wrote the case after the editor loaded it. */
export class CaseConflictError extends Error {
  readonly status = 409;
  readonly updatedByName: string;

  constructor(updatedByName: string) {
    super("CASE_CONFLICT");
    this.name = "CaseConflictError";
    this.updatedByName = updatedByName;
  }
}

// ---------------------------------------------------------------------------
// Where each workspace field is stored.

/** Fields stored only in their case column, untrimmed, and read back from it. */
const COLUMN_FIELDS = [
  ["county", "county"],
  ["petitioner", "petitioner_name"],
  ["respondent", "respondent_name"],
  ["clientRole", "client_role"],
  ["pronouns", "client_pronouns"],
  ["matterType", "matter_type"],
  ["caseNumber", "case_no"],
  ["judgeName", "judge_name"],
  ["courtAddress", "court_address"],
  ["opposingParty", "opposing_name"],
] as const satisfies ReadonlyArray<readonly [WorkspaceFormKey, string]>;

/**
 * Fields written trimmed to a column and kept untrimmed in the draft; read from
 * the draft whenever it has the key, else from the column.
 */
const DRAFT_AND_COLUMN_FIELDS = [
  ["courtCity", "court_city"],
  ["courtState", "court_state"],
  ["courtZip", "court_zip"],
  ["opposingRepresentation", "opposing_rep"],
  ["opposingAddressLine1", "opposing_address"],
  ["opposingCity", "opposing_city"],
  ["opposingState", "opposing_state"],
  ["opposingZip", "opposing_zip"],
  ["clientName", "client_name"],
  ["clientPhone", "client_phone"],
  ["clientEmail", "client_email"],
] as const satisfies ReadonlyArray<readonly [WorkspaceFormKey, string]>;

/** The keys of the draft object, in the order they are written. */
const DRAFT_FIELDS = [
  "firmName",
  "firmAddress",
  "firmPhone",
  "firmFax",
  "assignedAttorney",
  "leadAttorney",
  "mailingClerk",
  "clientName",
  "clientPhone",
  "clientEmail",
  "clientAddressLine1",
  "clientAddressLine2",
  "opposingFirm",
  "opposingAddressLine1",
  "opposingAddressLine2",
  "opposingEmail",
  "opposingCity",
  "opposingState",
  "opposingZip",
  "opposingServiceMethod",
  "opposingSide",
  "courtCity",
  "courtState",
  "courtZip",
  "submissionMonth",
  "submissionYear",
  "opposingRepresentation",
  "petitionDraftJson",
] as const satisfies ReadonlyArray<WorkspaceFormKey>;

// Every key lives in a column, in the draft, or both; none is forgotten.
type UnstoredKey = Exclude<
  WorkspaceFormKey,
  (typeof COLUMN_FIELDS)[number][0] | (typeof DRAFT_FIELDS)[number]
>;
const EVERY_KEY_STORED: [UnstoredKey] extends [never] ? true : never = true;
void EVERY_KEY_STORED;

const DEFAULT_OPPOSING_REPRESENTATION = "in propria persona";

function field(form: WorkspaceFormInput, key: WorkspaceFormKey): string {
  return form[key] ?? "";
}

/** The street lines of the client's address, trimmed, empty ones left out, one per line. */
export function joinClientAddress(line1: string | undefined, line2: string | undefined): string | null {
  const lines = [line1, line2].map((line) => (line ?? "").trim()).filter((line) => line !== "");
  return lines.length === 0 ? null : lines.join("\n");
}

/** Column values of a workspace save: untrimmed or trimmed by field, empty ones NULL. */
export function workspaceColumnValues(
  form: WorkspaceFormInput,
): Array<[column: string, value: string | null]> {
  return [
    ...COLUMN_FIELDS.map(([key, column]): [string, string | null] => [column, nullIfEmpty(field(form, key))]),
    ...DRAFT_AND_COLUMN_FIELDS.map(([key, column]): [string, string | null] => [
      column,
      trimmedOrNull(field(form, key)),
    ]),
    ["client_address", joinClientAddress(form.clientAddressLine1, form.clientAddressLine2)],
  ];
}

/** The draft object of a save: its fields exactly as in the form, and the chosen template. */
export function workspaceDraftObject(
  form: WorkspaceFormInput,
  selectedTemplateId: string | null,
): JsonObject {
  const draft: JsonObject = {};
  for (const key of DRAFT_FIELDS) draft[key] = field(form, key);
  draft["selectedTemplateId"] = selectedTemplateId;
  return draft;
}

function draftText(value: unknown): string {
  return value === null || value === undefined ? "" : String(value);
}

/** Rebuilds the form from a case row and its draft object (empty when there is none). */
export function workspaceFormFromStorage(
  row: Readonly<Record<string, unknown>>,
  draft: JsonObject,
): WorkspaceForm {
  const has = (key: string): boolean => Object.hasOwn(draft, key);
  const fromDraft = (key: string, otherwise: () => string): string =>
    has(key) ? draftText(draft[key]) : otherwise();

  const form = {} as WorkspaceForm;
  for (const key of DRAFT_FIELDS) form[key] = fromDraft(key, () => "");
  for (const [key, column] of COLUMN_FIELDS) form[key] = optionalTextAsEmpty(row[column]);
  for (const [key, column] of DRAFT_AND_COLUMN_FIELDS) {
    form[key] = fromDraft(key, () => optionalTextAsEmpty(row[column]));
  }
  form.opposingRepresentation = fromDraft("opposingRepresentation", () => {
    const stored = optionalTextAsEmpty(row["opposing_rep"]);
    return stored.trim() === "" ? DEFAULT_OPPOSING_REPRESENTATION : stored;
  });
  form.submissionYear = fromDraft("submissionYear", () => String(new Date().getFullYear()));
  return form;
}

// ---------------------------------------------------------------------------
// Reads

export interface CaseSummary {
  id: string;
  title: string;
  county: string;
  caseNumber: string;
  documentCount: number;
  status: CaseStatus;
  updatedAt: string;
  updatedByName: string | null;
  serviceBranch: ServiceBranch;
  /** The case's next open date of its calendar, where the list asks for it. */
  nextDate: NextCaseDate | null;
}

/** A case's next deadline, earliest permitted day or court date not yet past (or its oldest overdue deadline). */
export interface NextCaseDate {
  date: string;
  kind: string;
  label: string;
}

export interface CaseSummaryRow {
  id: unknown;
  petitioner_name: unknown;
  respondent_name: unknown;
  county: unknown;
  case_no: unknown;
  status: unknown;
  updated_at: unknown;
  updated_by_name: unknown;
  service_branch: unknown;
  document_count: unknown;
  next_date?: unknown;
}

/** What a case's card shows, read from `cases c`. */
export const CASE_SUMMARY_COLUMNS = `c.id, c.petitioner_name, c.respondent_name, c.county, c.case_no, c.status,
       c.updated_at, c.updated_by_name, c.service_branch,
       (SELECT COUNT(*) FROM documents d WHERE d.case_id = c.id) AS document_count`;

/**
 * The next open date of the case's calendar, as "{date}|{kind}|{label}": an
 * unmet deadline however old (the oldest first), or a first permitted day or
 * court date from `today` (the bound value named) on.
 */
export function nextCaseDateColumn(today: string): string {
  return `(SELECT e.entry_date || '|' || e.kind || '|' || e.label FROM case_calendar e
          WHERE e.case_id = c.id AND e.met = 0 AND (e.kind = 'deadline' OR e.entry_date >= ${today})
          ORDER BY e.entry_date, e.entry_id LIMIT 1) AS next_date`;
}

function nextCaseDate(value: unknown): NextCaseDate | null {
  const text = optionalText(value);
  if (text === null) return null;
  const [date = "", kind = "", ...label] = text.split("|");
  return { date, kind, label: label.join("|") };
}

/** The case list's order: most recently written first, cases written at one instant by id. */
export const CASE_LIST_ORDER = "ORDER BY c.updated_at DESC, c.id ASC";

export const LIST_CASE_SUMMARIES_SQL = `SELECT ${CASE_SUMMARY_COLUMNS}
  FROM cases c
 ${CASE_LIST_ORDER}`;

export function toCaseSummary(row: CaseSummaryRow): CaseSummary {
  return {
    id: requiredText(row.id),
    title: formatCaseTitle(optionalText(row.petitioner_name), optionalText(row.respondent_name)),
    county: optionalTextAsEmpty(row.county),
    caseNumber: optionalTextAsEmpty(row.case_no),
    documentCount: numberOrZero(row.document_count),
    status: normalizeCaseStatus(row.status),
    updatedAt: requiredText(row.updated_at),
    updatedByName: optionalText(row.updated_by_name),
    serviceBranch: normalizeServiceBranch(row.service_branch),
    nextDate: nextCaseDate(row.next_date),
  };
}

/** Every case, archived ones too, in the list's order. */
export function listCaseSummaries(): Promise<CaseSummary[]> {
  return withDatabaseOr([], async (db) =>
    (await db.select<CaseSummaryRow>(LIST_CASE_SUMMARIES_SQL)).map(toCaseSummary),
  );
}

export interface CaseWorkspace {
  form: WorkspaceForm;
  selectedTemplateId: string | null;
  status: CaseStatus;
  /** The version to send with the next write. */
  caseUpdatedAt: string;
  updatedByName: string | null;
  serviceBranch: ServiceBranch;
}

function trimmedNameOrNull(value: unknown): string | null {
  const name = optionalTextAsEmpty(value).trim();
  return name === "" ? null : name;
}

/** The case as the workspace edits it, or null when there is no such case. */
export function getCaseWorkspace(caseId: string): Promise<CaseWorkspace | null> {
  return withDatabaseOr<CaseWorkspace | null>(null, async (db) => {
    const [row] = await db.select<Record<string, unknown>>("SELECT * FROM cases WHERE id = $1", [caseId]);
    if (row === undefined) return null;
    const draft = readJsonObject(await readWorkspaceDraftText(db, caseId));
    const selected = draft["selectedTemplateId"];
    return {
      form: workspaceFormFromStorage(row, draft),
      selectedTemplateId: selected === null || selected === undefined ? null : String(selected),
      status: normalizeCaseStatus(row["status"]),
      caseUpdatedAt: requiredText(row["updated_at"]),
      updatedByName: trimmedNameOrNull(row["updated_by_name"]),
      serviceBranch: normalizeServiceBranch(row["service_branch"]),
    };
  });
}

// ---------------------------------------------------------------------------
// The version check

async function lastWriterName(db: Database, caseId: string, fallback: string): Promise<string> {
  const [row] = await db.select<{ updated_by_name: unknown }>(
    "SELECT updated_by_name FROM cases WHERE id = $1",
    [caseId],
  );
  return trimmedNameOrNull(row?.updated_by_name) ?? fallback;
}

/** Fallback names for a conflict whose last writer left no name. */
const UNNAMED_WRITER = "another user";
const UNNAMED_WRITER_BEFORE_GENERATION = "Someone else";

/** Read-only check before generating a document; passes without a database. */
export async function assertCaseVersion(caseId: string, expectedCaseUpdatedAt: string): Promise<void> {
  await withDatabaseOr(undefined, async (db) => {
    const [row] = await db.select<{ updated_at: unknown; updated_by_name: unknown }>(
      "SELECT updated_at, updated_by_name FROM cases WHERE id = $1",
      [caseId],
    );
    if (row === undefined) throw new Error(CASE_NOT_FOUND);
    if (requiredText(row.updated_at) !== expectedCaseUpdatedAt) {
      throw new CaseConflictError(trimmedNameOrNull(row.updated_by_name) ?? UNNAMED_WRITER_BEFORE_GENERATION);
    }
  });
}

// ---------------------------------------------------------------------------
// Writes

export interface CaseWriteOptions {
  expectedCaseUpdatedAt: string;
  actorId?: string | null;
  actorName?: string | null;
}

export type WorkspaceSaveAction = Extract<AuditActionId, "workspace_save" | "generate_backfill">;

export interface WorkspaceSaveOptions extends CaseWriteOptions {
  action?: WorkspaceSaveAction;
}

export interface CaseVersion {
  caseUpdatedAt: string;
}

/**
 * The write of the petition facts derived from the petition draft, or null
 * when the draft is empty, unreadable or null: the stored row then stays as it was.
 */
export function petitionDataStatement(caseId: string, petitionDraftJson: string): SqlStatement | null {
  const text = petitionDraftJson.trim();
  if (text === "") return null;
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return null;
  }
  if (parsed === null) return null;
  const draft: JsonObject = isJsonObject(parsed) ? parsed : {};
  const marriageDate = draft["marriageDate"];
  const children = draft["children"];
  return {
    query: `INSERT INTO case_petition_data (case_id, marriage_date, separation_date, has_children, children_json)
     VALUES ($1, $2, NULL, $3, $4)
     ON CONFLICT(case_id) DO UPDATE SET
       marriage_date = excluded.marriage_date,
       has_children = excluded.has_children,
       children_json = excluded.children_json`,
    values: [
      caseId,
      marriageDate === null || marriageDate === undefined ? null : trimmedOrNull(String(marriageDate)),
      draft["hasChildren"] === true ? 1 : 0,
      toJsonText(Array.isArray(children) ? (children as unknown[]) : []),
    ],
  };
}

/**
 * The statements shared by creation and saving, in order: the case row, the
 * petition facts, the audit entry, the draft. With options it is an editor's
 * save: guarded by the version (its first statement must change the row) and
 * audited. Without, it completes a case just created.
 */
function caseWorkspaceStatements(
  caseId: string,
  form: WorkspaceFormInput,
  selectedTemplateId: string | null,
  time: string,
  options?: WorkspaceSaveOptions,
): SqlStatement[] {
  const actorName = actorNameOrUnknown(options?.actorName);
  const actorId = recordedActorId(options?.actorId);

  const columns = workspaceColumnValues(form);
  const assignments = columns.map(([column], index) => `${column} = $${index + 1}`);
  const values: Array<string | null> = columns.map(([, value]) => value);
  const next = values.length + 1;
  assignments.push(
    `is_new_case = 0`,
    `updated_at = $${next}`,
    `updated_by_id = $${next + 1}`,
    `updated_by_name = $${next + 2}`,
  );
  values.push(time, actorId, actorName, caseId);
  let where = `id = $${next + 3}`;
  if (options !== undefined) {
    values.push(options.expectedCaseUpdatedAt);
    where += ` AND updated_at = $${next + 4}`;
  }
  const statements: SqlStatement[] = [
    {
      query: `UPDATE cases SET ${assignments.join(", ")} WHERE ${where}`,
      values,
      expectChange: options !== undefined,
    },
  ];
  const petitionData = petitionDataStatement(caseId, field(form, "petitionDraftJson"));
  if (petitionData !== null) statements.push(petitionData);
  if (options !== undefined) {
    statements.push(
      auditEntryStatement({
        personId: actorId,
        personName: actorName,
        action: options.action ?? "workspace_save",
        caseId,
        details: { templateId: selectedTemplateId },
      }),
    );
  }
  statements.push(
    workspaceDraftStatement({
      caseId,
      templateType: selectedTemplateId,
      formData: workspaceDraftObject(form, selectedTemplateId),
      savedAt: time,
    }),
  );
  return statements;
}

/**
 * Runs a guarded write as one transaction. When its version guard (the
 * statement marked expectChange) no longer matches, nothing is written and the
 * editor is told who wrote the case meanwhile.
 */
async function writeGuarded(
  db: Database,
  caseId: string,
  statements: readonly SqlStatement[],
): Promise<void> {
  try {
    await db.transaction(statements);
  } catch (failure) {
    if (failure instanceof UnchangedStatementError) {
      throw new CaseConflictError(await lastWriterName(db, caseId, UNNAMED_WRITER));
    }
    throw failure;
  }
}

/**
 * What the intake's conflict check found when a case is first stored: only how
 * many possible matches and in which cases, so the log holds no one's name.
 */
export interface ConflictCheckRecord {
  actorId?: string | null;
  actorName?: string | null;
  possibleMatches: number;
  matchedCaseIds: readonly string[];
}

function conflictCheckStatement(caseId: string, record: ConflictCheckRecord): SqlStatement {
  return auditEntryStatement({
    personId: recordedActorId(record.actorId),
    personName: actorNameOrUnknown(record.actorName),
    action: "conflict_check",
    caseId,
    details: { possibleMatches: record.possibleMatches, matchedCaseIds: [...record.matchedCaseIds] },
  });
}

/**
 * Creates a case from a workspace form and answers its id. The conflict check,
 * when given, is recorded in the same transaction, so a stored case never
 * lacks the record of the check it was taken on with.
 */
export async function createCaseWithWorkspace(
  form: WorkspaceFormInput,
  selectedTemplateId: string | null,
  conflictCheck?: ConflictCheckRecord,
): Promise<string> {
  const db = await requireDatabase();
  const caseId = newId();
  const createdAt = nowIso();
  await db.transaction([
    {
      query: `INSERT INTO cases (id, county, petitioner_name, respondent_name, case_no, client_role, client_pronouns,
                        matter_type, judge_name, court_address, opposing_name, status, is_new_case, created_at, updated_at)
     VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, 'active', 0, $12, $12)`,
      values: [caseId, ...COLUMN_FIELDS.map(([key]) => nullIfEmpty(field(form, key))), createdAt],
    },
    ...caseWorkspaceStatements(caseId, form, selectedTemplateId, nowIso()),
    auditEntryStatement({
      personId: null,
      personName: SYSTEM_ACTOR_NAME,
      action: "case_created",
      caseId,
      details: {
        county: nullIfEmpty(field(form, "county")),
        caseNumber: nullIfEmpty(field(form, "caseNumber")),
      },
    }),
    ...(conflictCheck === undefined ? [] : [conflictCheckStatement(caseId, conflictCheck)]),
  ]);
  return caseId;
}

/** Saves an existing case; refused with CaseConflictError when the version moved on. */
export async function saveCaseWorkspace(
  caseId: string,
  form: WorkspaceFormInput,
  selectedTemplateId: string | null,
  options: WorkspaceSaveOptions,
): Promise<CaseVersion> {
  const db = await requireDatabase();
  const time = nowIso();
  await writeGuarded(db, caseId, caseWorkspaceStatements(caseId, form, selectedTemplateId, time, options));
  return { caseUpdatedAt: time };
}

/** Archives or restores a case under the version check. */
export async function setCaseStatus(
  caseId: string,
  status: CaseStatus,
  options: CaseWriteOptions,
): Promise<CaseVersion> {
  const db = await requireDatabase();
  const next = normalizeCaseStatus(status);
  const time = nowIso();
  const actorId = recordedActorId(options.actorId);
  const actorName = actorNameOrUnknown(options.actorName);
  await writeGuarded(db, caseId, [
    {
      query: `UPDATE cases SET status = $1, updated_at = $2, updated_by_id = $3, updated_by_name = $4
      WHERE id = $5 AND updated_at = $6`,
      values: [next, time, actorId, actorName, caseId, options.expectedCaseUpdatedAt],
      expectChange: true,
    },
    auditEntryStatement({
      personId: actorId,
      personName: actorName,
      action: next === "archived" ? "case_archived" : "case_restored",
      caseId,
      details: { status: next },
    }),
  ]);
  return { caseUpdatedAt: time };
}

/**
 * Deletes a case and, through the schema, everything hanging on it. The audit
 * entry carries the case's id and title in its details, since its case_id
 * could not outlive the case.
 */
export async function deleteCase(caseId: string, options: CaseWriteOptions): Promise<void> {
  const db = await requireDatabase();
  const [row] = await db.select<{ petitioner_name: unknown; respondent_name: unknown; updated_at: unknown }>(
    "SELECT id, petitioner_name, respondent_name, updated_at FROM cases WHERE id = $1",
    [caseId],
  );
  if (row === undefined) throw new Error(CASE_NOT_FOUND);
  if (requiredText(row.updated_at) !== options.expectedCaseUpdatedAt) {
    throw new CaseConflictError(await lastWriterName(db, caseId, UNNAMED_WRITER));
  }
  const caseTitle = formatCaseTitle(optionalText(row.petitioner_name), optionalText(row.respondent_name));
  try {
    await db.transaction([
      {
        query: "DELETE FROM cases WHERE id = $1 AND updated_at = $2",
        values: [caseId, options.expectedCaseUpdatedAt],
        expectChange: true,
      },
      auditEntryStatement({
        personId: recordedActorId(options.actorId),
        personName: actorNameOrUnknown(options.actorName),
        action: "case_deleted",
        caseId: null,
        details: { caseId, caseTitle },
      }),
    ]);
  } catch (failure) {
    // The case changed between the read and the delete; it may be gone, so no name to look up.
    if (failure instanceof UnchangedStatementError) throw new CaseConflictError(UNNAMED_WRITER);
    throw failure;
  }
}

// ---------------------------------------------------------------------------
// Sample cases

export const SAMPLE_CASES = [
  {
    id: "sv-sample-1",
    petitioner: "Maria Delgado",
    respondent: "Ruben Delgado",
    county: "Maricopa",
    caseNumber: "FC2024-01234",
    status: "active",
  },
  {
    id: "sv-sample-2",
    petitioner: "In re Estate of Hollister",
    respondent: "",
    county: "Pima",
    caseNumber: "PB2023-00901",
    status: "active",
  },
  {
    id: "sv-sample-3",
    petitioner: "Dept. of Revenue",
    respondent: "Saguaro Ridge Holdings LLC",
    county: "Pinal",
    caseNumber: "CV2022-10442",
    status: "archived",
  },
] as const;

/** Writes the three sample cases; loading them again refreshes them and keeps their creation time. */
export function insertSampleCases(): Promise<void> {
  return withDatabaseOrSkip(async (db) => {
    const time = nowIso();
    for (const sample of SAMPLE_CASES) {
      await db.execute(
        `INSERT INTO cases (id, county, petitioner_name, respondent_name, case_no, status, is_new_case, created_at, updated_at)
         VALUES ($1, $2, $3, $4, $5, $6, 0, $7, $7)
         ON CONFLICT(id) DO UPDATE SET
           county = excluded.county,
           petitioner_name = excluded.petitioner_name,
           respondent_name = excluded.respondent_name,
           case_no = excluded.case_no,
           status = excluded.status,
           is_new_case = excluded.is_new_case,
           updated_at = excluded.updated_at`,
        [
          sample.id,
          sample.county,
          sample.petitioner,
          sample.respondent,
          sample.caseNumber,
          sample.status,
          time,
        ],
      );
    }
  });
}

export const caseOperations = {
  listCaseSummaries,
  insertSampleCases,
  createCaseWithWorkspace,
  getCaseWorkspace,
  saveCaseWorkspace,
  assertCaseVersion,
  setCaseStatus,
  deleteCase,
} as const;
