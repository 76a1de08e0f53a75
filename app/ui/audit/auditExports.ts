// The three audit exports, each made from exactly the rows it is given. The
// spreadsheet and PDF writers are large, so they are loaded only when someone
// asks for that file and live in chunks of their own.
import type { SheetData } from "write-excel-file/universal";
import { AUDIT_EXPORT_ROW_KEYS, type AuditExportRow } from "./auditRules";

export interface AuditExportFile {
  bytes: Uint8Array;
  fileName: string;
  mimeType: string;
}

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
export const AUDIT_PDF_TITLE = "Scrivane Audit Log";
export const AUDIT_PDF_HEAD = ["Timestamp", "Actor", "Action", "Case", "Case ID", "Template"] as const;

function quotedCsvField(value: string | number): string {
  return `"${String(value).replace(/"/g, '""')}"`;
}

/** Header line unquoted, every field quoted, LF between lines and none after the last. */
export function auditCsvText(rows: readonly AuditExportRow[]): string {
  const lines = rows.map((row) => AUDIT_EXPORT_ROW_KEYS.map((key) => quotedCsvField(row[key])).join(","));
  return [AUDIT_CSV_HEADER, ...lines].join("\n");
}

export function auditCsvFile(rows: readonly AuditExportRow[]): AuditExportFile {
  return {
    // TextEncoder writes no byte-order mark.
    bytes: new TextEncoder().encode(auditCsvText(rows)),
    fileName: AUDIT_CSV_FILE_NAME,
    mimeType: AUDIT_CSV_MIME_TYPE,
  };
}

/**
 * One sheet whose first row names the row keys. The column names come from
 * the rows themselves, so with no rows the sheet holds no cells at all.
 */
export async function auditXlsxFile(rows: readonly AuditExportRow[]): Promise<AuditExportFile> {
  const { default: writeXlsxFile } = await import("write-excel-file/universal");
  const sheetData: SheetData =
    rows.length === 0
      ? []
      : [
          AUDIT_EXPORT_ROW_KEYS.map((key) => ({ type: String, value: key })),
          ...rows.map((row) =>
            AUDIT_EXPORT_ROW_KEYS.map((key) => {
              const value = row[key];
              return typeof value === "number" ? { type: Number, value } : { type: String, value };
            }),
          ),
        ];
  const blob = await writeXlsxFile(sheetData, { sheet: AUDIT_XLSX_SHEET_NAME }).toBlob();
  return {
    bytes: new Uint8Array(await blob.arrayBuffer()),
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

/** A4 landscape in millimetres; the table spills onto as many pages as it needs. */
export async function auditPdfFile(rows: readonly AuditExportRow[]): Promise<AuditExportFile> {
  const [{ jsPDF }, { autoTable }] = await Promise.all([import("jspdf"), import("jspdf-autotable")]);
  const doc = new jsPDF({ orientation: "landscape", unit: "mm", format: "a4" });
  doc.setFont("helvetica", "normal");
  doc.setFontSize(14);
  doc.text(AUDIT_PDF_TITLE, 14, 14);
  autoTable(doc, {
    head: [[...AUDIT_PDF_HEAD]],
    body: rows.map(auditPdfBodyRow),
    startY: 20,
    theme: "striped",
    styles: { font: "helvetica", fontSize: 8 },
    headStyles: { fillColor: [41, 128, 185], textColor: 255, fontStyle: "bold" },
  });
  return {
    bytes: new Uint8Array(doc.output("arraybuffer")),
    fileName: AUDIT_PDF_FILE_NAME,
    mimeType: AUDIT_PDF_MIME_TYPE,
  };
}
