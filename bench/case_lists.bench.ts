// Case lists at firm scale: listCaseSummaries and listWorkspaceDrafts through
// the SQL bridge (DataStore operation, JSON envelope to scrivane-ipc, native
// dispatcher and SQLite, rows back and mapped) against the same SQL on the raw
// SQLite C API (better-sqlite3, in this process, on the same database file).
// Measured at a tenth of the data and at full size, so a scan that grows
// faster than the rows shows as a ratio that climbs between the two.
//
//   SCRIVANE_IPC_BIN=build/bench/scrivane-ipc npx vite-node bench/case_lists.bench.ts
import { mkdtemp, rm } from "node:fs/promises";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import path from "node:path";
import type { ScrivaneBridge } from "../app/platform/bridge";
import { IpcClient } from "../tests/support/ipcClient";
import { median, medianTime } from "./support/figures";

interface RawStatement {
  all(): unknown[];
}
interface RawDatabase {
  prepare(sql: string): RawStatement;
  pragma(sql: string): unknown;
  close(): void;
}
type RawDatabaseConstructor = new (file: string, options?: { readonly?: boolean }) => RawDatabase;

const require = createRequire(import.meta.url);
const RawSqlite = require("better-sqlite3") as RawDatabaseConstructor;

const SIZES = [
  { cases: 1_000, documents: 5_000 },
  { cases: 10_000, documents: 50_000 },
] as const;
const ROUNDS = 15;

const timeAsync = (run: () => Promise<unknown>) => medianTime(run, ROUNDS);

function timeSync(run: () => unknown): number {
  run();
  const samples: number[] = [];
  for (let round = 0; round < ROUNDS; round++) {
    const start = performance.now();
    run();
    samples.push(performance.now() - start);
  }
  return median(samples);
}

async function main(): Promise<void> {
  const tempDir = await mkdtemp(path.join(tmpdir(), "scrivane-bench-cases-"));
  const configDir = path.join(tempDir, "config");
  const client = new IpcClient({ configDir });
  const global = globalThis as { window?: Window };
  global.window ??= globalThis as unknown as Window;
  const bridge: ScrivaneBridge = {
    desktop: true,
    invoke: (op, args) => client.invoke(op, { ...args }),
    listen: () => () => {},
  };
  window.__SCRIVANE__ = bridge;

  try {
    const { requireDatabase } = await import("../app/data/connection");
    const { listCaseSummaries, LIST_CASE_SUMMARIES_SQL } = await import("../app/data/cases");
    const { listWorkspaceDrafts, LIST_WORKSPACE_DRAFTS_SQL } = await import("../app/data/drafts");
    const db = await requireDatabase();
    const [{ version } = { version: "?" }] = await db.select<{ version: string }>(
      "SELECT sqlite_version() AS version",
    );

    let filledCases = 0;
    let filledDocuments = 0;
    for (const size of SIZES) {
      // Cases stamped a minute apart, drafts saved in another order, documents spread five per case.
      await db.execute(
        `WITH RECURSIVE n(i) AS (SELECT $1 + 1 UNION ALL SELECT i + 1 FROM n WHERE i < $2)
         INSERT INTO cases (id, county, petitioner_name, respondent_name, case_no, status, is_new_case,
                            created_at, updated_at, updated_by_name)
         SELECT 'bench-' || i, 'Maricopa', 'Petitioner ' || i, 'Respondent ' || i, 'FC2024-' || i,
                CASE WHEN i % 7 = 0 THEN 'archived' ELSE 'active' END, 0,
                strftime('%Y-%m-%dT%H:%M:%fZ', '2020-01-01', '+' || i || ' minutes'),
                strftime('%Y-%m-%dT%H:%M:%fZ', '2020-01-01', '+' || ((i * 7919) % $2) || ' minutes'),
                'Ana Reyes'
           FROM n`,
        [filledCases, size.cases],
      );
      await db.execute(
        `WITH RECURSIVE n(i) AS (SELECT $1 + 1 UNION ALL SELECT i + 1 FROM n WHERE i < $2)
         INSERT INTO drafts (id, case_id, template_type, form_data_json, label, saved_at)
         SELECT 'bench-' || i || ':workspace', 'bench-' || i, 'noa', '{"firmName":"Marsh & Vale"}', 'workspace',
                strftime('%Y-%m-%dT%H:%M:%fZ', '2020-01-01', '+' || ((i * 104729) % $2) || ' minutes')
           FROM n`,
        [filledCases, size.cases],
      );
      await db.execute(
        `WITH RECURSIVE n(i) AS (SELECT $1 + 1 UNION ALL SELECT i + 1 FROM n WHERE i < $2)
         INSERT INTO documents (id, case_id, template_type, file_name, generated_at)
         SELECT 'doc-' || i, 'bench-' || (((i - 1) * $3) / $2 + 1), 'noa', 'NOA_' || i || '.docx',
                strftime('%Y-%m-%dT%H:%M:%fZ', '2021-01-01', '+' || i || ' seconds')
           FROM n`,
        [filledDocuments, size.documents, size.cases],
      );
      filledCases = size.cases;
      filledDocuments = size.documents;

      const raw = new RawSqlite(path.join(configDir, "scrivane.db"), { readonly: true });
      try {
        console.log(`\n${size.cases} cases, ${size.documents} documents (bridge SQLite ${version})`);
        for (const [name, operation, sql] of [
          ["listCaseSummaries", listCaseSummaries, LIST_CASE_SUMMARIES_SQL],
          ["listWorkspaceDrafts", listWorkspaceDrafts, LIST_WORKSPACE_DRAFTS_SQL],
        ] as const) {
          const listed = await operation();
          const statement = raw.prepare(sql);
          const rawRows = statement.all().length;
          if (listed.length !== rawRows || rawRows !== size.cases) {
            throw new Error(
              `${name}: bridge listed ${listed.length}, raw ${rawRows}, expected ${size.cases}`,
            );
          }
          const bridgeMs = await timeAsync(operation);
          const selectMs = await timeAsync(() => db.select(sql));
          const rawMs = timeSync(() => statement.all());
          const plan = raw
            .prepare(`EXPLAIN QUERY PLAN ${sql}`)
            .all()
            .map((step) => String((step as { detail: unknown }).detail))
            .join("; ");
          console.log(
            `  ${name.padEnd(20)} bridge ${bridgeMs.toFixed(2).padStart(8)} ms   raw ${rawMs
              .toFixed(2)
              .padStart(7)} ms   ratio ${(bridgeMs / rawMs).toFixed(1).padStart(5)}x   raw per row ${(
              (rawMs * 1000) /
              rawRows
            ).toFixed(2)} µs`,
          );
          console.log(
            `  ${"".padEnd(20)} of which the bridge select alone ${selectMs.toFixed(2)} ms (ratio ${(selectMs / rawMs).toFixed(1)}x), row mapping ${(bridgeMs - selectMs).toFixed(2)} ms`,
          );
          console.log(`  ${"".padEnd(20)} plan: ${plan}`);
        }
      } finally {
        raw.close();
      }
    }
  } finally {
    delete window.__SCRIVANE__;
    await client.close();
    await rm(tempDir, { recursive: true, force: true });
  }
}

await main();
