// The firm's database on a PostgreSQL server against the same on this
// computer's file, measured in the same run: listCaseSummaries at 10,000
// cases (DataStore through the bridge), the 100-row select and an empty round
// trip to the database (SELECT 1), each on SQLite, on the server over its Unix
// socket and over TCP on loopback.
//
//   SCRIVANE_IPC_BIN=build/bench/scrivane-ipc SCRIVANE_BENCH_POSTGRES_DIR=… npx vite-node bench/firm_server.bench.ts
//
// SCRIVANE_BENCH_POSTGRES_DIR is the folder scripts/pg-test-server started
// its server for (its URL is read from the "url" file there).
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { listCaseSummaries } from "../app/data/cases";
import { requireDatabase } from "../app/data/connection";
import type { ScrivaneBridge } from "../app/platform/bridge";
import { prepareServer } from "../tests/app/support/nativeBridge";
import { IpcClient } from "../tests/support/ipcClient";
import { medianTime } from "./support/figures";

const CASES = 10_000;
const ROUNDS = 25;
const HUNDRED_ROWS = "SELECT * FROM cases ORDER BY id LIMIT 100";

const timeAsync = (run: () => Promise<unknown>) => medianTime(run, ROUNDS);

interface Figures {
  listCaseSummaries: number;
  hundredRows: number;
  roundTrip: number;
}

/** One engine: a core of its own, filled with the same cases, timed. */
async function measure(env: Record<string, string>): Promise<Figures> {
  const tempDir = await mkdtemp(path.join(tmpdir(), "scrivane-bench-server-"));
  const client = new IpcClient({ configDir: path.join(tempDir, "config"), env });
  const global = globalThis as { window?: Window };
  global.window ??= globalThis as unknown as Window;
  const bridge: ScrivaneBridge = {
    desktop: true,
    invoke: (op, args) => client.invoke(op, { ...args }),
    listen: () => () => {},
  };
  window.__SCRIVANE__ = bridge;
  try {
    // The data layer keeps its connection to the firm's URL; each core
    // answers that URL from its own engine, so the modules serve every run.
    const db = await requireDatabase();
    // Cases stamped a minute apart in a scrambled order, inserted 500 to a statement.
    const start = Date.parse("2020-01-01T00:00:00.000Z");
    for (let first = 1; first <= CASES; first += 500) {
      const values: (string | number)[] = [];
      const tuples: string[] = [];
      for (let i = first; i < first + 500 && i <= CASES; i++) {
        const at = values.length;
        tuples.push(
          `($${at + 1}, 'Maricopa', $${at + 2}, $${at + 3}, $${at + 4}, 'active', 0, $${at + 5}, $${at + 6}, 'Ana Reyes')`,
        );
        values.push(
          `bench-${i}`,
          `Petitioner ${i}`,
          `Respondent ${i}`,
          `FC2024-${i}`,
          new Date(start + i * 60_000).toISOString(),
          new Date(start + ((i * 7919) % CASES) * 60_000).toISOString(),
        );
      }
      await db.execute(
        `INSERT INTO cases (id, county, petitioner_name, respondent_name, case_no, status, is_new_case,
                            created_at, updated_at, updated_by_name) VALUES ${tuples.join(", ")}`,
        values,
      );
    }
    const listed = await listCaseSummaries();
    if (listed.length !== CASES) throw new Error(`listed ${listed.length} cases, expected ${CASES}`);
    return {
      listCaseSummaries: await timeAsync(() => listCaseSummaries()),
      hundredRows: await timeAsync(() => db.select(HUNDRED_ROWS)),
      roundTrip: await timeAsync(() => db.select("SELECT 1 AS ok")),
    };
  } finally {
    delete window.__SCRIVANE__;
    await client.close();
    await rm(tempDir, { recursive: true, force: true });
  }
}

async function main(): Promise<void> {
  const folder = process.env.SCRIVANE_BENCH_POSTGRES_DIR ?? "";
  const socketUrl = readFileSync(path.join(folder, "url"), "utf8").trim();
  const port = readFileSync(path.join(folder, "port"), "utf8").trim();
  const [, credentials = ""] = /^postgresql:\/\/([^@]*)@/.exec(socketUrl) ?? [];
  const schema = (engine: string) => `options=-csearch_path%3Dbench_${engine}`;
  // Schemas are the owner's to make and prepare; the desks (the cores
  // measured) sign in as the desks' role.
  const ownerUrl = readFileSync(path.join(folder, "owner-url"), "utf8").trim();
  process.env.SCRIVANE_TEST_POSTGRES_OWNER_URL = ownerUrl;
  const psql = (sql: string) =>
    execFileSync("psql", [
      ownerUrl,
      "-X",
      "-q",
      "-v",
      "ON_ERROR_STOP=1",
      "-c",
      `SET client_min_messages = warning; ${sql}`,
    ]);
  psql("DROP SCHEMA IF EXISTS bench_socket CASCADE; DROP SCHEMA IF EXISTS bench_tcp CASCADE");
  psql("CREATE SCHEMA bench_socket; CREATE SCHEMA bench_tcp");
  await prepareServer(`${socketUrl}&${schema("socket")}`);
  await prepareServer(`${socketUrl}&${schema("tcp")}`);
  const engines: [string, Record<string, string>][] = [
    ["SQLite file", {}],
    ["PostgreSQL, Unix socket", { SCRIVANE_DATABASE_URL: `${socketUrl}&${schema("socket")}` }],
    [
      "PostgreSQL, TCP loopback",
      {
        SCRIVANE_DATABASE_URL: `postgresql://${credentials}@127.0.0.1:${port}/scrivane?sslmode=disable&${schema("tcp")}`,
      },
    ],
  ];
  const figures: [string, Figures][] = [];
  for (const [name, env] of engines) figures.push([name, await measure(env)]);

  const [, reference] = figures[0] ?? ["", { listCaseSummaries: NaN, hundredRows: NaN, roundTrip: NaN }];
  const rows: [keyof Figures, string][] = [
    ["listCaseSummaries", `listCaseSummaries, ${CASES.toLocaleString("en-US")} cases`],
    ["hundredRows", "100-row sql:select"],
    ["roundTrip", "empty round trip to the database (SELECT 1)"],
  ];
  for (const [key, label] of rows) {
    console.log(`\n${label}`);
    for (const [name, measured] of figures)
      console.log(
        `  ${name.padEnd(26)} ${measured[key].toFixed(3).padStart(9)} ms   ${(measured[key] / reference[key]).toFixed(2)}x the file`,
      );
  }
  psql("DROP SCHEMA bench_socket CASCADE; DROP SCHEMA bench_tcp CASCADE");
}

await main();
