// The local usage-event queue. Events are small and categorical (versions,
// timings, action names) and are stored only while the installation's consent
// is on. Nothing is transferred anywhere: the flush reports success and the
// queued rows stay where they are.
import { getAppPreference, setAppPreference } from "../data/appPreferences";
import { openDatabase, withDatabaseOr } from "../data/connection";
import { numberOrZero, requiredText } from "../data/rows";
import { nowIso } from "../data/time";

export const TELEMETRY_CONSENT_KEY = "telemetry_consent_v1";
export const TELEMETRY_CONSENT_INITIALIZED_KEY = "telemetry_consent_initialized_v1";

/**
 * The accepted kinds and their members, in the order they are stored. A member
 * outside its kind's list is not stored, so no event can smuggle case data.
 */
export const TELEMETRY_EVENT_KINDS = {
  app_launched: ["version", "os"],
  document_generated: ["template_type", "template_version", "clause_count", "duration_ms", "success"],
  update_check: ["outcome", "version", "detail"],
  update_installed: ["version"],
  update_deferred: ["version"],
  template_selector_opened: [],
  audit_log_opened: [],
  major_action_clicked: ["action"],
  performance_metric: ["operation", "duration_ms", "memory_mb"],
  error_category: ["category"],
  admin_page_opened: ["page"],
  theme_changed: ["from", "to"],
} as const satisfies Record<string, readonly string[]>;

export type TelemetryKind = keyof typeof TELEMETRY_EVENT_KINDS;

export type AdminPage = "audit-log" | "overview" | "diagnostics" | "templates" | "profiles" | "settings";

export type TelemetryEvent =
  | { kind: "app_launched"; version: string; os: string }
  | {
      kind: "document_generated";
      template_type: string;
      template_version: string;
      clause_count: number;
      duration_ms: number;
      success: boolean;
    }
  | { kind: "update_check"; outcome: "current" }
  | { kind: "update_check"; outcome: "available"; version: string }
  | { kind: "update_check"; outcome: "error"; detail: string }
  | { kind: "update_installed"; version: string }
  | { kind: "update_deferred"; version: string }
  | { kind: "template_selector_opened" }
  | { kind: "audit_log_opened" }
  | { kind: "major_action_clicked"; action: string }
  | { kind: "performance_metric"; operation: string; duration_ms: number; memory_mb?: number }
  | { kind: "error_category"; category: string }
  | { kind: "admin_page_opened"; page: AdminPage }
  | { kind: "theme_changed"; from: string; to: string };

function isTelemetryKind(value: unknown): value is TelemetryKind {
  return typeof value === "string" && Object.hasOwn(TELEMETRY_EVENT_KINDS, value);
}

/**
 * The stored form of an event: its kind first, then the kind's members in
 * table order, absent ones left out. Null for anything that is not an event of
 * a known kind.
 */
export function telemetryPayload(event: unknown): Record<string, unknown> | null {
  if (typeof event !== "object" || event === null) return null;
  const source = event as Record<string, unknown>;
  const kind = source["kind"];
  if (!isTelemetryKind(kind)) return null;
  const payload: Record<string, unknown> = { kind };
  for (const member of TELEMETRY_EVENT_KINDS[kind]) {
    if (source[member] !== undefined) payload[member] = source[member];
  }
  return payload;
}

// ---------------------------------------------------------------------------
// Consent

export async function isTelemetryConsentEnabled(): Promise<boolean> {
  return (await getAppPreference(TELEMETRY_CONSENT_KEY)) === "true";
}

/** Gives consent its first value, off, once per installation. */
export async function ensureTelemetryConsentInitialized(): Promise<void> {
  if ((await getAppPreference(TELEMETRY_CONSENT_INITIALIZED_KEY)) === "true") return;
  await setAppPreference(TELEMETRY_CONSENT_KEY, "false");
  await setAppPreference(TELEMETRY_CONSENT_INITIALIZED_KEY, "true");
}

export async function setTelemetryConsentEnabled(enabled: boolean): Promise<void> {
  await setAppPreference(TELEMETRY_CONSENT_KEY, enabled ? "true" : "false");
  await setAppPreference(TELEMETRY_CONSENT_INITIALIZED_KEY, "true");
}

// ---------------------------------------------------------------------------
// The queue

/**
 * Queues an event when consent is on; otherwise discards it. Unknown kinds are
 * dropped silently. Callers do not wait on it.
 */
export async function recordTelemetryEvent(event: TelemetryEvent | unknown): Promise<void> {
  const payload = telemetryPayload(event);
  if (payload === null) return;
  const db = await openDatabase();
  if (db === null) return;
  await ensureTelemetryConsentInitialized();
  if (!(await isTelemetryConsentEnabled())) return;
  await db.execute(
    "INSERT INTO telemetry_events (event_type, occurred_at, payload_json, uploaded) VALUES ($1, $2, $3, 0)",
    [String(payload["kind"]), nowIso(), JSON.stringify(payload)],
  );
}

export function countPendingTelemetryEvents(): Promise<number> {
  return withDatabaseOr(0, async (db) => {
    const [row] = await db.select<{ n: unknown }>(
      "SELECT COUNT(*) AS n FROM telemetry_events WHERE uploaded = 0",
    );
    return numberOrZero(row?.n);
  });
}

export interface PendingTelemetryEvent {
  id: number;
  eventType: string;
  occurredAt: string;
  payloadJson: string;
}

export const TELEMETRY_LIST_DEFAULT_LIMIT = 100;
export const TELEMETRY_LIST_MAX_LIMIT = 200;

function clampLimit(limit: unknown): number {
  const value = Number(limit ?? TELEMETRY_LIST_DEFAULT_LIMIT);
  const finite = Number.isFinite(value) ? Math.trunc(value) : TELEMETRY_LIST_DEFAULT_LIMIT;
  return Math.min(TELEMETRY_LIST_MAX_LIMIT, Math.max(1, finite));
}

/** Queued events, oldest first. */
export function listTelemetryPending(options: { limit?: number } = {}): Promise<PendingTelemetryEvent[]> {
  const limit = clampLimit(options.limit);
  return withDatabaseOr([], async (db) => {
    const rows = await db.select<{
      id: unknown;
      event_type: unknown;
      occurred_at: unknown;
      payload_json: unknown;
    }>(
      `SELECT id, event_type, occurred_at, payload_json FROM telemetry_events
        WHERE uploaded = 0 ORDER BY occurred_at ASC, id ASC LIMIT $1`,
      [limit],
    );
    return rows.map((row) => ({
      id: numberOrZero(row.id),
      eventType: requiredText(row.event_type),
      occurredAt: requiredText(row.occurred_at),
      payloadJson: requiredText(row.payload_json),
    }));
  });
}

export interface TelemetryBatchResult {
  ok: boolean;
  /** How many events left the device, when the batch counts them. */
  sent?: number;
  /** Why the batch failed, in a sentence a person can read. */
  error?: string;
}

/** This build has no ingest endpoint: nothing is sent and no row is touched. */
export function submitTelemetryPendingBatch(): Promise<TelemetryBatchResult> {
  return Promise.resolve({ ok: true, sent: 0 });
}
