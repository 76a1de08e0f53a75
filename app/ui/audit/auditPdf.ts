// The audit PDF's writer, in a chunk of its own (jsPDF and its table layout
// are most of its weight). The table is laid out a part at a time; see
// auditPdfFile for how the parts join into one table.
import { jsPDF } from "jspdf";
import { autoTable, type RowInput } from "jspdf-autotable";

const AUDIT_PDF_TITLE = "Scrivane Audit Log";
const AUDIT_PDF_HEAD = ["Timestamp", "Actor", "Action", "Case", "Case ID", "Template"] as const;

// The table layout's own margin, in points.
const DEFAULT_MARGIN_PT = 40;
const STRIPE = 245;
const PLAIN = 255;
// Fixed column widths in millimetres (the case title takes what is left), so
// every page of a long log has its columns in the same place, whichever part
// of the table it was laid out in: widths measured from the rows would follow
// each part's own rows.
const FIXED_WIDTHS_MM = { timestamp: 40, actor: 36, action: 42, caseId: 58, template: 16 };

export interface AuditPdfDocument {
  /**
   * Lays out `rows` after what is already laid out. Unless `last`, the
   * part's last page is taken back and its rows are answered, to open the
   * next part.
   */
  layOut(rows: readonly string[][], last: boolean): string[][];
  bytes(): ArrayBuffer;
}

// The body rows' first-row index on each page of one table (1 = its first page).
interface DrawnCell {
  section: string;
  pageNumber: number;
  row: { index: number };
}

function firstRowsByPage(): { seen: Map<number, number>; hook: (data: DrawnCell) => void } {
  const seen = new Map<number, number>();
  return {
    seen,
    hook: (data) => {
      if (data.section !== "body") return;
      const known = seen.get(data.pageNumber);
      if (known === undefined || data.row.index < known) seen.set(data.pageNumber, data.row.index);
    },
  };
}

export async function auditPdfDocument(): Promise<AuditPdfDocument> {
  const doc = new jsPDF({ orientation: "landscape", unit: "mm", format: "a4" });
  doc.setFont("helvetica", "normal");
  doc.setFontSize(14);
  doc.text(AUDIT_PDF_TITLE, 14, 14);
  const margin = DEFAULT_MARGIN_PT / doc.internal.scaleFactor;
  const fixed = FIXED_WIDTHS_MM;
  const caseWidth =
    doc.internal.pageSize.getWidth() -
    2 * margin -
    (fixed.timestamp + fixed.actor + fixed.action + fixed.caseId + fixed.template);
  const columnStyles = Object.fromEntries(
    [fixed.timestamp, fixed.actor, fixed.action, caseWidth, fixed.caseId, fixed.template].map((width, at) => [
      at,
      { cellWidth: width },
    ]),
  );
  let laidOut = 0;
  let started = false;
  return {
    layOut(rows, last) {
      if (started && rows.length === 0) return [];
      const pages = firstRowsByPage();
      // The stripes follow the whole table's row count, not the part's.
      const evenStart = laidOut % 2 === 0;
      autoTable(doc, {
        head: [[...AUDIT_PDF_HEAD]],
        body: rows as RowInput[],
        // A later part opens a fresh page where any page of one table begins.
        startY: started ? margin : 20,
        theme: "striped",
        rowPageBreak: "avoid",
        styles: { font: "helvetica", fontSize: 8 },
        headStyles: { fillColor: [41, 128, 185], textColor: 255, fontStyle: "bold" },
        columnStyles,
        ...(evenStart ? {} : { bodyStyles: { fillColor: STRIPE }, alternateRowStyles: { fillColor: PLAIN } }),
        didDrawCell: pages.hook,
      });
      started = true;
      const lastPage = Math.max(0, ...pages.seen.keys());
      const firstOnLastPage = pages.seen.get(lastPage);
      if (last || lastPage < 2 || firstOnLastPage === undefined) {
        laidOut += rows.length;
        return [];
      }
      doc.deletePage(doc.getNumberOfPages());
      doc.addPage();
      laidOut += firstOnLastPage;
      return rows.slice(firstOnLastPage);
    },
    bytes: () => doc.output("arraybuffer"),
  };
}
