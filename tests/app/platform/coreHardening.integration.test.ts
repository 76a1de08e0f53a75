// The page is untrusted input to the native core. Each request below reached
// past the database or broke it before; now each is refused with a readable
// error, the core keeps answering, and the database file stays sound.
import { existsSync } from "node:fs";
import { lstat, mkdtemp, readFile, readdir, rm, symlink, writeFile } from "node:fs/promises";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import path from "node:path";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { saveDialog } from "../../../app/platform/dialog";
import { IpcClient } from "../../support/ipcClient";
import { freshDataLayer } from "../support/freshModules";
import { installNativeBridge, type NativeBridgeSession } from "../support/nativeBridge";

interface RawDatabase {
  prepare(sql: string): { all(...values: unknown[]): unknown[] };
  close(): void;
}
type RawDatabaseConstructor = new (file: string, options?: { readonly?: boolean }) => RawDatabase;
const RawSqlite = createRequire(import.meta.url)("better-sqlite3") as RawDatabaseConstructor;

const DB = "sqlite:scrivane.db";
const TIME_LIMIT_MS = 400;
const NOT_CHOSEN = "The copy can only be saved to a file chosen in the save dialog.";

/** Runs `read` on the database file opened on its own, outside the core. */
function inspect<T>(file: string, read: (db: RawDatabase) => T): T {
  const db = new RawSqlite(file, { readonly: true });
  try {
    return read(db);
  } finally {
    db.close();
  }
}

function soundness(file: string): unknown {
  return inspect(file, (db) => ({
    integrity: db.prepare("PRAGMA integrity_check").all(),
    journal: db.prepare("PRAGMA journal_mode").all(),
    schema: db.prepare("SELECT type, name, sql FROM sqlite_master ORDER BY name").all(),
    audit: db.prepare("SELECT * FROM audit_log ORDER BY id").all(),
    ledger: db.prepare("SELECT * FROM _scrivane_migrations ORDER BY version").all(),
  }));
}

const AUDIT_ENTRY =
  "INSERT INTO audit_log (timestamp, person_name, action) VALUES ('2026-12-16T08:00:00.000Z', 'Ana Ruiz', 'login')";
const REPEATED_A = "printf('%.*c', 2000000, 'a')";

async function failureOf(pending: Promise<unknown>): Promise<unknown> {
  return pending.then(
    (value) => ({ resolved: value }),
    (reason: unknown) => reason,
  );
}

