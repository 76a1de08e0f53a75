// "Save as PDF": the document is built as Download builds it, then the desktop
// core converts it with LibreOffice and saves the PDF in the download folder.
// One conversion at a time per screen: a second press while one runs (a
// double click, or another row's button) is let go rather than queued, so a
// press never yields two files.
import { useCallback, useEffect, useRef, useState } from "react";
import type { BuiltDocument } from "../../docgen/generate";
import {
  pdfExportAvailability,
  saveDocumentAsPdf,
  type PdfExportAvailability,
} from "../../platform/pdfExport";
import { recordTiming } from "../shared/telemetryHelpers";
import type { DownloadOutcomeState } from "../shared/useDownloadOutcome";

/** The generate bar's button; a document row's is the document's id. */
export const PDF_FROM_GENERATE_BAR = "generate-bar";

export interface PdfSaving {
  /** Null while the core is being asked whether LibreOffice is there. */
  availability: PdfExportAvailability | null;
  /** Which button's conversion runs, if any. */
  savingKey: string | null;
  /** `build` answers null when the form may not be built (it then says why itself). */
  save: (key: string, build: () => BuiltDocument | null) => void;
}

function pdfNameOf(docxName: string): string {
  return docxName.replace(/\.docx$/i, "") + ".pdf";
}

export function usePdfSave(downloads: Pick<DownloadOutcomeState, "report">): PdfSaving {
  const [availability, setAvailability] = useState<PdfExportAvailability | null>(null);
  const [savingKey, setSavingKey] = useState<string | null>(null);
  // State would let a second press of the same tick through; the ref does not.
  const running = useRef(false);
  const shown = useRef(true);

  useEffect(() => {
    shown.current = true;
    void pdfExportAvailability().then((answer) => {
      if (shown.current) setAvailability(answer);
    });
    return () => {
      shown.current = false;
    };
  }, []);

  const { report } = downloads;
  const save = useCallback(
    (key: string, build: () => BuiltDocument | null): void => {
      if (running.current) return;
      const built = build();
      if (built === null) return;
      running.current = true;
      setSavingKey(key);
      const startedAt = performance.now();
      const requestedName = pdfNameOf(built.fileName);
      void saveDocumentAsPdf(built.fileName, built.bytes)
        .then((outcome) => {
          recordTiming("case_save_pdf", startedAt);
          if (!shown.current) return;
          report(
            outcome.saved
              ? { saved: true, requestedName, fileName: outcome.fileName, folder: outcome.folder }
              : { saved: false, requestedName, reason: outcome.reason },
          );
        })
        .finally(() => {
          running.current = false;
          if (shown.current) setSavingKey(null);
        });
    },
    [report],
  );

  return { availability, savingKey, save };
}
