// The plain-text report an administrator copies for support. Its layout is
// read by people and by support's tooling alike, so it is fixed line by line.
import type { DiagnosticCheck } from "./diagnosticChecks";
import type { QueryTiming } from "./queryTimings";

export const DIAGNOSTICS_REPORT_TITLE = "Scrivane Diagnostics Report";

export interface DiagnosticsReportInput {
  /** ISO 8601 time at which the text is assembled. */
  assembledAt: string;
  practiceLabel: string;
  /** Null while the checks are still running. */
  checks: readonly DiagnosticCheck[] | null;
  /** Null until all timings are in, or when one of them failed. */
  timings: readonly QueryTiming[] | null;
}

export function checkReportLine(check: DiagnosticCheck): string {
  return `- [${check.status.toUpperCase()}] ${check.label}: ${check.detail}`;
}

/** Lines joined by line feeds; the last line is empty, so the text ends with one. */
export function diagnosticsReportText({
  assembledAt,
  practiceLabel,
  checks,
  timings,
}: DiagnosticsReportInput): string {
  const lines = [
    DIAGNOSTICS_REPORT_TITLE,
    `Timestamp: ${assembledAt}`,
    `Practice profile: ${practiceLabel}`,
    "",
    ...(checks ?? []).map(checkReportLine),
    "",
  ];
  if (timings !== null && timings.length > 0) {
    lines.push(
      "SQLite query timings (round-trip, ms):",
      ...timings.map((timing) => `  ${timing.name}: ${timing.ms} ms`),
      "",
    );
  }
  return lines.join("\n");
}
