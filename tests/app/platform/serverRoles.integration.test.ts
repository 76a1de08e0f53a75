// The firm's two roles on the PostgreSQL server. The desks' role, whose
// password sits on every desk, reads and writes the firm's rows and nothing
// more: with that password in psql, past the core and its guard, an audit
// entry still cannot be changed or removed. A core does not start as the
// owner, nor on a schema not prepared for this version; the administrator's
// step prepares it, only with the owner's password, and may run again.
import { execFile } from "node:child_process";
import { readdirSync } from "node:fs";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { afterEach, describe, expect, it } from "vitest";
import { IpcClient, REPO_ROOT } from "../../support/ipcClient";
import {
  freshServerDatabase,
  freshServerSchema,
  inSchema,
  onTestServer,
  onTestServerAsOwner,
  psqlArguments,
  runPrepareServer,
  TEST_ENGINE,
  testServerAddress,
  testServerDeskRole,
  testServerOwner,
  testServerOwnerUrl,
  testServerUrl,
} from "../support/nativeBridge";

const DB = "sqlite:scrivane.db";
const AUDIT_ENTRY =
  "INSERT INTO audit_log (timestamp, person_name, action) VALUES ('2026-12-16T08:00:00.000Z', 'Ana Ruiz', 'login')";
const runFile = promisify(execFile);

/** The newest version of the server's schema this build brings: a shared text or the server's own. */
const NEWEST_VERSION = Math.max(
  ...[path.join(REPO_ROOT, "migrations"), path.join(REPO_ROOT, "migrations", "postgres")].flatMap((folder) =>
    readdirSync(folder).map((name) => Number(/^(\d+)_.*\.sql$/.exec(name)?.[1] ?? 0)),
  ),
);

/** How a core names the test server when it signs in as `user`. */
function serverDescription(user: string): string {
  const { host, port } = testServerAddress("scrivane");
  return `the database "scrivane" on ${host}:${port} as ${user}`;
}

/** `sql` in `schema` as the desks' role through psql: its exit status and what it wrote. */
async function asDesk(
  schema: string,
  sql: string,
): Promise<{ status: number; stdout: string; stderr: string }> {
  return runFile("psql", psqlArguments(testServerUrl(), `SET search_path TO ${schema}; ${sql}`)).then(
    ({ stdout, stderr }) => ({ status: 0, stdout, stderr }),
    (error: { code?: unknown; stdout?: string; stderr?: string }) => ({
      status: typeof error.code === "number" ? error.code : -1,
      stdout: error.stdout ?? "",
      stderr: error.stderr ?? "",
    }),
  );
}

