// "Save as PDF", in the generate bar and on each generated document. Without
// LibreOffice the button is off and its tooltip says what to install.
import { Button } from "../shared/Button";
import type { PdfSaving } from "./usePdfSave";

export const SAVE_AS_PDF_LABEL = "Save as PDF";

/** Why the buttons are off on this computer, or null when they may be used. */
export function pdfUnavailableReason(pdf: PdfSaving): string | null {
  const { availability } = pdf;
  return availability === null || availability.available ? null : availability.reason;
}

export interface SavePdfButtonProps {
  pdf: PdfSaving;
  /** This button's conversion key. */
  saveKey: string;
  /** Off for reasons of its own (a write running, required fields missing). */
  disabled?: boolean;
  /** Shown as the tooltip when the button is off for a reason of its own. */
  disabledTitle?: string;
  onSave: () => void;
}

export function SavePdfButton({ pdf, saveKey, disabled = false, disabledTitle, onSave }: SavePdfButtonProps) {
  const unavailable = pdfUnavailableReason(pdf);
  const saving = pdf.savingKey === saveKey;
  const off =
    disabled || unavailable !== null || pdf.availability === null || (pdf.savingKey !== null && !saving);
  const title = unavailable ?? (disabled ? disabledTitle : undefined);
  return (
    // A disabled button shows no tooltip in every engine; its wrapper does.
    <span className="sv-pdf-button" title={title}>
      <Button size="small" loading={saving} disabled={off} title={title} onClick={onSave}>
        {SAVE_AS_PDF_LABEL}
      </Button>
    </span>
  );
}