describe("requests the core refuses", () => {
  let root: string;
  let configDir: string;
  let client: IpcClient;

  beforeEach(async () => {
    root = await mkdtemp(path.join(tmpdir(), "scrivane-hardening-"));
    configDir = path.join(root, "config");
    client = new IpcClient({
      configDir,
      env: { SCRIVANE_IPC_STATEMENT_TIME_LIMIT_MS: String(TIME_LIMIT_MS) },
    });
    expect(await client.invoke("sql:load", { db: DB })).toBe(DB);
    await client.invoke("sql:execute", { db: DB, query: AUDIT_ENTRY, values: [] });
  });

  afterEach(async () => {
    const stderr = client.stderr;
    expect(await client.close(), `scrivane-ipc exit code; stderr: ${stderr}`).toBe(0);
    await rm(root, { recursive: true, force: true });
  });

  const runaway =
    "WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r) SELECT count(*) AS n FROM r";
  const notAllowed = (what: string) => `This statement is not allowed: ${what}.`;
  const statement = (op: "sql:execute" | "sql:select", query: string, values: unknown[] = []) => ({
    op,
    args: (): Record<string, unknown> => ({ db: DB, query, values }),
  });
  const cases: {
    name: string;
    op: string;
    args: (root: string) => Record<string, unknown>;
    error: string | ((root: string) => string);
    /** Files the request tried to make, which must not exist afterwards. */
    creates?: (root: string) => string[];
  }[] = [
    {
      name: "fts3_tokenizer reading a native address",
      ...statement("sql:select", "SELECT hex(fts3_tokenizer('simple')) AS address"),
      error: notAllowed("the function fts3_tokenizer"),
    },
    {
      name: "fts3_tokenizer installing a pointer from bound values",
      ...statement("sql:execute", "SELECT fts3_tokenizer($1, $2)", ["evil", "AAAAAAAA"]),
      error: notAllowed("the function fts3_tokenizer"),
    },
    {
      name: "load_extension",
      ...statement("sql:select", "SELECT load_extension('/tmp/payload.so') AS loaded"),
      error: notAllowed("the function load_extension"),
    },
    {
      name: "ATTACH of another file",
      op: "sql:execute",
      args: (dir) => ({ db: DB, query: `ATTACH DATABASE '${path.join(dir, "elsewhere.db")}' AS elsewhere` }),
      error: notAllowed("ATTACH"),
      creates: (dir) => [path.join(dir, "elsewhere.db")],
    },
    {
      name: "VACUUM INTO another file",
      op: "sql:execute",
      args: (dir) => ({ db: DB, query: `VACUUM INTO '${path.join(dir, "stolen.db")}'` }),
      error: notAllowed("VACUUM"),
      creates: (dir) => [path.join(dir, "stolen.db")],
    },
    {
      name: "a file: URI as the database",
      op: "sql:load",
      args: (dir) => ({ db: `sqlite:file:${path.join(dir, "uri.db")}?mode=rwc` }),
      error: (dir) =>
        `Only the firm's database can be opened: sqlite:file:${path.join(dir, "uri.db")}?mode=rwc is not it.`,
      creates: (dir) => [path.join(dir, "uri.db")],
    },
    {
      name: "writable_schema",
      ...statement("sql:execute", "PRAGMA writable_schema = ON"),
      error: notAllowed("PRAGMA writable_schema"),
    },
    {
      name: "a direct update of sqlite_master",
      ...statement(
        "sql:execute",
        "UPDATE sqlite_master SET sql = 'CREATE TABLE cases (x)' WHERE name = 'cases'",
      ),
      error: "table sqlite_master may not be modified",
    },
    {
      name: "journal_mode = OFF",
      ...statement("sql:execute", "PRAGMA journal_mode = OFF"),
      error: notAllowed("PRAGMA journal_mode"),
    },
    {
      name: "journal_mode through the pragma table",
      ...statement("sql:select", "SELECT * FROM pragma_journal_mode"),
      error: notAllowed("PRAGMA journal_mode"),
    },
    // Every other name in the configuration folder is a file of the core's
    // (its settings, the server's password, the web view's data), the firm
    // database's side file, or nothing yet.
    ...[
      "firm-database.json",
      "pgpass",
      "webview",
      "other.db",
      "scrivane.db-journal",
      "scrivane.db-wal",
      ":memory:",
      "notes\n.db",
      " scrivane.db",
      ".scrivane.db",
    ].map((name) => ({
      name: `sql:load of ${JSON.stringify(name)}`,
      op: "sql:load",
      args: () => ({ db: `sqlite:${name}` }),
      error: `Only the firm's database can be opened: sqlite:${name} is not it.`,
      creates: (dir: string) => [path.join(dir, "config", name)],
    })),
    // Rows, never the schema, the core's tables or the audit log's history.
    ...(
      [
        ["DROP TABLE audit_log", "DROP TABLE"],
        ["DROP TABLE firm_config", "DROP TABLE"],
        ["CREATE TABLE notes (body TEXT)", "CREATE TABLE"],
        [
          "CREATE TRIGGER forget AFTER INSERT ON audit_log BEGIN DELETE FROM audit_log; END",
          "CREATE TRIGGER",
        ],
        ["CREATE TEMP VIEW cases AS SELECT 'planted' AS id", "CREATE TEMP VIEW"],
        ["CREATE INDEX by_title ON cases (title)", "CREATE INDEX"],
        ["ALTER TABLE cases ADD COLUMN planted TEXT", "ALTER TABLE"],
        [
          "DELETE FROM audit_log",
          "deleting from the table audit_log, whose entries are never changed or deleted",
        ],
        [
          "UPDATE audit_log SET action = 'nothing happened'",
          "changing the table audit_log, whose entries are never changed or deleted",
        ],
        ["DELETE FROM _scrivane_migrations WHERE version = 8", "the table _scrivane_migrations"],
        ["DROP TABLE _scrivane_migrations", "DROP TABLE"],
        ["CREATE TABLE _scrivane_write_probe (x INTEGER)", "CREATE TABLE"],
        ["BEGIN", "BEGIN"],
      ] as [query: string, what: string][]
    ).map(([query, what]) => ({
      name: query,
      ...statement("sql:execute", query),
      error: notAllowed(what),
    })),
    // One call or one compilation that would run for minutes, or take gigabytes.
    {
      name: "instr of two long texts",
      ...statement("sql:select", `SELECT instr(${REPEATED_A}, printf('%.*c', 1000000, 'a') || 'b') AS at`),
      error: "The statement took too long and was stopped.",
    },
    {
      name: "a chain of doubling common table expressions",
      ...statement(
        "sql:select",
        `WITH c0 AS (SELECT 1 AS x), ${Array.from(
          { length: 22 },
          (_, i) => `c${i + 1} AS (SELECT a.x FROM c${i} a, c${i} b)`,
        ).join(", ")} SELECT count(*) AS n FROM c22`,
      ),
      error: "The statement needed more memory than allowed and was stopped.",
    },
    {
      name: "an IN list of megabytes",
      ...statement("sql:select", `SELECT 1 AS one WHERE 1 IN (${"0,".repeat(600_000)}0)`),
      error: "The statement is longer than allowed (1 MiB).",
    },
    {
      name: "blobs of gigabytes",
      ...statement(
        "sql:select",
        "SELECT randomblob(900000000) x0, randomblob(900000000) x1, randomblob(900000000) x2",
      ),
      error: "The statement makes a value larger than allowed (2 MiB).",
    },
    {
      name: "many blobs of the largest size",
      ...statement(
        "sql:select",
        `SELECT ${Array.from({ length: 100 }, (_, i) => `randomblob(2000000) x${i}`).join(", ")}`,
      ),
      error: "The statement needed more memory than allowed and was stopped.",
    },
    {
      name: "an acknowledgement of more crash file names than a drain hands out",
      op: "crash_ack_pending_rust_files",
      args: () => ({ fileNames: Array.from({ length: 10001 }, (_, i) => `cr-${i}.json`) }),
      error: "Too many file names to acknowledge (at most 10000).",
    },
    {
      name: "a runaway recursive query through sql:execute",
      ...statement("sql:execute", runaway),
      error: "The statement took too long and was stopped.",
    },
    {
      name: "a runaway recursive query through sql:select",
      ...statement("sql:select", runaway),
      error: "The statement took too long and was stopped.",
    },
  ];

  it.each(cases)("refuses $name, keeps answering and leaves the file sound", async (c) => {
    const file = path.join(configDir, "scrivane.db");
    const before = soundness(file);
    const failure = await failureOf(client.invoke(c.op, c.args(root)));
    expect(failure).toBe(typeof c.error === "function" ? c.error(root) : c.error);

    expect(await client.invoke("sql:select", { db: DB, query: "SELECT 1 AS ok", values: [] })).toEqual([
      { ok: 1 },
    ]);
    expect(soundness(file)).toEqual(before);
    expect(before).toMatchObject({
      integrity: [{ integrity_check: "ok" }],
      journal: [{ journal_mode: "delete" }],
    });
    for (const created of c.creates?.(root) ?? []) expect(existsSync(created), created).toBe(false);
  });

  it("starts again after every request that used to break the next start", async () => {
    const file = path.join(configDir, "scrivane.db");
    const before = soundness(file);
    for (const query of [
      "DELETE FROM _scrivane_migrations WHERE version = 8",
      "DROP TABLE _scrivane_migrations",
      "CREATE TABLE _scrivane_write_probe (x INTEGER)",
      "CREATE TRIGGER wipe AFTER INSERT ON _scrivane_migrations BEGIN DELETE FROM audit_log; END",
      "BEGIN",
    ])
      await failureOf(client.invoke("sql:execute", { db: DB, query, values: [] }));
    await client.invoke("sql:execute", { db: DB, query: AUDIT_ENTRY, values: [] });
    expect(await client.close()).toBe(0);

    client = new IpcClient({ configDir });
    expect(
      await client.invoke("sql:select", { db: DB, query: "SELECT count(*) AS n FROM audit_log" }),
    ).toEqual([{ n: 2 }]);
    expect(soundness(file)).toEqual({
      ...(before as object),
      audit: [...(before as { audit: unknown[] }).audit, expect.objectContaining({ id: 2, action: "login" })],
    });
  });

  it("refuses choosing an audit entry's id, so its counter gives the next one, also after a restart", async () => {
    const file = path.join(configDir, "scrivane.db");
    const chosen = notAllowed("choosing the id of an entry of the table audit_log, which its counter gives");
    const lastId = "9223372036854775807";
    // At the counter's end, every later entry would fail with "database or disk is full".
    for (const query of [
      `INSERT INTO audit_log (id, timestamp, person_name, action) VALUES (${lastId}, '2026-12-16T08:00:00.000Z', 'Ana Ruiz', 'login')`,
      `INSERT INTO audit_log VALUES (${lastId}, '2026-12-16T08:00:00.000Z', NULL, 'Ana Ruiz', 'login', NULL, NULL, NULL)`,
      `INSERT INTO audit_log (id, timestamp, person_name, action) SELECT ${lastId}, timestamp, person_name, action FROM audit_log`,
    ]) {
      expect(await failureOf(client.invoke("sql:execute", { db: DB, query, values: [] })), query).toBe(
        chosen,
      );
    }
    expect(
      await failureOf(
        client.invoke("sql:transaction", {
          db: DB,
          statements: [
            { query: AUDIT_ENTRY, values: [] },
            {
              query: "INSERT INTO audit_log (id, timestamp, person_name, action) VALUES ($1, 't', 'p', 'a')",
              values: [lastId],
            },
          ],
        }),
      ),
    ).toBe(chosen);

    expect(await client.invoke("sql:execute", { db: DB, query: AUDIT_ENTRY, values: [] })).toEqual({
      rowsAffected: 1,
      lastInsertId: 2,
    });
    expect(await client.close()).toBe(0);
    client = new IpcClient({ configDir });
    expect(await client.invoke("sql:execute", { db: DB, query: AUDIT_ENTRY, values: [] })).toEqual({
      rowsAffected: 1,
      lastInsertId: 3,
    });
    expect(inspect(file, (db) => db.prepare("SELECT id FROM audit_log ORDER BY id").all())).toEqual([
      { id: 1 },
      { id: 2 },
      { id: 3 },
    ]);
  });

  it("never clears an audit entry's references, by an update or an insert's conflict clause", async () => {
    const file = path.join(configDir, "scrivane.db");
    for (const query of [
      "INSERT INTO cases (id, created_at, updated_at) VALUES ('c1', 'x', 'x')",
      "INSERT INTO documents (id, case_id, template_type, generated_at) VALUES ('d1', 'c1', 'noa', 'x')",
      "INSERT INTO audit_log (timestamp, person_name, action, document_id, case_id) " +
        "VALUES ('2026-12-16T09:00:00.000Z', 'Ana Ruiz', 'generate', 'd1', 'c1')",
    ])
      await client.invoke("sql:execute", { db: DB, query, values: [] });
    const audit = () => inspect(file, (db) => db.prepare("SELECT * FROM audit_log ORDER BY id").all());
    const before = audit();
    expect(before).toEqual([
      expect.objectContaining({ id: 1, action: "login" }),
      expect.objectContaining({ id: 2, document_id: "d1", case_id: "c1" }),
    ]);
    const changing = notAllowed("changing the table audit_log, whose entries are never changed or deleted");

    for (const query of [
      "UPDATE audit_log SET case_id = NULL, document_id = NULL",
      "INSERT INTO audit_log (id, timestamp, person_name, action) VALUES (2, 'x', 'y', 'z') " +
        "ON CONFLICT (id) DO UPDATE SET document_id = NULL, case_id = NULL",
    ]) {
      expect(await failureOf(client.invoke("sql:execute", { db: DB, query, values: [] })), query).toBe(
        changing,
      );
    }
    expect(audit()).toEqual(before);

    // Without an id the counter gives a new one, so the clause never meets an
    // entry: the insert appends an entry of its own and changes none.
    const unnamed = await failureOf(
      client.invoke("sql:execute", {
        db: DB,
        query:
          "INSERT INTO audit_log (timestamp, person_name, action) VALUES ('2026-12-16T09:30:00.000Z', 'Ana Ruiz', 'login') " +
          "ON CONFLICT (id) DO UPDATE SET document_id = NULL",
        values: [],
      }),
    );
    expect(unnamed).toEqual({ resolved: { rowsAffected: 1, lastInsertId: 3 } });
    expect(audit().slice(0, before.length)).toEqual(before);
  });

  it("answers no pragma, and describes the database through the core instead", async () => {
    const select = (query: string) => client.invoke("sql:select", { db: DB, query, values: [] });
    for (const [query, name] of [
      ["PRAGMA page_count", "page_count"],
      ["PRAGMA database_list", "database_list"],
      ["PRAGMA foreign_keys = OFF", "foreign_keys"],
    ]) {
      await expect(select(query ?? "")).rejects.toBe(notAllowed(`PRAGMA ${name}`));
    }
    expect(await client.invoke("sql:describe", { db: DB })).toEqual({
      engine: "sqlite",
      location: path.join(configDir, "scrivane.db"),
      sizeBytes: expect.any(Number),
    });
    // References are still enforced.
    await expect(
      client.invoke("sql:execute", {
        db: DB,
        query:
          "INSERT INTO documents (id, case_id, template_type, generated_at) VALUES ('d', 'no-case', 'noa', 'x')",
      }),
    ).rejects.toMatch(/FOREIGN KEY constraint failed/);
  });

  it("exits promptly when its input closes while a runaway query runs", async () => {
    // With the real time limit, only the shutdown can stop the query in time.
    expect(await client.close()).toBe(0);
    client = new IpcClient({ configDir });
    const stopped = failureOf(client.invoke("sql:select", { db: DB, query: runaway, values: [] }));
    const queued = failureOf(client.invoke("sql:select", { db: DB, query: "SELECT 1 AS ok", values: [] }));
    await new Promise((resolve) => setTimeout(resolve, 300));
    const started = Date.now();
    expect(await client.close(8_000)).toBe(0);
    expect(Date.now() - started).toBeLessThan(8_000);
    expect(await stopped).toBe("The SQL bridge has shut down.");
    expect(await queued).toBe("The SQL bridge has shut down.");
    client = new IpcClient({ configDir }); // for afterEach to close
  });
});

