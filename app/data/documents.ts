// Generated documents: one row per file the firm generated, written once and
// never changed, carrying the template and clause versions it was built from.
import { UnchangedStatementError } from "../platform/sql";
import { UNKNOWN_ACTOR_NAME, auditEntryStatement } from "./audit";
import { CASE_NOT_FOUND } from "./caseValues";
import { requireDatabase, withDatabaseOr, type Database } from "./connection";
import { countJsonArray } from "./json";
import { newId } from "./ids";
import { optionalText, requiredText, trimmedOrNull } from "./rows";
import { GUEST_PROFILE_ID, recordedActorId } from "./session";
import { formatDisplayDateTime, nowIso } from "./time";

// The guest is no roster row: documents and audit entries record nobody.
const GUEST_NAME = "Guest";

export interface GeneratedDocumentInput {
  caseId: string;
  /** The signed-in profile's id (the guest's id for a guest). */
  generatedById: string | null;
  templateType: string;
  fileName: string;
  leadAttorneyId?: string | null;
  submissionMonth?: string | null;
  submissionYear?: string | null;
  mailingClerk?: string | null;
  docSpecificJson?: string | null;
  templateVersion?: string | null;
  clauseUsesJson?: string | null;
}

export interface GeneratedDocumentResult {
  /** The case's new change stamp: the document's generation time. */
  caseUpdatedAt: string;
}

export interface DocumentListItem {
  id: string;
  name: string;
  generatedAt: string;
  generatedBy: string;
  templateType: string;
  templateVersion: string | null;
  clauseUseCount: number;
}

async function actorName(db: Database, generatedById: string | null): Promise<string> {
  if (generatedById === GUEST_PROFILE_ID) return GUEST_NAME;
  if (generatedById === null || generatedById === "") return UNKNOWN_ACTOR_NAME;
  const rows = await db.select<{ name: unknown }>("SELECT name FROM roster WHERE id = $1", [generatedById]);
  const name = rows[0] === undefined ? "" : requiredText(rows[0].name);
  return name === "" ? UNKNOWN_ACTOR_NAME : name;
}

const INSERT_DOCUMENT_SQL = `INSERT INTO documents
  (id, case_id, template_type, lead_attorney_id, submission_month, submission_year, mailing_clerk,
   doc_specific_json, template_version, clause_uses_json, generated_at, generated_by, file_name)
  VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13)`;

/**
 * Records a generated document, moves the case's change stamp to the
 * generation time and writes the "document_generated" audit entry, all three
 * or none. Answers the new stamp, which the workspace adopts so its next save
 * is not refused.
 */
export async function addGeneratedDocument(input: GeneratedDocumentInput): Promise<GeneratedDocumentResult> {
  const db = await requireDatabase();
  const generatedAt = nowIso();
  const generatedBy = recordedActorId(input.generatedById);
  const leadAttorneyId =
    input.generatedById === GUEST_PROFILE_ID ? null : (recordedActorId(input.leadAttorneyId) ?? generatedBy);
  const templateVersion = trimmedOrNull(input.templateVersion);
  const clauseUsesJson = trimmedOrNull(input.clauseUsesJson);
  const personName = await actorName(db, input.generatedById);

  try {
    await db.transaction([
      {
        query: INSERT_DOCUMENT_SQL,
        values: [
          newId(),
          input.caseId,
          input.templateType,
          leadAttorneyId,
          trimmedOrNull(input.submissionMonth),
          trimmedOrNull(input.submissionYear),
          trimmedOrNull(input.mailingClerk),
          trimmedOrNull(input.docSpecificJson),
          templateVersion,
          clauseUsesJson,
          generatedAt,
          generatedBy,
          input.fileName,
        ],
        expectChange: true,
      },
      {
        query: "UPDATE cases SET updated_at = $1 WHERE id = $2",
        values: [generatedAt, input.caseId],
        expectChange: true,
      },
      auditEntryStatement(
        {
          personId: generatedBy,
          personName,
          action: "document_generated",
          caseId: input.caseId,
          details: {
            templateType: input.templateType,
            templateVersion,
            clauseUseCount: countJsonArray(clauseUsesJson),
            fileName: input.fileName,
          },
        },
        generatedAt,
      ),
    ]);
  } catch (failure) {
    // A case deleted meanwhile fails the insert on its foreign key; the person
    // is told that the case is gone rather than shown the database's words.
    const found = await db.select("SELECT 1 AS found FROM cases WHERE id = $1", [input.caseId]);
    if (found.length === 0) throw new Error(CASE_NOT_FOUND);
    if (failure instanceof UnchangedStatementError)
      throw new Error("The document record could not be written.");
    throw failure;
  }
  return { caseUpdatedAt: generatedAt };
}

interface DocumentRow {
  id: unknown;
  file_name: unknown;
  generated_at: unknown;
  template_type: unknown;
  template_version: unknown;
  clause_uses_json: unknown;
  generated_by_name: unknown;
}

export function toDocumentListItem(row: DocumentRow): DocumentListItem {
  const fileName = optionalText(row.file_name);
  const generatedByName = optionalText(row.generated_by_name);
  return {
    id: requiredText(row.id),
    name: fileName === null || fileName === "" ? "Document" : fileName,
    generatedAt: formatDisplayDateTime(requiredText(row.generated_at)),
    generatedBy: generatedByName === null || generatedByName === "" ? "Unknown" : generatedByName,
    templateType: requiredText(row.template_type),
    templateVersion: optionalText(row.template_version),
    clauseUseCount: countJsonArray(row.clause_uses_json),
  };
}

/** The case's generated documents, newest first; [] without a database. */
export function listDocumentsForCase(caseId: string): Promise<DocumentListItem[]> {
  return withDatabaseOr([], async (db) => {
    const rows = await db.select<DocumentRow>(
      `SELECT d.id, d.file_name, d.generated_at, d.template_type, d.template_version, d.clause_uses_json,
              r.name AS generated_by_name
         FROM documents d LEFT JOIN roster r ON r.id = d.generated_by
        WHERE d.case_id = $1
        ORDER BY d.generated_at DESC, d.id DESC`,
      [caseId],
    );
    return rows.map(toDocumentListItem);
  });
}

export const documentOperations = { addGeneratedDocument, listDocumentsForCase } as const;
