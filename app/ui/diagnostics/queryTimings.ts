// Round-trip times of four everyday queries, from the interface through the
// SQL bridge and back. The names are shown and reported as written here.
import type { DiagnosticProbes } from "./diagnosticChecks";

export interface QueryTiming {
  name: string;
  /** Whole milliseconds. */
  ms: number;
}

type TimedQuery = readonly [name: string, run: (probes: DiagnosticProbes) => Promise<unknown>];

export const TIMED_QUERIES: readonly TimedQuery[] = [
  ["listCaseSummaries()", (probes) => probes.listCaseSummaries()],
  ["listAuditLog({ limit: 500 })", (probes) => probes.listAuditLog({ limit: 500 })],
  ["listWorkspaceDrafts()", (probes) => probes.listWorkspaceDrafts()],
  ["listCrashReports({ limit: 50 })", (probes) => probes.listCrashReports({ limit: 50 })],
];

/**
 * Runs the queries one after another, each timed on its own. A failing query
 * rejects the whole measurement: a partial list would read as a complete one.
 */
export async function measureQueryTimings(
  probes: DiagnosticProbes,
  clock: () => number = () => performance.now(),
): Promise<QueryTiming[]> {
  const timings: QueryTiming[] = [];
  for (const [name, run] of TIMED_QUERIES) {
    const startedAt = clock();
    await run(probes);
    timings.push({ name, ms: Math.round(clock() - startedAt) });
  }
  return timings;
}
