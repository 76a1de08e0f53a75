// The diagnostics' view of this installation: the stores behind the real
// core, the built-in template catalogue, and the web view itself.
import { DataStore } from "../../data/dataStore";
import { listTemplates } from "../../docgen/catalogue";
import { countPendingTelemetryEvents } from "../../reliability/telemetry";
import type { DiagnosticProbes } from "./diagnosticChecks";

export function installationProbes(): DiagnosticProbes {
  return {
    runtime: () => ({ platform: navigator.platform, userAgent: navigator.userAgent }),
    ping: () => DataStore.ping(),
    listCaseSummaries: () => DataStore.listCaseSummaries(),
    listWorkspaceDrafts: () => DataStore.listWorkspaceDrafts(),
    listAuditLog: (options) => DataStore.listAuditLog(options),
    listCrashReports: (options) => DataStore.listCrashReports(options),
    templates: () => listTemplates(),
    databaseFootprintBytes: () => DataStore.getDatabaseFootprintBytes(),
    localStorage: () => window.localStorage,
    countPendingTelemetryEvents: () => countPendingTelemetryEvents(),
  };
}
