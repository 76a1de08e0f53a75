// "Save as PDF" for a generated document. The desktop core converts the .docx
// with LibreOffice and saves the PDF in the download folder beside it, under
// the same name with ".pdf" (never replacing a file: "Petition (1).pdf").
// A plain browser has no core, so there the answer says so instead.
import { invoke, isDesktopRuntime } from "./bridge";

export const SAVE_AS_PDF_OP = "pdf_export:save";
export const PDF_AVAILABILITY_OP = "pdf_export:availability";

/** The largest document the core converts, in bytes; it refuses more with the same sentence. */
export const PDF_DOCUMENT_LIMIT_BYTES = 10 * 1024 * 1024;

export const PDF_NEEDS_DESKTOP = "Saving as PDF works only in the Scrivane desktop app.";
export const PDF_DOCUMENT_TOO_LARGE = "The document is larger than 10 MiB, too large to save as PDF.";
export const PDF_UNREADABLE_ANSWER =
  "The desktop core answered in a form this version of Scrivane does not understand.";

export type PdfSaveOutcome =
  { saved: true; fileName: string; folder: string; elapsedMs: number } | { saved: false; reason: string };

/** Whether "Save as PDF" can work here; when not, the reason says what to install. */
export type PdfExportAvailability = { available: true } | { available: false; reason: string };

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function nonEmptyText(value: unknown): string | null {
  return typeof value === "string" && value !== "" ? value : null;
}

/** The core's rejection as a sentence to show: its text itself, as the bridge delivers it. */
function reasonOf(error: unknown): string {
  if (typeof error === "string" && error !== "") return error;
  if (error instanceof Error && error.message !== "") return error.message;
  return PDF_UNREADABLE_ANSWER;
}

/** The save's answer as the screen may rely on it; anything else reads as not saved. */
export function pdfSaveOutcomeFrom(answer: unknown): PdfSaveOutcome {
  if (!isPlainObject(answer) || answer["saved"] !== true)
    return { saved: false, reason: PDF_UNREADABLE_ANSWER };
  const fileName = nonEmptyText(answer["fileName"]);
  const folder = nonEmptyText(answer["folder"]);
  const elapsedMs = answer["elapsedMs"];
  if (fileName === null || folder === null || typeof elapsedMs !== "number" || !Number.isFinite(elapsedMs)) {
    return { saved: false, reason: PDF_UNREADABLE_ANSWER };
  }
  return { saved: true, fileName, folder, elapsedMs };
}

/** The availability answer; one that cannot be read says so rather than offer a button that fails. */
export function pdfAvailabilityFrom(answer: unknown): PdfExportAvailability {
  if (isPlainObject(answer) && answer["available"] === true) return { available: true };
  const reason =
    isPlainObject(answer) && answer["available"] === false ? nonEmptyText(answer["reason"]) : null;
  return { available: false, reason: reason ?? PDF_UNREADABLE_ANSWER };
}

// A multiple of three, so that each chunk encodes without padding and the
// pieces join into the encoding of the whole.
const BASE64_CHUNK_BYTES = 3 * 8192;

/** Standard base64 of `bytes`, built a chunk at a time: a document of megabytes never becomes one call's arguments. */
export function bytesToBase64(bytes: Uint8Array): string {
  const pieces: string[] = [];
  for (let start = 0; start < bytes.length; start += BASE64_CHUNK_BYTES) {
    let binary = "";
    for (const byte of bytes.subarray(start, start + BASE64_CHUNK_BYTES)) binary += String.fromCharCode(byte);
    pieces.push(btoa(binary));
  }
  return pieces.join("");
}

/**
 * Converts the generated document `bytes` (a .docx) to PDF and saves it in the
 * download folder. `fileName` is the .docx's generated name; the PDF takes its
 * stem. Never rejects: a refusal or failure comes back as `{ saved: false,
 * reason }` with the core's sentence (LibreOffice missing, a name that is not a
 * plain .docx name, a conversion that failed or took too long).
 */
export async function saveDocumentAsPdf(fileName: string, bytes: Uint8Array): Promise<PdfSaveOutcome> {
  if (!isDesktopRuntime()) return { saved: false, reason: PDF_NEEDS_DESKTOP };
  // Refused here: the request would otherwise outgrow what the bridge accepts.
  if (bytes.length > PDF_DOCUMENT_LIMIT_BYTES) return { saved: false, reason: PDF_DOCUMENT_TOO_LARGE };
  try {
    return pdfSaveOutcomeFrom(
      await invoke<unknown>(SAVE_AS_PDF_OP, { fileName, data: bytesToBase64(bytes) }),
    );
  } catch (error) {
    return { saved: false, reason: reasonOf(error) };
  }
}

/** Whether LibreOffice Writer is there to convert with, asked before the button is offered. Never rejects. */
export async function pdfExportAvailability(): Promise<PdfExportAvailability> {
  if (!isDesktopRuntime()) return { available: false, reason: PDF_NEEDS_DESKTOP };
  try {
    return pdfAvailabilityFrom(await invoke<unknown>(PDF_AVAILABILITY_OP));
  } catch (error) {
    return { available: false, reason: reasonOf(error) };
  }
}
