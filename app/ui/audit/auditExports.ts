// The three audit exports, each made from exactly the rows it is given, a
// chunk at a time: a firm's whole log may be a hundred thousand entries, so no
// writer holds every row at once. The PDF writer is large, so it is loaded only
// when someone asks for that file and lives in a chunk of its own.
import { AUDIT_EXPORT_ROW_KEYS, type AuditExportRow } from "./auditRules";
import { auditWorkbook } from "./auditWorkbook";

export interface AuditExportFile {
  blob: Blob;
  fileName: string;
  mimeType: string;
}

/** The rows of an export, in order: all at once, or chunk by chunk as the store reads them. */
export type AuditExportRows = readonly AuditExportRow[] | AsyncIterable<readonly AuditExportRow[]>;

export const AUDIT_CSV_FILE_NAME = "audit-log.csv";
export const AUDIT_CSV_MIME_TYPE = "text/csv;charset=utf-8";
export const AUDIT_XLSX_FILE_NAME = "audit-log.xlsx";
export const AUDIT_XLSX_MIME_TYPE = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
export const AUDIT_PDF_FILE_NAME = "audit-log.pdf";
export const AUDIT_PDF_MIME_TYPE = "application/pdf";

export const AUDIT_CSV_HEADER = [
  "timestamp",
  "actor",
  "action",
  "case_title",
  "case_id",
  "template_version",
  "clause_use_count",
  "details_json",
].join(",");

export const AUDIT_XLSX_SHEET_NAME = "Audit";

/** How many rows the PDF table lays out in one go. */
export const AUDIT_PDF_CHUNK_ROWS = 1000;
// A page holds at most about thirty rows.
const MIN_PDF_CHUNK_ROWS = 100;

async function* chunksOf(rows: AuditExportRows): AsyncGenerator<readonly AuditExportRow[]> {
  if (Symbol.asyncIterator in rows) {
    for await (const chunk of rows) if (chunk.length > 0) yield chunk;
  } else if (rows.length > 0) {
    yield rows;
  }
}

function quotedCsvField(value: string | number): string {
  return `"${String(value).replace(/"/g, '""')}"`;
}

function csvLine(row: AuditExportRow): string {
  return AUDIT_EXPORT_ROW_KEYS.map((key) => quotedCsvField(row[key])).join(",");
}

/** Header line unquoted, every field quoted, LF between lines and none after the last; no byte-order mark. */
export async function auditCsvFile(rows: AuditExportRows): Promise<AuditExportFile> {
  const parts: string[] = [AUDIT_CSV_HEADER];
  for await (const chunk of chunksOf(rows)) parts.push(`\n${chunk.map(csvLine).join("\n")}`);
  return {
    blob: new Blob(parts, { type: AUDIT_CSV_MIME_TYPE }),
    fileName: AUDIT_CSV_FILE_NAME,
    mimeType: AUDIT_CSV_MIME_TYPE,
  };
}

/**
 * One sheet whose first row names the row keys, texts as text cells and the
 * clause count as a number cell. The column names come with the rows, so with
 * no rows the sheet holds no cells at all.
 */
export async function auditXlsxFile(rows: AuditExportRows): Promise<AuditExportFile> {
  const workbook = auditWorkbook(AUDIT_XLSX_SHEET_NAME);
  let first = true;
  for await (const chunk of chunksOf(rows)) {
    if (first) workbook.addRow(AUDIT_EXPORT_ROW_KEYS);
    first = false;
    for (const row of chunk) workbook.addRow(AUDIT_EXPORT_ROW_KEYS.map((key) => row[key]));
  }
  return {
    blob: await workbook.finish(AUDIT_XLSX_MIME_TYPE),
    fileName: AUDIT_XLSX_FILE_NAME,
    mimeType: AUDIT_XLSX_MIME_TYPE,
  };
}

export function auditPdfBodyRow(row: AuditExportRow): string[] {
  return [
    row.timestamp,
    row.actor,
    row.action,
    row.caseTitle,
    row.caseId,
    row.templateVersion === "" ? "" : `v${row.templateVersion}`,
  ];
}

/**
 * A4 landscape in millimetres; the table spills onto as many pages as it
 * needs, the head row on each. It is laid out `chunkRows` rows at a time: each
 * part but the last gives back its last page, whose rows open the next part on
 * a fresh page, so the pages come out as one table's would.
 */
export async function auditPdfFile(
  rows: AuditExportRows,
  chunkRows = AUDIT_PDF_CHUNK_ROWS,
): Promise<AuditExportFile> {
  const { auditPdfDocument } = await import("./auditPdf");
  const pdf = await auditPdfDocument();
  // A part spans several pages whatever its rows hold, so its last page is never its first.
  const rowsPerPart = Math.max(MIN_PDF_CHUNK_ROWS, chunkRows);
  let carried: string[][] = [];
  for await (const chunk of chunksOf(rows)) {
    for (const row of chunk) {
      carried.push(auditPdfBodyRow(row));
      if (carried.length >= rowsPerPart) carried = pdf.layOut(carried, false);
    }
  }
  pdf.layOut(carried, true);
  return {
    blob: new Blob([pdf.bytes()], { type: AUDIT_PDF_MIME_TYPE }),
    fileName: AUDIT_PDF_FILE_NAME,
    mimeType: AUDIT_PDF_MIME_TYPE,
  };
}
