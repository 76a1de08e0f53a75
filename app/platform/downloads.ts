// What the desktop core reports about each file the page hands it as a
// download: the name and folder it was saved under (never overwriting, so
// perhaps "audit-log (1).csv"), or why it was not saved. A plain browser
// saves downloads itself and reports nothing.
import { listen, type StopListening } from "./bridge";

/** The core's channel for download outcomes. */
export const DOWNLOAD_OUTCOME_CHANNEL = "download:outcome";

export type DownloadOutcome =
  | { saved: true; requestedName: string; fileName: string; folder: string }
  | { saved: false; requestedName: string; reason: string };

function text(record: Record<string, unknown>, key: string): string | null {
  const value = record[key];
  return typeof value === "string" ? value : null;
}

/** The outcome in a pushed payload, or null when the payload is not one. */
export function readDownloadOutcome(payload: unknown): DownloadOutcome | null {
  if (typeof payload !== "object" || payload === null || Array.isArray(payload)) return null;
  const record = payload as Record<string, unknown>;
  const requestedName = text(record, "requestedName");
  if (requestedName === null) return null;
  if (record["saved"] === true) {
    const fileName = text(record, "fileName");
    const folder = text(record, "folder");
    return fileName && folder !== null ? { saved: true, requestedName, fileName, folder } : null;
  }
  if (record["saved"] === false) {
    const reason = text(record, "reason");
    return reason ? { saved: false, requestedName, reason } : null;
  }
  return null;
}

/** Calls `listener` with each download outcome the core reports; a no-op outside the desktop app. */
export function listenForDownloadOutcomes(listener: (outcome: DownloadOutcome) => void): StopListening {
  return listen(DOWNLOAD_OUTCOME_CHANNEL, (payload) => {
    const outcome = readDownloadOutcome(payload);
    if (outcome !== null) listener(outcome);
  });
}
