// The three recorders every screen uses for usage events. A screen never waits
// on the queue and never learns of its failures: a lost usage event must not
// cost the person their click. A failure to store is still not hidden: it is
// left unhandled, so the global error capture keeps it as a crash report.
import { recordTelemetryEvent, type TelemetryEvent } from "../../reliability/telemetry";

const BYTES_PER_MIB = 1024 * 1024;

/**
 * Hands an event to the queue and returns at once. Deliberately no catch: a
 * store failure surfaces as an unhandled rejection, never to the caller.
 */
export function queueTelemetryEvent(event: TelemetryEvent): void {
  void Promise.resolve().then(() => recordTelemetryEvent(event));
}

export function actionEvent(action: string): TelemetryEvent {
  return { kind: "major_action_clicked", action };
}

export function errorCategoryEvent(category: string): TelemetryEvent {
  return { kind: "error_category", category };
}

/**
 * A timing from `startedAt` to `now` (both high-resolution milliseconds).
 * `usedHeapBytes` is left out of the event when the web view does not report it.
 */
export function timingEvent(
  operation: string,
  startedAt: number,
  now: number,
  usedHeapBytes?: number,
): TelemetryEvent {
  const elapsed = Math.round(now - startedAt);
  const duration_ms = Number.isFinite(elapsed) ? Math.max(0, elapsed) : 0;
  if (usedHeapBytes === undefined || !Number.isFinite(usedHeapBytes)) {
    return { kind: "performance_metric", operation, duration_ms };
  }
  const memory_mb = Math.round((usedHeapBytes / BYTES_PER_MIB) * 10) / 10;
  return { kind: "performance_metric", operation, duration_ms, memory_mb };
}

// Only Chromium-family engines expose the heap size, and only under this
// non-standard name.
function usedScriptHeapBytes(): number | undefined {
  if (typeof performance === "undefined") return undefined;
  const memory = (performance as Performance & { memory?: { usedJSHeapSize?: unknown } }).memory;
  const used = memory?.usedJSHeapSize;
  return typeof used === "number" ? used : undefined;
}

export function recordAction(action: string): void {
  queueTelemetryEvent(actionEvent(action));
}

/** `startedAt` is the `performance.now()` reading taken when the operation began. */
export function recordTiming(operation: string, startedAt: number): void {
  queueTelemetryEvent(timingEvent(operation, startedAt, performance.now(), usedScriptHeapBytes()));
}

export function recordErrorCategory(category: string): void {
  queueTelemetryEvent(errorCategoryEvent(category));
}
