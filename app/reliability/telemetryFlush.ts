// When the queue is flushed: at most once a day from the launch step, on
// request from the settings screen, and never while a back-off after failed
// flushes is running. The back-off doubles per consecutive failure from 30 s
// and stops growing after ten.
import { getAppPreference, setAppPreference } from "../data/appPreferences";
import { failureText } from "../data/results";
import { APP_VERSION } from "./appVersion";
import {
  ensureTelemetryConsentInitialized,
  recordTelemetryEvent,
  submitTelemetryPendingBatch,
  type TelemetryBatchResult,
  type TelemetryEvent,
} from "./telemetry";

export const TELEMETRY_LAST_FLUSH_KEY = "telemetry_last_flush_at";
export const TELEMETRY_FAIL_STREAK_KEY = "telemetry_fail_streak";
export const TELEMETRY_BACKOFF_UNTIL_KEY = "telemetry_backoff_until_ms";

export const BACKOFF_BASE_MS = 30_000;
export const FLUSH_INTERVAL_MS = 86_400_000;
export const BACKOFF_CAP_MS = FLUSH_INTERVAL_MS;
export const FAIL_STREAK_LIMIT = 10;

export async function isBackoffActive(now: number): Promise<boolean> {
  const until = Number(await getAppPreference(TELEMETRY_BACKOFF_UNTIL_KEY));
  return Number.isFinite(until) && until > 0 && now < until;
}

export async function clearBackoff(): Promise<void> {
  await setAppPreference(TELEMETRY_FAIL_STREAK_KEY, "0");
  await setAppPreference(TELEMETRY_BACKOFF_UNTIL_KEY, "0");
}

/** The wait after the n-th consecutive failure (n counted from 1, within the streak limit). */
export function backoffDelayMs(streak: number): number {
  return Math.min(BACKOFF_CAP_MS, BACKOFF_BASE_MS * 2 ** (streak - 1));
}

export async function recordFlushOutcome(ok: boolean, now: number): Promise<void> {
  if (ok) {
    await setAppPreference(TELEMETRY_FAIL_STREAK_KEY, "0");
    await setAppPreference(TELEMETRY_BACKOFF_UNTIL_KEY, "0");
    await setAppPreference(TELEMETRY_LAST_FLUSH_KEY, String(now));
    return;
  }
  const previous = Number((await getAppPreference(TELEMETRY_FAIL_STREAK_KEY)) ?? "0");
  const raised = Number.isFinite(previous) ? Math.trunc(previous) + 1 : 1;
  const streak = Math.min(FAIL_STREAK_LIMIT, Math.max(1, raised));
  await setAppPreference(TELEMETRY_FAIL_STREAK_KEY, String(streak));
  await setAppPreference(TELEMETRY_BACKOFF_UNTIL_KEY, String(now + backoffDelayMs(streak)));
}

/**
 * The flush the settings screen offers: it ignores any running back-off and
 * answers the batch's outcome. A batch that throws is a failed flush like any
 * other, so it also starts the back-off.
 */
export async function flushTelemetryNow(now: () => number = Date.now): Promise<TelemetryBatchResult> {
  await clearBackoff();
  let result: TelemetryBatchResult;
  try {
    result = await submitTelemetryPendingBatch();
  } catch (failure) {
    result = { ok: false, error: failureText(failure) };
  }
  await recordFlushOutcome(result.ok, now());
  return result;
}

export function appLaunchedEvent(
  platform: string = navigator.platform,
  userAgent: string = navigator.userAgent,
): TelemetryEvent {
  return {
    kind: "app_launched",
    version: APP_VERSION,
    os: `${platform} | ${userAgent.slice(0, 160)}`,
  };
}

export interface LaunchStepOptions {
  /** False once the component that started the step has gone. */
  isActive?: () => boolean;
  now?: () => number;
}

/**
 * Runs once per start of the interface: settles consent, records the launch,
 * and flushes when the last successful flush is a day old and no back-off runs.
 */
export async function runTelemetryLaunchStep(options: LaunchStepOptions = {}): Promise<void> {
  const isActive = options.isActive ?? (() => true);
  const now = options.now ?? Date.now;
  await ensureTelemetryConsentInitialized();
  if (!isActive()) return;
  // Not awaited: a failure to store surfaces as an unhandled rejection, which the error capture records.
  void recordTelemetryEvent(appLaunchedEvent());
  const time = now();
  if (await isBackoffActive(time)) return;
  const lastFlush = await getAppPreference(TELEMETRY_LAST_FLUSH_KEY);
  if (lastFlush !== null && lastFlush.trim() !== "") {
    const last = Number(lastFlush);
    if (Number.isFinite(last) && time - last < FLUSH_INTERVAL_MS) return;
  }
  const result = await submitTelemetryPendingBatch();
  await recordFlushOutcome(result.ok, now());
}
