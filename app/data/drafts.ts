// Workspace drafts: one row per case holding the workspace fields that have no
// case column, written by every save of the case and read back when it opens.
import { UNKNOWN_ACTOR_NAME, auditEntryStatement } from "./audit";
import { formatCaseTitle } from "./caseTitle";
import { normalizeCaseStatus, type Actor, type CaseStatus } from "./caseValues";
import { requireDatabase, withDatabaseOr, type Database } from "./connection";
import type { SqlStatement } from "../platform/sql";
import { toJsonText, type JsonObject } from "./json";
import { boundedStretch, NO_LISTED_MATCHES, type ListedMatches } from "./listedMatches";
import { numberOrZero, optionalText, optionalTextAsEmpty, requiredText } from "./rows";
import { recordedActorId } from "./session";
import { formatDisplayDateTime } from "./time";

export const WORKSPACE_DRAFT_LABEL = "workspace";

export function workspaceDraftId(caseId: string): string {
  return `${caseId}:workspace`;
}

export interface WorkspaceDraftWrite {
  caseId: string;
  templateType: string | null;
  /** The draft keys, values untrimmed as in the form, plus selectedTemplateId. */
  formData: JsonObject;
  savedAt: string;
}

/** Inserts the case's draft, or replaces every column of it. Each save replaces the whole object. */
export function workspaceDraftStatement(draft: WorkspaceDraftWrite): SqlStatement {
  return {
    query: `INSERT INTO drafts (id, case_id, template_type, form_data_json, label, saved_at)
     VALUES ($1, $2, $3, $4, $5, $6)
     ON CONFLICT(id) DO UPDATE SET
       case_id = excluded.case_id,
       template_type = excluded.template_type,
       form_data_json = excluded.form_data_json,
       label = excluded.label,
       saved_at = excluded.saved_at`,
    values: [
      workspaceDraftId(draft.caseId),
      draft.caseId,
      draft.templateType,
      toJsonText(draft.formData),
      WORKSPACE_DRAFT_LABEL,
      draft.savedAt,
    ],
  };
}

/** The stored draft text of a case, or null when it has none. */
export async function readWorkspaceDraftText(db: Database, caseId: string): Promise<unknown> {
  const rows = await db.select<{ form_data_json: unknown }>(
    "SELECT form_data_json FROM drafts WHERE case_id = $1 AND label = $2 LIMIT 1",
    [caseId, WORKSPACE_DRAFT_LABEL],
  );
  return rows[0]?.form_data_json ?? null;
}

export interface WorkspaceDraftEntry {
  caseId: string;
  draftId: string;
  /** Display form of the save time. */
  savedAt: string;
  templateType: string | null;
  caseTitle: string;
  county: string;
  caseNumber: string;
  status: CaseStatus;
  caseUpdatedAt: string;
}

interface DraftListRow {
  draft_id: unknown;
  case_id: unknown;
  saved_at: unknown;
  template_type: unknown;
  petitioner_name: unknown;
  respondent_name: unknown;
  county: unknown;
  case_no: unknown;
  status: unknown;
  updated_at: unknown;
}

const WORKSPACE_DRAFTS_FROM = `FROM drafts d JOIN cases c ON c.id = d.case_id
 WHERE d.label = 'workspace'`;

export const LIST_WORKSPACE_DRAFTS_SQL = `SELECT d.id AS draft_id, d.case_id, d.saved_at, d.template_type,
       c.petitioner_name, c.respondent_name, c.county, c.case_no, c.status, c.updated_at
  ${WORKSPACE_DRAFTS_FROM}
 ORDER BY d.saved_at DESC, d.id ASC`;

function toDraftEntry(row: DraftListRow): WorkspaceDraftEntry {
  return {
    caseId: requiredText(row.case_id),
    draftId: requiredText(row.draft_id),
    savedAt: formatDisplayDateTime(optionalTextAsEmpty(row.saved_at)),
    templateType: optionalText(row.template_type),
    caseTitle: formatCaseTitle(optionalText(row.petitioner_name), optionalText(row.respondent_name)),
    county: optionalTextAsEmpty(row.county),
    caseNumber: optionalTextAsEmpty(row.case_no),
    status: normalizeCaseStatus(row.status),
    caseUpdatedAt: requiredText(row.updated_at),
  };
}

/** Every workspace draft that still has its case, most recently saved first. */
export function listWorkspaceDrafts(): Promise<WorkspaceDraftEntry[]> {
  return withDatabaseOr([], async (db) =>
    (await db.select<DraftListRow>(LIST_WORKSPACE_DRAFTS_SQL)).map(toDraftEntry),
  );
}

/** The same drafts, counted now and read a stretch at a time as the list draws them. */
export function findWorkspaceDrafts(): Promise<ListedMatches<WorkspaceDraftEntry>> {
  return withDatabaseOr<ListedMatches<WorkspaceDraftEntry>>(NO_LISTED_MATCHES, async (db) => {
    const [counted] = await db.select<{ drafts: unknown }>(
      `SELECT COUNT(*) AS drafts ${WORKSPACE_DRAFTS_FROM}`,
    );
    const count = numberOrZero(counted?.drafts);
    return {
      count,
      page: async (offset, limit) => {
        const stretch = boundedStretch(count, offset, limit);
        if (stretch === null) return [];
        const rows = await db.select<DraftListRow>(`${LIST_WORKSPACE_DRAFTS_SQL}\n LIMIT $1 OFFSET $2`, [
          stretch.limit,
          stretch.offset,
        ]);
        return rows.map(toDraftEntry);
      },
    };
  });
}

/**
 * Deletes the case's draft and keeps the case. The audit entry is written even
 * when there was no draft, so a deletion attempt is always on record.
 */
export async function deleteWorkspaceDraft(caseId: string, actor: Actor): Promise<void> {
  const db = await requireDatabase();
  await db.transaction([
    {
      query: "DELETE FROM drafts WHERE id = $1 AND label = $2",
      values: [workspaceDraftId(caseId), WORKSPACE_DRAFT_LABEL],
    },
    auditEntryStatement({
      personId: recordedActorId(actor.id),
      personName: actor.name === "" ? UNKNOWN_ACTOR_NAME : actor.name,
      action: "draft_deleted",
      caseId,
      details: {},
    }),
  ]);
}

export const draftOperations = { listWorkspaceDrafts, findWorkspaceDrafts, deleteWorkspaceDraft } as const;
