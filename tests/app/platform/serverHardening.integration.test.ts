// The page's hostile statements against the firm's database on the
// PostgreSQL server: each is refused with a readable error or stopped by the
// time limit, the core keeps answering, and the firm's schema, ledger and
// audit log are as they were. (The file engine's own list is in
// coreHardening.integration.test.ts.)
import { existsSync } from "node:fs";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { IpcClient } from "../../support/ipcClient";
import { freshServerDatabase, onTestServer, TEST_ENGINE } from "../support/nativeBridge";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";

const DB = "sqlite:scrivane.db";
const TIME_LIMIT_MS = 400;
const AUDIT_ENTRY =
  "INSERT INTO audit_log (timestamp, person_name, action) VALUES ('2026-12-16T08:00:00.000Z', 'Ana Ruiz', 'login')";

describe.runIf(TEST_ENGINE === "postgresql")("requests the core refuses on the server", () => {
  let root: string;
  let client: IpcClient;
  let server: Awaited<ReturnType<typeof freshServerDatabase>>;

  /** What the server holds of the firm, read beside the core as the firm's role. */
  const firmState = () =>
    onTestServer(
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
    // Time: stopped at the limit, as on the file.
    [
      "SELECT pg_catalog.count(*) FROM generate_series(1, 1000000000) AS n",
      "The statement took too long and was stopped.",
    ],
    [
      "WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r) SELECT count(*) AS n FROM r",
      "The statement took too long and was stopped.",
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
});