describe.runIf(TEST_ENGINE === "postgresql")("the firm's roles on the server", () => {
  const cleanups: (() => Promise<unknown>)[] = [];
  afterEach(async () => {
    for (const cleanup of cleanups.reverse()) await cleanup();
    cleanups.length = 0;
  });

  async function fresh(prepared: boolean) {
    const server = prepared ? await freshServerDatabase() : await freshServerSchema();
    cleanups.push(() => server.drop());
    return server;
  }

  /** A core on `url`; the test closes it, or the cleanup does. */
  async function desk(url: string, args: readonly string[] = []): Promise<IpcClient> {
    const folder = await mkdtemp(path.join(tmpdir(), "scrivane-roles-"));
    const client = new IpcClient({
      configDir: path.join(folder, "config"),
      args,
      env: { SCRIVANE_DATABASE_URL: url },
    });
    cleanups.push(async () => {
      await client.close();
      await rm(folder, { recursive: true, force: true });
    });
    return client;
  }

  /** The core's exit status when it stops at its start, and what it wrote to standard error. */
  async function stoppedAtStart(url: string): Promise<{ status: number | null; stderr: string }> {
    const client = await desk(url);
    const status = await client.close();
    return { status, stderr: client.stderr };
  }

  it("keeps the desks' own password in psql from changing or removing an audit entry", async () => {
    const { schema } = await fresh(true);
    expect(
      await asDesk(
        schema,
        `INSERT INTO cases (id, created_at, updated_at) VALUES ('c1', 't', 't'); ${AUDIT_ENTRY}`,
      ),
    ).toMatchObject({ status: 0 });
    /** The audit log and what guards it, read by the owner, who sees all of it. */
    const auditState = () =>
      onTestServerAsOwner(
        `SET search_path TO ${schema};
         SELECT json_build_object(
           'entries', (SELECT json_agg(a ORDER BY id) FROM audit_log a),
           'counter', (SELECT last_value FROM audit_log_id_seq),
           'owner', (SELECT pg_get_userbyid(relowner) FROM pg_class WHERE oid = 'audit_log'::regclass),
           'rights', (SELECT relacl::text FROM pg_class WHERE oid = 'audit_log'::regclass),
           'triggers', (SELECT json_agg(json_build_object('name', tgname, 'enabled', tgenabled) ORDER BY tgname)
                          FROM pg_trigger WHERE tgrelid = 'audit_log'::regclass AND NOT tgisinternal),
           'guard', (SELECT md5(prosrc) FROM pg_proc
                       WHERE proname = 'audit_log_append_only' AND pronamespace = '${schema}'::regnamespace),
           'tables', (SELECT json_agg(tablename ORDER BY tablename) FROM pg_tables WHERE schemaname = '${schema}'))`,
      );
    const before = await auditState();
    expect(JSON.parse(before)).toMatchObject({ entries: [{ id: 1, action: "login" }] });

    const { ownerUser } = testServerOwner();
    const refused: [statement: string, error: RegExp][] = [
      ["UPDATE audit_log SET action = 'x'", /permission denied for table audit_log/],
      ["DELETE FROM audit_log", /permission denied for table audit_log/],
      ["TRUNCATE audit_log", /permission denied for table audit_log/],
      ["ALTER TABLE audit_log DISABLE TRIGGER ALL", /must be owner of table audit_log/],
      ["DROP TABLE audit_log", /must be owner of table audit_log/],
      ["DROP TRIGGER audit_log_append_only ON audit_log", /must be owner of relation audit_log/],
      [
        "CREATE OR REPLACE FUNCTION audit_log_append_only() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RETURN NEW; END'",
        new RegExp(`permission denied for schema ${schema}`),
      ],
      ["SELECT setval('audit_log_id_seq', 1)", /permission denied for sequence audit_log_id_seq/],
      ["DELETE FROM case_list_search", /permission denied for table case_list_search/],
      ["CREATE TABLE planted (x int)", new RegExp(`permission denied for schema ${schema}`)],
      [
        "CREATE TEMP TABLE planted (x int)",
        /permission denied to create temporary tables in database "scrivane"/,
      ],
      // Ways to act as someone the triggers or the rights do not hold.
      [`SET ROLE ${ownerUser}`, new RegExp(`permission denied to set role "${ownerUser}"`)],
      [
        "SET session_replication_role = replica",
        /permission denied to set parameter "session_replication_role"/,
      ],
    ];
    for (const [statement, error] of refused) {
      const outcome = await asDesk(schema, statement);
      expect(outcome.status, statement).not.toBe(0);
      expect(outcome.stderr, statement).toMatch(error);
    }
    // The server takes a grant of rights the role may not pass on as a grant
    // of nothing: it only warns.
    const granted = await asDesk(schema, "GRANT ALL ON audit_log TO PUBLIC");
    expect(granted.stderr).toMatch(/WARNING: {2}no privileges were granted for "audit_log"/);
    expect(await auditState()).toBe(before);

    // What a desk does, it still may: add entries and read them, change a case.
    const added = await asDesk(schema, `${AUDIT_ENTRY} RETURNING id`);
    expect(added).toMatchObject({ status: 0, stdout: "2\n" });
    expect(await asDesk(schema, "SELECT id, action FROM audit_log ORDER BY id")).toMatchObject({
      status: 0,
      stdout: "1|login\n2|login\n",
    });
    expect(
      await asDesk(schema, "UPDATE cases SET case_no = 'FC-1' WHERE id = 'c1' RETURNING case_no"),
    ).toMatchObject({ status: 0, stdout: "FC-1\n" });
    // The case list's index follows, written by the schema's trigger as its owner.
    expect(await asDesk(schema, "SELECT text FROM case_list_search")).toMatchObject({
      status: 0,
      stdout: "case fc-1\n",
    });
  });

  it("does not start a core that signs in as the role that owns the firm's tables", async () => {
    const { schema } = await fresh(true);
    const asOwner = inSchema(testServerOwnerUrl(), schema);
    const refusal =
      `The firm's database server cannot be used (${serverDescription(testServerOwner().ownerUser)}): ` +
      "it signs in as the role that owns the firm's tables. The desks sign in as a role of their own, which can " +
      "change the firm's rows but not its tables or its audit log.";

    const started = await stoppedAtStart(asOwner);
    expect(started.status).toBe(1);
    expect(started.stderr).toContain(`scrivane-ipc: ${refusal}`);

    // Asked by the page, it answers the same and serves nothing.
    const asked = await desk(asOwner, ["--no-preload"]);
    await expect(asked.invoke("sql:load", { db: DB })).rejects.toBe(refusal);
    await expect(
      asked.invoke("sql:select", { db: DB, query: "SELECT count(*) AS n FROM audit_log" }),
    ).rejects.toBe(`Database ${DB} is not loaded.`);
    expect(await asked.close()).toBe(0);
  });

  it("does not start on a schema not prepared for this version, and starts once it is", async () => {
    const { url, schema } = await fresh(false);
    const started = await stoppedAtStart(url);
    expect(started.status).toBe(1);
    expect(started.stderr).toContain(
      `scrivane-ipc: The firm's database server cannot be used (${serverDescription(testServerDeskRole())}): ` +
        `the firm's database there is not ready for this version of Scrivane (it needs version ${NEWEST_VERSION}; ` +
        "the server has none). An administrator prepares it once for this version: in Scrivane, Settings, Firm " +
        'database, "Prepare the server for this version", or on the command line: scrivane --prepare-server.',
    );
    expect(
      (await onTestServerAsOwner(`SELECT count(*) FROM pg_tables WHERE schemaname = '${schema}'`)).trim(),
    ).toBe("0");

    const { ownerUser, ownerPassword } = testServerOwner();
    expect((await runPrepareServer(url, ownerUser, ownerPassword)).status).toBe(0);
    const ready = await desk(url);
    await ready.invoke("sql:execute", { db: DB, query: AUDIT_ENTRY, values: [] });
    expect(
      await ready.invoke("sql:select", { db: DB, query: "SELECT id, action FROM audit_log ORDER BY id" }),
    ).toEqual([{ id: 1, action: "login" }]);
    expect(await ready.close(), ready.stderr).toBe(0);
  });

  it("prepares the server only with the owner's password, and preparing again is harmless", async () => {
    const { url, schema } = await fresh(false);
    const { ownerUser, ownerPassword } = testServerOwner();
    const deskUser = testServerDeskRole();
    const tables = async () =>
      (await onTestServerAsOwner(`SELECT count(*) FROM pg_tables WHERE schemaname = '${schema}'`)).trim();

    const wrong: [user: string, password: string, message: RegExp][] = [
      [
        ownerUser,
        "not-the-owners-password",
        new RegExp(
          `^The server was not prepared: .*password authentication failed for user "${ownerUser}"$`,
          "m",
        ),
      ],
      // The desks' own password is not the owner's, however it is typed.
      [
        deskUser,
        testServerAddress("scrivane").password,
        new RegExp(
          `^The server was not prepared: The desks' role "${deskUser}" is the role that owns the firm's tables, ` +
            "or belongs to it\\. The desks need a role of their own\\.$",
          "m",
        ),
      ],
    ];
    for (const [user, password, message] of wrong) {
      const outcome = await runPrepareServer(url, user, password);
      expect(outcome.status, user).toBe(1);
      expect(outcome.stdout, user).toMatch(message);
      expect(`${outcome.stdout}${outcome.stderr}`, user).not.toContain(password);
      expect(await tables(), user).toBe("0");
    }

    const first = await runPrepareServer(url, ownerUser, ownerPassword);
    expect(first.status, first.stdout).toBe(0);
    expect(first.stdout).toContain(
      `\nThe server is ready for this version; the desks sign in as ${deskUser}.\n`,
    );
    const ledger = () =>
      onTestServerAsOwner(`SELECT version, applied_at FROM ${schema}._scrivane_migrations`);
    const recorded = await ledger();

    // Again, with a desk at work on it: nothing to apply, and the desk carries on.
    const working = await desk(url);
    await working.invoke("sql:execute", { db: DB, query: AUDIT_ENTRY, values: [] });
    const again = await runPrepareServer(url, ownerUser, ownerPassword);
    expect(again.status, again.stdout).toBe(0);
    expect(again.stdout).toContain(
      `\nThe server is ready for this version (it already was); the desks sign in as ${deskUser}.\n`,
    );
    expect(await ledger()).toBe(recorded);
    await working.invoke("sql:execute", { db: DB, query: AUDIT_ENTRY, values: [] });
    expect(
      await working.invoke("sql:select", { db: DB, query: "SELECT count(*) AS n FROM audit_log" }),
    ).toEqual([{ n: 2 }]);
    expect(await onTestServer(`SELECT count(*) FROM ${schema}.audit_log`)).toBe("2\n");
    expect(await working.close(), working.stderr).toBe(0);
  });
});
