// Turns the page's uncaught failures into crash reports, and takes in the
// reports the native core left behind. Neither may ever add a failure of its
// own: a report that cannot be stored is lost quietly rather than raising an
// error that would be captured again.
import { openDatabase } from "../data/connection";
import { recordCrashReport, type CrashRecord } from "../data/crashReports";
import { isDesktopRuntime } from "../platform/bridge";
import {
  acknowledgePendingNativeCrashFiles,
  drainPendingNativeCrashReports,
  type PendingNativeCrashRow,
} from "../platform/commands";
import { APP_VERSION } from "./appVersion";
import { BLANK_MESSAGE, crashFingerprint, scrubMessage, scrubStack, summarizeCodePath } from "./crashScrub";

export type PageErrorType = "js_unhandled_error" | "js_unhandled_rejection";

export interface PageFailure {
  errorType: PageErrorType;
  message: string;
  /** Empty when the failure carried no stack. */
  stack: string;
}

export interface CrashRecordContext {
  /** Epoch milliseconds of the failure. */
  now: number;
  /** A fraction in [0, 1), as from Math.random(). */
  randomFraction: number;
  osInfo: string;
}

export function currentOsInfo(): string {
  return `${navigator.platform} | ${navigator.userAgent}`;
}

// Up to six base-36 digits of the fraction; 0.5 gives just "i", 0 gives none.
function randomSuffix(fraction: number): string {
  const text = fraction.toString(36);
  return text.startsWith("0.") ? text.slice(2, 8) : "";
}

export function buildCrashRecord(failure: PageFailure, context: CrashRecordContext): CrashRecord {
  const scrubbedMessage = scrubMessage(failure.message);
  const scrubbedStackTrace = scrubStack(failure.stack);
  return {
    id: `cr-${context.now}-${randomSuffix(context.randomFraction)}`,
    occurredAt: new Date(context.now).toISOString(),
    appVersion: APP_VERSION,
    osInfo: context.osInfo,
    errorType: failure.errorType,
    scrubbedMessage,
    scrubbedStackTrace,
    codePath: summarizeCodePath(failure.stack),
    userActionAtCrash: null,
    fingerprint: crashFingerprint([failure.errorType, scrubbedMessage, scrubbedStackTrace]),
  };
}

// Errors thrown in another realm (a frame, the test environment's window) fail instanceof.
function isErrorObject(value: unknown): value is Error {
  return value instanceof Error || Object.prototype.toString.call(value) === "[object Error]";
}

function stackOf(error: Error): string {
  return typeof error.stack === "string" ? error.stack : "";
}

// String() throws for objects without a usable conversion (a null prototype, a throwing toString).
function textOf(value: unknown): string {
  try {
    return String(value);
  } catch {
    return "Unknown rejection";
  }
}

export function failureFromErrorEvent(event: ErrorEvent): PageFailure {
  const error: unknown = event.error;
  return {
    errorType: "js_unhandled_error",
    message: typeof event.message === "string" && event.message !== "" ? event.message : BLANK_MESSAGE,
    stack: isErrorObject(error) ? stackOf(error) : "",
  };
}

export function failureFromRejection(event: PromiseRejectionEvent): PageFailure {
  const reason: unknown = event.reason;
  if (isErrorObject(reason)) {
    return { errorType: "js_unhandled_rejection", message: textOf(reason.message), stack: stackOf(reason) };
  }
  return {
    errorType: "js_unhandled_rejection",
    message: reason === undefined || reason === null ? "Unknown rejection" : textOf(reason),
    stack: "",
  };
}

/**
 * Listens to `target`'s error and unhandled-rejection events and stores a
 * scrubbed report for each, without waiting. The returned function removes
 * both listeners; events after that are ignored.
 */
export function installGlobalErrorCapture(target: Window): () => void {
  let active = true;
  const capture = (failureOf: () => PageFailure) => {
    if (!active) return;
    try {
      const record = buildCrashRecord(failureOf(), {
        now: Date.now(),
        randomFraction: Math.random(),
        osInfo: currentOsInfo(),
      });
      recordCrashReport(record).catch(() => undefined);
    } catch {
      // Building a report must not become the next uncaught error.
    }
  };
  const onError = (event: ErrorEvent) => capture(() => failureFromErrorEvent(event));
  const onRejection = (event: PromiseRejectionEvent) => capture(() => failureFromRejection(event));
  target.addEventListener("error", onError);
  target.addEventListener("unhandledrejection", onRejection);
  return () => {
    active = false;
    target.removeEventListener("error", onError);
    target.removeEventListener("unhandledrejection", onRejection);
  };
}

/**
 * Stores the native core's pending crash records and then has the core delete
 * the files of exactly those that were stored, in order. A record that cannot
 * be stored (its id is already there, say) keeps its file for the next start.
 * Every failure ends the drain quietly; it never rejects.
 */
export async function drainNativeCrashReports(): Promise<void> {
  if (!isDesktopRuntime()) return;
  // Without a database the store would skip the write and answer success, and
  // the files would be deleted unstored. The connection, once settled, stays
  // as it is for the page, so checking it once covers every row.
  if ((await openDatabase()) === null) return;
  let rows: PendingNativeCrashRow[];
  try {
    rows = await drainPendingNativeCrashReports();
  } catch {
    return;
  }
  const stored: string[] = [];
  for (const { fileName, ...record } of rows) {
    try {
      await recordCrashReport(record);
      stored.push(fileName);
    } catch {
      // Left pending; the next start reports it again.
    }
  }
  if (stored.length === 0) return;
  try {
    await acknowledgePendingNativeCrashFiles(stored);
  } catch {
    // The files stay and are reported again; their ids are already stored, so
    // no report doubles, though the files then stay pending for good.
  }
}