describe("the database copy", () => {
  let exportsDir: string;
  let session: NativeBridgeSession | undefined;

  beforeEach(async () => {
    exportsDir = await mkdtemp(path.join(tmpdir(), "scrivane-exports-"));
  });
  afterEach(async () => {
    if (session !== undefined) {
      const stderr = session.client.stderr;
      expect(await session.dispose(), `scrivane-ipc exit code; stderr: ${stderr}`).toBe(0);
    }
    session = undefined;
    await rm(exportsDir, { recursive: true, force: true });
  });

  it("writes only to the file the save dialog answered, replacing a link there instead of following it", async () => {
    const target = path.join(exportsDir, "scrivane-backup.db");
    session = await installNativeBridge({ env: { SCRIVANE_IPC_SAVE_PATH: target } });
    const { DataStore } = await freshDataLayer();
    await DataStore.seedRosterIfEmpty();

    // Before the dialog answered, and anywhere else afterwards, nothing is written.
    expect(await DataStore.exportSqliteDatabaseCopy(target)).toEqual({ ok: false, error: NOT_CHOSEN });
    expect(
      await saveDialog({
        defaultPath: "scrivane-backup.db",
        filters: [{ name: "SQLite database", extensions: ["db"] }],
      }),
    ).toBe(target);
    const elsewhere = path.join(exportsDir, "elsewhere.db");
    expect(await DataStore.exportSqliteDatabaseCopy(elsewhere)).toEqual({ ok: false, error: NOT_CHOSEN });
    expect(await readdir(exportsDir)).toEqual([]);

    const victim = path.join(exportsDir, "victim.txt");
    await writeFile(victim, "not to be overwritten", { mode: 0o600 });
    await symlink(victim, target);
    expect(await DataStore.exportSqliteDatabaseCopy(target)).toEqual({ ok: true });

    expect((await lstat(target)).isSymbolicLink()).toBe(false);
    expect(await readFile(victim, "utf8")).toBe("not to be overwritten");
    expect((await readdir(exportsDir)).sort()).toEqual(["scrivane-backup.db", "victim.txt"]);
    const live = path.join(session.configDir, "scrivane.db");
    const rosterOf = (file: string) =>
      inspect(file, (db) => db.prepare("SELECT id, name FROM roster ORDER BY id").all());
    expect(rosterOf(target)).toEqual(rosterOf(live));
    expect(rosterOf(target)).not.toEqual([]);
    expect(inspect(target, (db) => db.prepare("PRAGMA integrity_check").all())).toEqual([
      { integrity_check: "ok" },
    ]);
  });

  it("copies only the live database, not another file the page names", async () => {
    const target = path.join(exportsDir, "scrivane-backup.db");
    const native = await installNativeBridge({ env: { SCRIVANE_IPC_SAVE_PATH: target } });
    session = native;
    expect(await saveDialog()).toBe(target);
    const other = path.join(native.tempDir, "other.db");
    new RawSqlite(other).close();
    const notes = path.join(native.tempDir, "notes.txt");
    await writeFile(notes, "private");
    const missing = path.join(native.tempDir, "missing.db");
    const copy = (src: string) =>
      failureOf(native.client.invoke("copy_database_file", { src, dest: target }));

    expect(await copy(other)).toBe("Only Scrivane database exports are allowed.");
    // The system would stop reading the path at the NUL and open notes.txt.
    expect(await copy(`${notes}\0scrivane.db`)).toBe(`Source not found: ${notes}\0scrivane.db`);
    expect(await copy(missing)).toBe(`Source not found: ${missing}`);
    expect(await readdir(exportsDir)).toEqual([]);
  });
});
