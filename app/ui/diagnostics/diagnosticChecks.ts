// The installation's health checks and the one-click self-test. Everything
// they look at comes in through `DiagnosticProbes`, so the same rules run
// against the real core on the screen and against stand-ins in tests.

export type DiagnosticStatus = "pass" | "fail";

/** The checks in the order they run and are listed, with their labels. */
export const DIAGNOSTIC_CHECK_LABELS = {
  runtime: "Runtime",
  "db-ping": "Database connection",
  "cases-read": "Case read check",
  "drafts-read": "Draft read check",
  "audit-read": "Audit read check",
  templates: "Template assets",
  "db-size": "Database footprint (SQLite)",
  "local-storage": "Local settings storage",
} as const;

export type DiagnosticCheckKey = keyof typeof DIAGNOSTIC_CHECK_LABELS;

export interface DiagnosticCheck {
  key: DiagnosticCheckKey;
  label: string;
  status: DiagnosticStatus;
  detail: string;
}

/** What the checks need to know about a template: its type and its document shell. */
export interface TemplateShell {
  type: string;
  templateB64: string;
}

export interface DiagnosticProbes {
  /** The web view's platform and user-agent texts. */
  runtime(): { platform: string; userAgent: string };
  ping(): Promise<boolean>;
  listCaseSummaries(): Promise<readonly unknown[]>;
  listWorkspaceDrafts(): Promise<readonly unknown[]>;
  listAuditLog(options: { limit: number }): Promise<readonly unknown[]>;
  listCrashReports(options: { limit: number }): Promise<readonly unknown[]>;
  templates(): readonly TemplateShell[];
  /** Page count times page size; null when the engine does not say. */
  databaseFootprintBytes(): Promise<number | null>;
  /** Reaching the storage may itself fail, as when the web view forbids it. */
  localStorage(): Pick<Storage, "getItem" | "setItem" | "removeItem">;
  countPendingTelemetryEvents(): Promise<number>;
}

export const STORAGE_PROBE_KEY = "sv-diagnostics-write-test";
const STORAGE_PROBE_VALUE = "ok";
const USER_AGENT_SHOWN = 80;
const BYTES_PER_MIB = 1_048_576;

export const UNKNOWN_FAILURE = "Unknown error.";

/**
 * The text a failure carries. The core rejects with its own error text as a
 * plain string, the rest of the page with Error objects.
 */
export function failureMessage(failure: unknown, fallback: string = UNKNOWN_FAILURE): string {
  if (typeof failure === "string" && failure.trim() !== "") return failure;
  if (failure instanceof Error && failure.message.trim() !== "") return failure.message;
  return fallback;
}

/** "{platform} | {first 80 characters of the user agent}..." — the dots are there whatever the length. */
export function runtimeLine(platform: string, userAgent: string): string {
  return `${platform} | ${userAgent.slice(0, USER_AGENT_SHOWN)}...`;
}

/** Types of the templates whose document shell is blank, in catalogue order. */
export function missingTemplateTypes(templates: readonly TemplateShell[]): string[] {
  return templates.filter((template) => template.templateB64.trim() === "").map((template) => template.type);
}

/** Bytes as MiB with two decimals. */
export function formatMebibytes(bytes: number): string {
  return (bytes / BYTES_PER_MIB).toFixed(2);
}

function check(key: DiagnosticCheckKey, status: DiagnosticStatus, detail: string): DiagnosticCheck {
  return { key, label: DIAGNOSTIC_CHECK_LABELS[key], status, detail };
}

/** Runs one check; whatever it throws becomes its failure, so no check stops the next. */
async function guarded(
  key: DiagnosticCheckKey,
  run: () => Promise<DiagnosticCheck | null> | DiagnosticCheck | null,
): Promise<DiagnosticCheck | null> {
  try {
    return await run();
  } catch (failure) {
    return check(key, "fail", failureMessage(failure));
  }
}

function storageRoundTrip(storage: Pick<Storage, "getItem" | "setItem" | "removeItem">): void {
  storage.setItem(STORAGE_PROBE_KEY, STORAGE_PROBE_VALUE);
  const readBack = storage.getItem(STORAGE_PROBE_KEY);
  storage.removeItem(STORAGE_PROBE_KEY);
  // A storage that accepts writes and drops them would lose every setting.
  if (readBack !== STORAGE_PROBE_VALUE) throw new Error("localStorage did not keep a value written to it.");
}

/**
 * Every check, one after another in list order. The footprint check is left
 * out when the engine gives no size.
 */
export async function runDiagnosticChecks(probes: DiagnosticProbes): Promise<DiagnosticCheck[]> {
  const steps: [DiagnosticCheckKey, () => Promise<DiagnosticCheck | null> | DiagnosticCheck | null][] = [
    [
      "runtime",
      () => {
        const { platform, userAgent } = probes.runtime();
        return check("runtime", "pass", runtimeLine(platform, userAgent));
      },
    ],
    [
      "db-ping",
      async () =>
        (await probes.ping())
          ? check("db-ping", "pass", "SQLite is reachable through the desktop shell's SQL bridge.")
          : check("db-ping", "fail", "Could not reach SQLite runtime."),
    ],
    [
      "cases-read",
      async () =>
        check("cases-read", "pass", `Loaded ${(await probes.listCaseSummaries()).length} case summaries.`),
    ],
    [
      "drafts-read",
      async () =>
        check(
          "drafts-read",
          "pass",
          `Loaded ${(await probes.listWorkspaceDrafts()).length} workspace drafts.`,
        ),
    ],
    [
      "audit-read",
      async () =>
        check(
          "audit-read",
          "pass",
          `Audit query returned ${(await probes.listAuditLog({ limit: 1 })).length} row(s).`,
        ),
    ],
    [
      "templates",
      () => {
        const templates = probes.templates();
        const missing = missingTemplateTypes(templates);
        return missing.length === 0
          ? check("templates", "pass", `All ${templates.length} templates loaded.`)
          : check("templates", "fail", `Missing template data for: ${missing.join(", ")}`);
      },
    ],
    [
      "db-size",
      async () => {
        const bytes = await probes.databaseFootprintBytes();
        if (bytes === null) return null;
        return check("db-size", "pass", `Approx. ${formatMebibytes(bytes)} MiB (page_count × page_size).`);
      },
    ],
    [
      "local-storage",
      () => {
        storageRoundTrip(probes.localStorage());
        return check("local-storage", "pass", "Read/write localStorage is available.");
      },
    ],
  ];

  const checks: DiagnosticCheck[] = [];
  for (const [key, run] of steps) {
    const result = await guarded(key, run);
    if (result !== null) checks.push(result);
  }
  return checks;
}

/**
 * The self-test's lines. Any failing step rejects, and the caller then shows
 * nothing rather than half a result.
 */
export async function runSelfTest(probes: DiagnosticProbes): Promise<string> {
  const pinged = await probes.ping();
  const templates = probes.templates();
  const missing = missingTemplateTypes(templates);
  const caseCount = (await probes.listCaseSummaries()).length;
  const pending = await probes.countPendingTelemetryEvents();
  return [
    `SQLite ping: ${pinged ? "PASS" : "FAIL"}`,
    `Templates registered: ${templates.length}`,
    missing.length === 0 ? "Template assets: PASS" : `Template assets missing: ${missing.join(", ")}`,
    `Case read: ${caseCount} row(s) — PASS`,
    `Telemetry pending: ${pending} event(s)`,
  ].join("\n");
}
