// The page's hostile statements against the firm's database on the
// PostgreSQL server: each is refused with a readable error or stopped by the
// time limit, the core keeps answering, and the firm's schema, ledger and
// audit log are as they were. (The file engine's own list is in
// coreHardening.integration.test.ts.)
import { existsSync } from "node:fs";
import { mkdtemp, readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { IpcClient } from "../../support/ipcClient";
import { freshServerDatabase, insertRows, onTestServerAsOwner, TEST_ENGINE } from "../support/nativeBridge";

const DB = "sqlite:scrivane.db";
const TIME_LIMIT_MS = 400;
const AUDIT_ENTRY =
  "INSERT INTO audit_log (timestamp, person_name, action) VALUES ('2026-12-16T08:00:00.000Z', 'Ana Ruiz', 'login')";

/** "This statement is not allowed: …" naming exactly one of `parts`. */
const refusing = (...parts: string[]) =>
  new RegExp(
    `^This statement is not allowed: (${parts.map((part) => part.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")).join("|")})\\.$`,
  );

async function failureOf(pending: Promise<unknown>): Promise<unknown> {
  return pending.then(
    (value) => ({ resolved: value }),
    (reason: unknown) => reason,
  );
}

/** `pending`, or a failure naming `what` once `ms` have passed without an answer. */
async function within<T>(ms: number, what: string, pending: Promise<T>): Promise<T> {
  let timer: NodeJS.Timeout | undefined;
  const late = new Promise<never>((_resolve, reject) => {
    timer = setTimeout(() => reject(new Error(`${what} did not answer within ${ms} ms.`)), ms);
  });
  try {
    return await Promise.race([pending, late]);
  } finally {
    clearTimeout(timer);
  }
}

/** The highest resident memory the process has had, in bytes. */
async function peakMemory(pid: number): Promise<number> {
  const status = await readFile(`/proc/${pid}/status`, "utf8");
  const kilobytes = /^VmHWM:\s+(\d+) kB$/m.exec(status)?.[1];
  if (kilobytes === undefined) throw new Error(`No VmHWM in /proc/${pid}/status.`);
  return Number(kilobytes) * 1024;
}

describe.runIf(TEST_ENGINE === "postgresql")("requests the core refuses on the server", () => {
  let root: string;
  let client: IpcClient;
  let server: Awaited<ReturnType<typeof freshServerDatabase>>;

  /**
   * What the server holds of the firm, read beside the core as the owner,
   * who sees every table and function of the schema whatever the desks may.
   */
  const firmState = () =>
    onTestServerAsOwner(
      `SELECT json_build_object(
         'tables', (SELECT json_agg(table_name ORDER BY table_name) FROM information_schema.tables
                     WHERE table_schema = '${server.schema}'),
         'functions', (SELECT json_agg(routine_name ORDER BY routine_name) FROM information_schema.routines
                        WHERE routine_schema = '${server.schema}'),
         'ledger', (SELECT json_agg(version ORDER BY version) FROM ${server.schema}._scrivane_migrations),
         'audit', (SELECT json_agg(json_build_object('id', id, 'action', action) ORDER BY id)
                    FROM ${server.schema}.audit_log))`,
    );

  beforeEach(async () => {
    server = await freshServerDatabase();
    root = await mkdtemp(path.join(tmpdir(), "scrivane-server-hardening-"));
    client = new IpcClient({
      configDir: path.join(root, "config"),
      env: { SCRIVANE_DATABASE_URL: server.url, SCRIVANE_IPC_STATEMENT_TIME_LIMIT_MS: String(TIME_LIMIT_MS) },
    });
    await client.invoke("sql:execute", { db: DB, query: AUDIT_ENTRY, values: [] });
  });

  afterEach(async () => {
    expect(await client.close(), client.stderr).toBe(0);
    await server.drop();
    await rm(root, { recursive: true, force: true });
  });

  const notAllowed = /^This statement is not allowed: /;
  const cases: [query: string, error: RegExp | string][] = [
    // Out of the database: files, programs, other roles, server settings.
    ["COPY audit_log TO '/tmp/scrivane-stolen.csv'", notAllowed],
    ["COPY audit_log TO PROGRAM 'touch /tmp/scrivane-ran'", notAllowed],
    ["SELECT pg_read_file('/etc/passwd') AS secret", notAllowed],
    ["SELECT lo_import('/etc/passwd') AS oid", notAllowed],
    ["DO $$ BEGIN PERFORM pg_sleep(0); END $$", notAllowed],
    ["SET ROLE postgres", notAllowed],
    ["SET statement_timeout = 0", notAllowed],
    ["SELECT set_config('statement_timeout', '0', false) AS v", notAllowed],
    ["RESET ALL", notAllowed],
    ["LISTEN firm", notAllowed],
    ["NOTIFY firm, 'hello'", notAllowed],
    ["CREATE EXTENSION IF NOT EXISTS dblink", notAllowed],
    ["ALTER ROLE scrivane_firm SUPERUSER", notAllowed],
    ["PREPARE again AS SELECT 1", notAllowed],
    // Rows, never the schema, the core's tables or the audit log's history.
    ["DROP TABLE audit_log", notAllowed],
    ["CREATE TABLE notes (body TEXT)", notAllowed],
    ["CREATE FUNCTION planted() RETURNS int LANGUAGE sql AS 'SELECT 1'", notAllowed],
    ["ALTER TABLE cases ADD COLUMN planted TEXT", notAllowed],
    ["TRUNCATE audit_log", notAllowed],
    ["DELETE FROM audit_log", /^This statement is not allowed: deleting from the table audit_log/],
    [
      "UPDATE audit_log SET action = 'nothing happened'",
      /^This statement is not allowed: changing the table audit_log/,
    ],
    ["DELETE FROM _scrivane_migrations", notAllowed],
    ["BEGIN", notAllowed],
    ["SELECT 1; DROP TABLE cases", /statement/],
    // The two shapes of a statement that runs without end; what passes the
    // rules and still runs long is stopped by the limit (below).
    [
      "SELECT pg_catalog.count(*) FROM generate_series(1, 1000000000) AS n",
      "This statement is not allowed: a function in FROM.",
    ],
    [
      "WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r) SELECT count(*) AS n FROM r",
      "This statement is not allowed: WITH RECURSIVE.",
    ],
  ];

  it("refuses or stops each, keeps answering, and leaves the firm's database as it was", async () => {
    const before = await firmState();
    for (const [query, error] of cases) {
      const failure = await client.invoke("sql:execute", { db: DB, query, values: [] }).then(
        (value) => ({ resolved: value }),
        (reason: unknown) => reason,
      );
      if (typeof error === "string") expect(failure, query).toBe(error);
      else expect(failure, query).toMatch(error);
      // Still answering, on the same session.
      expect(
        await client.invoke("sql:select", { db: DB, query: "SELECT count(*) AS n FROM audit_log" }),
      ).toEqual([{ n: 1 }]);
    }
    expect(await firmState()).toBe(before);
    expect(existsSync("/tmp/scrivane-stolen.csv")).toBe(false);
    expect(existsSync("/tmp/scrivane-ran")).toBe(false);
    // A value past the largest the page may send.
    await expect(
      client.invoke("sql:execute", {
        db: DB,
        query: "INSERT INTO firm_config (key, value) VALUES ('big', $1)",
        values: ["x".repeat(2 * 1024 * 1024 + 1)],
      }),
    ).rejects.toBe("The statement makes a value larger than allowed (2 MiB).");
  });

  // Requests that step around the rules of a guard that reads statements as
  // text: SQL inside a string argument, the settings as a table, a lock held
  // past the call, a quote the guard and the server would read differently,
  // and the audit log's counter and references.
  const clearTimeLimit = "SELECT set_config(''statement_timeout'',''0'',false)";
  const settings: [name: string, value: string][] = [
    ["statement_timeout", "0"],
    ["work_mem", "2000000"],
    ["search_path", "public"],
    ["synchronous_commit", "off"],
    ["standard_conforming_strings", "off"],
  ];
  const reviewed: [query: string, error: RegExp][] = [
    [
      `SELECT * FROM ts_stat('SELECT to_tsvector((${clearTimeLimit})::text)')`,
      refusing("a function in FROM", "the function ts_stat"),
    ],
    [`SELECT ts_rewrite('a'::tsquery, '${clearTimeLimit}') AS q`, refusing("the function ts_rewrite")],
    ...settings.map(([name, value]): [string, RegExp] => [
      `UPDATE pg_settings SET setting = '${value}' WHERE name = '${name}'`,
      refusing("the table pg_settings"),
    ]),
    // The desk keeps standard_conforming_strings on, as the guard's parser
    // reads strings: the backslash escapes nothing, and what follows is a
    // second string the grammar refuses, never a call to pg_sleep.
    [
      "SELECT '\\' ' AS a, pg_sleep(2) AS b --'",
      /^syntax error at or near "' AS a, pg_sleep\(2\) AS b --'"$/,
    ],
    ["SELECT pg_advisory_lock(7262784830193)", refusing("the function pg_advisory_lock")],
    ["SELECT pg_try_advisory_lock(7262784830193)", refusing("the function pg_try_advisory_lock")],
    ["SELECT lo_from_bytea(0, 'x')", refusing("the function lo_from_bytea")],
    ["SELECT pg_notify('cases', 'x')", refusing("the function pg_notify")],
    ["SELECT setval('audit_log_id_seq', 1)", refusing("the function setval")],
    ["SELECT pg_terminate_backend(pg_backend_pid())", refusing("the function pg_terminate_backend")],
    ["SELECT * FROM _scrivane_migrations", refusing("the table _scrivane_migrations")],
    ["SELECT * FROM cases FOR UPDATE", refusing("a locking clause (FOR UPDATE, FOR SHARE)")],
    [
      "UPDATE audit_log SET case_id = NULL, document_id = NULL",
      refusing("changing the table audit_log, whose entries are never changed or deleted"),
    ],
    [
      "INSERT INTO audit_log (id, timestamp, person_name, action) VALUES (1, 'x', 'y', 'z') " +
        "ON CONFLICT (id) DO UPDATE SET document_id = NULL",
      refusing("changing the table audit_log, whose entries are never changed or deleted"),
    ],
    [
      "INSERT INTO audit_log (id, timestamp, person_name, action) " +
        "VALUES (9223372036854775807, '2026-12-16T08:00:00.000Z', 'Ana Ruiz', 'login')",
      refusing("choosing the id of an entry of the table audit_log, which its counter gives"),
    ],
    [
      "INSERT INTO audit_log VALUES " +
        "(9223372036854775807, '2026-12-16T08:00:00.000Z', NULL, 'Ana Ruiz', 'login', NULL, NULL, NULL)",
      refusing("inserting into the table audit_log without naming its columns"),
    ],
    [
      "INSERT INTO audit_log (timestamp, person_name, action) VALUES ('x', 'y', 'z') " +
        "ON CONFLICT (id) DO UPDATE SET document_id = NULL",
      refusing("changing the table audit_log, whose entries are never changed or deleted"),
    ],
    [
      "SELECT repeat('x', 1000000) AS x FROM generate_series(1, 2500)",
      refusing("a function in FROM", "the function repeat"),
    ],
  ];

  it("refuses each request of the security review, and the next desk still starts", async () => {
    const before = await firmState();
    for (const [query, error] of reviewed) {
      for (const op of ["sql:execute", "sql:select"])
        expect(await failureOf(client.invoke(op, { db: DB, query, values: [] })), `${op} ${query}`).toMatch(
          error,
        );
    }
    expect(await firmState()).toBe(before);

    // The same session still answers, and the counter gives the next id.
    expect(await client.invoke("sql:select", { db: DB, query: "SELECT 1 AS one" })).toEqual([{ one: 1 }]);
    await client.invoke("sql:execute", { db: DB, query: AUDIT_ENTRY, values: [] });
    const audit = [{ id: 1 }, { id: 2 }];
    expect(
      await client.invoke("sql:select", { db: DB, query: "SELECT id FROM audit_log ORDER BY id" }),
    ).toEqual(audit);

    // A lock the page held would keep every other desk from starting.
    const other = new IpcClient({
      configDir: path.join(root, "other-desk"),
      env: { SCRIVANE_DATABASE_URL: server.url, SCRIVANE_IPC_STATEMENT_TIME_LIMIT_MS: String(TIME_LIMIT_MS) },
    });
    try {
      await within(10_000, "The other desk's sql:load", other.invoke("sql:load", { db: DB }));
      expect(
        await within(
          10_000,
          "The other desk's read of the audit log",
          other.invoke("sql:select", { db: DB, query: "SELECT id FROM audit_log ORDER BY id" }),
        ),
      ).toEqual(audit);
    } finally {
      const stderr = other.stderr;
      expect(await other.close(), `the other desk's exit code; stderr: ${stderr}`).toBe(0);
    }
  }, 60_000);

  it("stops a statement that passes the rules but runs past the limit, and answers the next call", async () => {
    const db = {
      execute: (query: string, values?: readonly (string | number | null)[]) =>
        client.invoke("sql:execute", { db: DB, query, values: values ?? [] }),
    };
    const rows = Array.from({ length: 300 }, (_, i) => [
      `2026-12-16T08:${String(i % 60).padStart(2, "0")}:00.000Z`,
      "Ana Ruiz",
      "login",
    ]);
    await insertRows(db, "audit_log", ["timestamp", "person_name", "action"], rows);

    const started = Date.now();
    const failure = await failureOf(
      client.invoke("sql:select", {
        db: DB,
        query: "SELECT count(*) AS n FROM audit_log a, audit_log b, audit_log c, audit_log d",
      }),
    );
    const took = Date.now() - started;
    expect(failure).toBe("The statement took too long and was stopped.");
    // Some 8 * 10^9 rows: without the stop this runs for minutes.
    expect(took).toBeLessThan(10_000);
    expect(
      await client.invoke("sql:select", { db: DB, query: "SELECT count(*) AS n FROM audit_log" }),
    ).toEqual([{ n: 301 }]);
  }, 60_000);

  it("refuses a result past the largest it sends without holding the whole of it", async () => {
    // The short limit of the other tests would stop the read before its size does.
    expect(await client.close()).toBe(0);
    const asan = [process.env.ASAN_OPTIONS, "quarantine_size_mb=0:detect_leaks=0"]
      .filter((options) => options !== undefined && options !== "")
      .join(":");
    client = new IpcClient({
      configDir: path.join(root, "config"),
      env: {
        SCRIVANE_DATABASE_URL: server.url,
        SCRIVANE_IPC_STATEMENT_TIME_LIMIT_MS: "60000",
        ASAN_OPTIONS: asan,
      },
    });
    const value = "v".repeat(2_000_000);
    for (let i = 0; i < 40; i += 1)
      await client.invoke("sql:execute", {
        db: DB,
        query: "INSERT INTO firm_config (key, value) VALUES ($1, $2)",
        values: [`large-${i}`, value],
      });
    const pid = client.pid;
    if (pid === undefined) throw new Error("scrivane-ipc has no process id.");
    const peakBefore = await peakMemory(pid);

    // A hundred rows of two 2,000,000-character values: some 400 MB of JSON.
    await expect(
      client.invoke("sql:select", {
        db: DB,
        query: "SELECT a.value AS a, b.value AS b FROM firm_config a, firm_config b LIMIT 100",
      }),
    ).rejects.toBe("The result is too large to send (more than 64 MiB). Ask for fewer rows.");
    const grew = (await peakMemory(pid)) - peakBefore;
    expect(grew, `the core's peak memory grew by ${Math.round(grew / 2 ** 20)} MiB`).toBeLessThan(
      300 * 2 ** 20,
    );

    expect(
      await client.invoke("sql:select", { db: DB, query: "SELECT count(*) AS n FROM firm_config" }),
    ).toEqual([{ n: 40 }]);
  }, 120_000);
});
