// Named commands of the native core's command registry.
import { invoke } from "./bridge";

/**
 * Copies the live database file `src` to `dest`, replacing any file there.
 * `dest` must be a path the save dialog answered in this run. Rejects with the
 * core's text: "Source not found: {src}", "Only Scrivane database exports are
 * allowed." (also for any file but the live database), a refusal of a target
 * the dialog did not answer, a failed copy's reason (the database busy in
 * another program, or the operating system's text).
 */
export function copyDatabaseFile(src: string, dest: string): Promise<void> {
  return invoke<null>("copy_database_file", { src, dest }).then(() => undefined);
}

/**
 * A crash record as both tiers write it. The native core leaves these in
 * pending files; the application tier stores them in crash_reports.
 */
export interface CrashRecordFields {
  id: string;
  occurredAt: string;
  appVersion: string;
  osInfo: string;
  errorType: string;
  scrubbedMessage: string;
  scrubbedStackTrace: string;
  codePath: string;
  /** Always null in this system; kept for the shape of the record. */
  userActionAtCrash: string | null;
  fingerprint: string;
}

/** A native crash record waiting in the pending directory, with the name of its file there. */
export interface PendingNativeCrashRow extends CrashRecordFields {
  fileName: string;
}

const PENDING_ROW_TEXT_MEMBERS = [
  "fileName",
  "id",
  "occurredAt",
  "appVersion",
  "osInfo",
  "errorType",
  "scrubbedMessage",
  "scrubbedStackTrace",
  "codePath",
  "fingerprint",
] as const satisfies readonly (keyof PendingNativeCrashRow)[];

// The rows end up in the database, so a row of the wrong shape is left out
// rather than stored half-empty; its file stays pending because it is never
// acknowledged.
function pendingRow(value: unknown): PendingNativeCrashRow | null {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return null;
  const source = value as Record<string, unknown>;
  if (!PENDING_ROW_TEXT_MEMBERS.every((member) => typeof source[member] === "string")) return null;
  const action = source["userActionAtCrash"] ?? null;
  if (action !== null && typeof action !== "string") return null;
  const text = (member: (typeof PENDING_ROW_TEXT_MEMBERS)[number]) => source[member] as string;
  return {
    fileName: text("fileName"),
    id: text("id"),
    occurredAt: text("occurredAt"),
    appVersion: text("appVersion"),
    osInfo: text("osInfo"),
    errorType: text("errorType"),
    scrubbedMessage: text("scrubbedMessage"),
    scrubbedStackTrace: text("scrubbedStackTrace"),
    codePath: text("codePath"),
    userActionAtCrash: action,
    fingerprint: text("fingerprint"),
  };
}

/**
 * The native crash records waiting in the pending directory, in the order the
 * core lists them. Reading changes no file. Rejects with the core's text, or
 * when the reply is not a list.
 */
export async function drainPendingNativeCrashReports(): Promise<PendingNativeCrashRow[]> {
  const value = await invoke<unknown>("crash_drain_pending_rust_reports");
  if (!Array.isArray(value)) throw new Error("The native crash drain did not answer a list.");
  return value.map(pendingRow).filter((row): row is PendingNativeCrashRow => row !== null);
}

/**
 * Deletes the named pending files (names only; the core ignores any directory
 * part and anything that is not a pending file). Rejects with the core's text.
 */
export function acknowledgePendingNativeCrashFiles(fileNames: readonly string[]): Promise<void> {
  return invoke<null>("crash_ack_pending_rust_files", { fileNames: [...fileNames] }).then(() => undefined);
}
