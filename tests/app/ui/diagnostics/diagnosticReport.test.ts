// The support report's text, line for line, in every state the screen can
// copy it in: checks running or done, timings missing or in.
import { describe, expect, it } from "vitest";
import type { DiagnosticCheck } from "../../../../app/ui/diagnostics/diagnosticChecks";
import { diagnosticsReportText } from "../../../../app/ui/diagnostics/diagnosticReport";
import type { QueryTiming } from "../../../../app/ui/diagnostics/queryTimings";

const AT = "2026-05-04T16:05:09.123Z";

const CHECKS: DiagnosticCheck[] = [
  { key: "runtime", label: "Runtime", status: "pass", detail: "Linux x86_64 | Mozilla/5.0..." },
  { key: "db-ping", label: "Database connection", status: "fail", detail: "Could not reach SQLite runtime." },
  { key: "cases-read", label: "Case read check", status: "pass", detail: "Loaded 0 case summaries." },
];

const TIMINGS: QueryTiming[] = [
  { name: "listCaseSummaries()", ms: 3 },
  { name: "listAuditLog({ limit: 500 })", ms: 12 },
  { name: "listWorkspaceDrafts()", ms: 0 },
  { name: "listCrashReports({ limit: 50 })", ms: 4 },
];

const HEAD = `Scrivane Diagnostics Report\nTimestamp: ${AT}\nPractice profile: Contract Law\n`;
const CHECK_LINES =
  "- [PASS] Runtime: Linux x86_64 | Mozilla/5.0...\n" +
  "- [FAIL] Database connection: Could not reach SQLite runtime.\n" +
  "- [PASS] Case read check: Loaded 0 case summaries.\n";
const TIMING_BLOCK =
  "SQLite query timings (round-trip, ms):\n" +
  "  listCaseSummaries(): 3 ms\n" +
  "  listAuditLog({ limit: 500 }): 12 ms\n" +
  "  listWorkspaceDrafts(): 0 ms\n" +
  "  listCrashReports({ limit: 50 }): 4 ms\n";

describe("the diagnostics report", () => {
  it.each([
    {
      state: "checks still running, no timings yet",
      checks: null,
      timings: null,
      text: `${HEAD}\n`,
    },
    {
      state: "checks still running, timings done",
      checks: null,
      timings: TIMINGS,
      text: `${HEAD}\n\n${TIMING_BLOCK}`,
    },
    {
      state: "checks done, timings failed",
      checks: CHECKS,
      timings: null,
      text: `${HEAD}\n${CHECK_LINES}`,
    },
    {
      state: "checks and timings done",
      checks: CHECKS,
      timings: TIMINGS,
      text: `${HEAD}\n${CHECK_LINES}\n${TIMING_BLOCK}`,
    },
    {
      state: "checks done, an empty timing list",
      checks: CHECKS,
      timings: [],
      text: `${HEAD}\n${CHECK_LINES}`,
    },
  ])("with $state", ({ checks, timings, text }) => {
    const report = diagnosticsReportText({ assembledAt: AT, practiceLabel: "Contract Law", checks, timings });
    expect(report).toBe(text);
    expect(report.endsWith("\n")).toBe(true);
    expect(report).not.toContain("\r");
  });

  it("copied before the checks finish holds the title, time, practice profile and two empty lines only", () => {
    const report = diagnosticsReportText({
      assembledAt: AT,
      practiceLabel: "Family Law",
      checks: null,
      timings: null,
    });
    expect(report.split("\n")).toEqual([
      "Scrivane Diagnostics Report",
      `Timestamp: ${AT}`,
      "Practice profile: Family Law",
      "",
      "",
    ]);
  });
});
