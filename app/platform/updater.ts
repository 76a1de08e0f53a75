// The desktop shell's updater: one signed release channel, fixed when the app
// is built. Nothing here runs on its own; every check and install starts from
// a person's click.
import { invoke, listen } from "./bridge";

/** How long a check may wait on the release host before it fails. */
export const UPDATE_CHECK_TIMEOUT_MS = 120_000;

/** The channel on which the core reports download progress. */
export const UPDATE_PROGRESS_CHANNEL = "updater:progress";

/**
 * Why this copy of the app cannot install any update, as the core's check
 * reports it: built without an update-signing key or with one that does not
 * parse, not run from a per-user installation, or unable to write where it is
 * installed. A code this version does not know is kept as it came.
 */
export type InstallBlocker =
  | "no_signing_key"
  | "unusable_signing_key"
  | "not_per_user_installation"
  | "installation_not_writable"
  | (string & {});

/** A newer version the release channel offers. */
export interface AvailableUpdate {
  /** The offered version; empty when the manifest names none. */
  version: string;
  /** The release notes as published; empty when there are none. */
  body: string;
  /** The publication date as the manifest gives it, or null. */
  date: string | null;
  /** The version running now; empty when the core does not say. */
  currentVersion: string;
  /** Null when this copy can install the update; otherwise why it cannot. */
  installBlocker: InstallBlocker | null;
}

/** What the core reports while an update downloads and installs. Byte counts are null when unknown. */
export type UpdateProgress =
  | { event: "Started"; contentLength: number | null }
  | { event: "Progress"; chunkLength: number | null; downloaded: number | null; contentLength: number | null }
  | { event: "Finished" };

export class MalformedUpdateAnswerError extends Error {
  constructor() {
    super("The updater answered the check in a form this version of Scrivane does not understand.");
    this.name = "MalformedUpdateAnswerError";
  }
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** A text member; absent or null reads as `fallback`, any other type makes the answer malformed. */
function textMember<Fallback extends string | null>(
  source: Record<string, unknown>,
  member: string,
  fallback: Fallback,
): string | Fallback | undefined {
  const value = source[member];
  if (value === undefined || value === null) return fallback;
  return typeof value === "string" ? value : undefined;
}

/**
 * The check's answer as the panel may rely on it: null for "current", an update,
 * or MalformedUpdateAnswerError for anything else. A manifest without notes or
 * a date is still an update; a member of the wrong type is not trusted at all.
 */
export function availableUpdateFrom(answer: unknown): AvailableUpdate | null {
  if (answer === null) return null;
  if (!isPlainObject(answer)) throw new MalformedUpdateAnswerError();
  const version = textMember(answer, "version", "");
  const body = textMember(answer, "body", "");
  const date = textMember(answer, "date", null);
  const currentVersion = textMember(answer, "currentVersion", "");
  // A core that does not report it predates the check telling the page.
  const installBlocker = textMember(answer, "installBlocker", null);
  if (
    version === undefined ||
    body === undefined ||
    date === undefined ||
    currentVersion === undefined ||
    installBlocker === undefined
  ) {
    throw new MalformedUpdateAnswerError();
  }
  return { version, body, date, currentVersion, installBlocker };
}

function byteCount(value: unknown): number | null {
  return typeof value === "number" && Number.isFinite(value) && value >= 0 ? value : null;
}

/** A pushed progress payload, or null when it is not one the panel knows. */
export function updateProgressFrom(payload: unknown): UpdateProgress | null {
  if (!isPlainObject(payload)) return null;
  switch (payload["event"]) {
    case "Started":
      return { event: "Started", contentLength: byteCount(payload["contentLength"]) };
    case "Progress":
      return {
        event: "Progress",
        chunkLength: byteCount(payload["chunkLength"]),
        downloaded: byteCount(payload["downloaded"]),
        contentLength: byteCount(payload["contentLength"]),
      };
    case "Finished":
      return { event: "Finished" };
    default:
      return null;
  }
}

/**
 * Asks the release channel whether a newer version exists. Answers null when
 * the running version is current. Rejects with the updater's own error text
 * (unreachable host, time-out, invalid manifest), or with
 * MalformedUpdateAnswerError when the answer has the wrong shape.
 */
export async function checkForUpdate(): Promise<AvailableUpdate | null> {
  const answer = await invoke<unknown>("updater:check", { timeoutMs: UPDATE_CHECK_TIMEOUT_MS });
  return availableUpdateFrom(answer);
}

/**
 * Downloads the update the last check found, verifies its signature against
 * the key built into the app and installs it over the running one. Progress
 * reaches `onProgress` only while this call runs; the subscription ends with
 * it, whether it succeeds or fails. Rejects with the updater's error text.
 */
export async function downloadAndInstallUpdate(
  onProgress: (progress: UpdateProgress) => void,
): Promise<void> {
  const stopListening = listen(UPDATE_PROGRESS_CHANNEL, (payload) => {
    const progress = updateProgressFrom(payload);
    if (progress !== null) onProgress(progress);
  });
  try {
    await invoke<null>("updater:download_and_install", {});
  } finally {
    stopListening();
  }
}
