// Save Draft, Generate and their messages, at the foot of the workspace.
import { Button } from "../shared/Button";
import { pdfUnavailableReason, SavePdfButton } from "./SavePdfButton";
import { PDF_FROM_GENERATE_BAR, type PdfSaving } from "./usePdfSave";
import type { WorkspaceWriteKind } from "./useWorkspaceWrites";

export const GENERATE_DISABLED_TOOLTIP = "Complete the required fields above before generating.";

export interface GenerateBarProps {
  templateName: string | null;
  /** The workspace's write in progress: its own button shows busy, the other waits. */
  running: WorkspaceWriteKind | null;
  /** The readiness summary says something required is missing. */
  blocked: boolean;
  saveStatus: string;
  success: string;
  error: string;
  onSave: () => void;
  onGenerate: () => void;
  pdf: PdfSaving;
  onSavePdf: () => void;
}

export function GenerateBar({
  templateName,
  running,
  blocked,
  saveStatus,
  success,
  error,
  onSave,
  onGenerate,
  pdf,
  onSavePdf,
}: GenerateBarProps) {
  const tooltip = blocked ? GENERATE_DISABLED_TOOLTIP : undefined;
  const busy = running !== null;
  const generating = running === "generate" || running === "backfill";
  return (
    <section className="sv-generate-bar" role="region" aria-label="Generate actions" aria-busy={busy}>
      <div className="sv-generate-actions">
        <Button loading={running === "save"} disabled={busy} onClick={onSave}>
          Save Draft
        </Button>
        <p className="sv-generate-status" role="status" aria-live="polite">
          {saveStatus}
        </p>
        <SavePdfButton
          pdf={pdf}
          saveKey={PDF_FROM_GENERATE_BAR}
          disabled={blocked || busy || templateName === null}
          disabledTitle={tooltip}
          onSave={onSavePdf}
        />
        {/* A disabled button shows no tooltip in every engine; its wrapper does. */}
        <span className="sv-generate-primary" title={tooltip}>
          <Button
            variant="primary"
            loading={generating}
            disabled={blocked || busy}
            title={tooltip}
            onClick={onGenerate}
          >
            {templateName === null ? "Generate ->" : `Generate ${templateName} ->`}
          </Button>
        </span>
      </div>
      <p className="sv-generate-success" role="status" aria-live="polite">
        {success}
      </p>
      <p className="sv-generate-error" role="alert">
        {error}
      </p>
      {pdfUnavailableReason(pdf) === null ? null : <p className="sv-pdf-hint">{pdfUnavailableReason(pdf)}</p>}
    </section>
  );
}
