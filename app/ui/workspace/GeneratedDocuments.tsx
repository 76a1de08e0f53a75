// The case's generated documents, newest first, each downloadable again from
// the current form.
import type { DocumentListItem } from "../../data/documents";
import { Button } from "../shared/Button";
import { documentLine } from "./generationWorkflow";
import { SavePdfButton } from "./SavePdfButton";
import type { PdfSaving } from "./usePdfSave";

export interface GeneratedDocumentsProps {
  documents: readonly DocumentListItem[];
  expanded: boolean;
  onToggle: () => void;
  /** The item being built again, if any. */
  busyId: string | null;
  onDownload: (item: DocumentListItem) => void;
  pdf: PdfSaving;
  onSavePdf: (item: DocumentListItem) => void;
}

export function GeneratedDocuments({
  documents,
  expanded,
  onToggle,
  busyId,
  onDownload,
  pdf,
  onSavePdf,
}: GeneratedDocumentsProps) {
  return (
    <section className="sv-ws-section sv-documents">
      <button
        type="button"
        className="sv-documents-toggle"
        aria-expanded={expanded}
        aria-controls="case-ws-documents"
        onClick={onToggle}
      >
        <span>{`Generated Documents | ${documents.length} documents`}</span>
        <span className={expanded ? "sv-chevron sv-chevron--open" : "sv-chevron"} aria-hidden="true">
          ›
        </span>
      </button>
      {expanded ? (
        <div id="case-ws-documents" className="sv-documents-panel">
          {documents.length === 0 ? (
            <p className="sv-documents-empty">No generated documents yet.</p>
          ) : (
            <ul className="sv-documents-list">
              {documents.map((item) => {
                const busy = busyId === item.id;
                return (
                  <li key={item.id} className="sv-document">
                    <div className="sv-document-text">
                      <span className="sv-document-name">{item.name}</span>
                      <span className="sv-document-line">{documentLine(item)}</span>
                    </div>
                    <div className="sv-document-actions">
                      <Button size="small" loading={busy} onClick={() => onDownload(item)}>
                        Download
                      </Button>
                      <Button size="small" variant="primary" loading={busy} onClick={() => onDownload(item)}>
                        Regenerate
                      </Button>
                      <SavePdfButton
                        pdf={pdf}
                        saveKey={item.id}
                        disabled={busyId !== null}
                        onSave={() => onSavePdf(item)}
                      />
                    </div>
                  </li>
                );
              })}
            </ul>
          )}
        </div>
      ) : null}
    </section>
  );
}
