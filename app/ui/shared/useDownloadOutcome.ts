// The one line a screen shows about a file it handed to the download: where
// the desktop core saved it, or why it was not saved, or why the file could
// not be made at all. Outside the desktop app the browser reports downloads
// itself and only the "could not be made" line appears.
import { useCallback, useEffect, useRef } from "react";
import { listenForDownloadOutcomes, type DownloadOutcome } from "../../platform/downloads";
import { useTimedMessage } from "./useTimedMessage";

export interface DownloadLine {
  kind: "saved" | "failed";
  text: string;
}

export const SAVED_LINE_MS = 12_000;
export const FAILED_LINE_MS = 20_000;

export function downloadOutcomeText(outcome: DownloadOutcome): string {
  if (outcome.saved) return `Saved ${outcome.fileName} to ${outcome.folder}.`;
  const name = outcome.requestedName.trim() === "" ? "The file" : outcome.requestedName;
  return `${name} was not saved. ${outcome.reason}`;
}

function reasonOf(error: unknown): string {
  const text = error instanceof Error ? error.message : typeof error === "string" ? error : "";
  return text.trim() === "" ? "An unexpected error occurred." : text;
}

export function notMadeText(fileName: string, error: unknown): string {
  return `Could not create ${fileName}: ${reasonOf(error)}`;
}

export interface DownloadOutcomeState {
  line: DownloadLine | null;
  /** Call just before handing `fileName` to the download, so its outcome is shown here. */
  expect: (fileName: string) => void;
  /** The file could not be made, so nothing was handed to the download. */
  fail: (fileName: string, error: unknown) => void;
}

export function useDownloadOutcome(): DownloadOutcomeState {
  const [line, show] = useTimedMessage<DownloadLine | null>(null);
  // Names handed over and not yet reported, oldest first: outcomes of other
  // screens' downloads are not this screen's to show.
  const awaited = useRef<string[]>([]);

  useEffect(
    () =>
      listenForDownloadOutcomes((outcome) => {
        const names = awaited.current;
        if (names.length === 0) return;
        const index = names.indexOf(outcome.requestedName);
        // The web view may tidy a name it is given; then it is the oldest one awaited.
        names.splice(index >= 0 ? index : 0, 1);
        show(
          { kind: outcome.saved ? "saved" : "failed", text: downloadOutcomeText(outcome) },
          outcome.saved ? SAVED_LINE_MS : FAILED_LINE_MS,
        );
      }),
    [show],
  );

  const expect = useCallback((fileName: string) => {
    awaited.current.push(fileName);
  }, []);

  const fail = useCallback(
    (fileName: string, error: unknown) => {
      show({ kind: "failed", text: notMadeText(fileName, error) }, FAILED_LINE_MS);
    },
    [show],
  );

  return { line, expect, fail };
}
