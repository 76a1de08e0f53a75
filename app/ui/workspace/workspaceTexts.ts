// The case workspace's own texts and message timings, and what travels with
// the navigation from "/case/new" to the stored case's route.
export const WORKSPACE_TEXTS = {
  loadingDefaults: "Loading defaults…",
  loadingCase: "Loading case…",
  caseNotFound: "Case not found.",
  couldNotLoad: "Could not load this case.",
  somethingWrong: "Something went wrong.",
  needDetail: "Add at least one case detail before saving.",
  saved: "Saved.",
  saveFailedNew: "Save failed. Use the desktop app if the database is unavailable.",
  saveFailed: "Save failed.",
  saveBlocked: "Save blocked: case was updated elsewhere.",
  unsavedSaveFailed: "Could not save. Try again or use Discard.",
  archived: "Case archived.",
  restored: "Case restored.",
  statusFailed: "Could not update case status.",
  deleteFailed: "Could not delete case.",
  missingValues: "Review the tabs above—the highlighted labels are missing required values.",
  petitionMarriage: "Petition: add marriage date and location in the petition fields below.",
  generated: "Document generated and downloaded.",
  missingCaseData: "Missing case data.",
  updatedWhileEditing: "This case was updated while you were editing.",
  generationFailed: "Generation failed.",
  couldNotSaveCase: "Could not save case.",
  redownloadUnavailable: "Re-download is not available for this document type.",
  redownloadMissing: "Fill in required case fields on the tabs above, then try again.",
  downloaded: "Document downloaded.",
  downloadFailed: "Download failed.",
} as const;

export const SAVED_MS = 2500;
export const FAILURE_MS = 4000;
export const GENERATED_MS = 4000;
export const STATUS_CHANGED_MS = 3000;

/** Carried through the navigation from "/case/new" to the stored case, which mounts anew. */
export interface WorkspaceArrival {
  saveStatus?: string;
  generated?: string;
  /** A generation that stored the case but failed to record its document. */
  generateError?: string;
  /** The file the new-case screen handed to the download as it left: its outcome is shown here. */
  downloaded?: string;
}

export function arrivalFrom(state: unknown): WorkspaceArrival | null {
  if (typeof state !== "object" || state === null) return null;
  const arrival = (state as { workspaceArrival?: unknown }).workspaceArrival;
  return typeof arrival === "object" && arrival !== null ? (arrival as WorkspaceArrival) : null;
}

export function failureText(failure: unknown, fallback: string): string {
  if (failure instanceof Error && failure.message !== "") return failure.message;
  if (typeof failure === "string" && failure !== "") return failure;
  return fallback;
}
