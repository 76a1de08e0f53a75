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

// Outcomes of the last few seconds that no screen was waiting for: a screen
// that hands a file over and at once leaves for another (a new case's first
// document moves to the stored case) lets the next screen show it, whether
// the outcome came before that screen was shown or comes after.
const UNCLAIMED_MS = 10_000;
const unclaimed: { outcome: DownloadOutcome; at: number }[] = [];
let keepingUnclaimed = false;

function keepUnclaimedOutcomes(): void {
  if (keepingUnclaimed) return;
  keepingUnclaimed = true;
  listenForDownloadOutcomes((outcome) => {
    const now = Date.now();
    while (unclaimed.length > 0 && now - (unclaimed[0]?.at ?? now) > UNCLAIMED_MS) unclaimed.shift();
    unclaimed.push({ outcome, at: now });
  });
}

function claim(requestedName: string): DownloadOutcome | null {
  const now = Date.now();
  const index = unclaimed.findIndex(
    (entry) => entry.outcome.requestedName === requestedName && now - entry.at <= UNCLAIMED_MS,
  );
  if (index < 0) return null;
  const [entry] = unclaimed.splice(index, 1);
  return entry?.outcome ?? null;
}

function forget(outcome: DownloadOutcome): void {
  const index = unclaimed.findIndex((entry) => entry.outcome === outcome);
  if (index >= 0) unclaimed.splice(index, 1);
}

export interface DownloadOutcomeState {
  line: DownloadLine | null;
  /** Call just before handing `fileName` to the download, so its outcome is shown here. */
  expect: (fileName: string) => void;
  /**
   * A file the screen before this one handed to the download as it left:
   * its outcome is shown here, also when it came before this screen.
   */
  adopt: (fileName: string) => void;
  /** The file could not be made, so nothing was handed to the download. */
  fail: (fileName: string, error: unknown) => void;
  /** A file the core saved itself (a PDF it converted), or why it did not. */
  report: (outcome: DownloadOutcome) => void;
}

export function useDownloadOutcome(): DownloadOutcomeState {
  const [line, show] = useTimedMessage<DownloadLine | null>(null);
  // Names handed over and not yet reported, oldest first: outcomes of other
  // screens' downloads are not this screen's to show.
  const awaited = useRef<string[]>([]);

  const showOutcome = useCallback(
    (outcome: DownloadOutcome) =>
      show(
        { kind: outcome.saved ? "saved" : "failed", text: downloadOutcomeText(outcome) },
        outcome.saved ? SAVED_LINE_MS : FAILED_LINE_MS,
      ),
    [show],
  );

  useEffect(() => {
    keepUnclaimedOutcomes();
    return listenForDownloadOutcomes((outcome) => {
      const names = awaited.current;
      if (names.length === 0) return;
      const index = names.indexOf(outcome.requestedName);
      // The web view may tidy a name it is given; then it is the oldest one awaited.
      names.splice(index >= 0 ? index : 0, 1);
      forget(outcome);
      showOutcome(outcome);
    });
  }, [showOutcome]);

  const expect = useCallback((fileName: string) => {
    awaited.current.push(fileName);
  }, []);

  const adopt = useCallback(
    (fileName: string) => {
      const outcome = claim(fileName);
      if (outcome === null) awaited.current.push(fileName);
      else showOutcome(outcome);
    },
    [showOutcome],
  );

  const fail = useCallback(
    (fileName: string, error: unknown) => {
      show({ kind: "failed", text: notMadeText(fileName, error) }, FAILED_LINE_MS);
    },
    [show],
  );

  return { line, expect, adopt, fail, report: showOutcome };
}
