// Puts the real native core behind `window.__SCRIVANE__` for a test: a fresh
// scrivane-ipc child with its own configuration directory, reached through the
// same invoke/listen surface the desktop window injects.
import { execFile, spawn } from "node:child_process";
import { randomBytes } from "node:crypto";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import type { ScrivaneBridge } from "../../../app/platform/bridge";
import { DATABASE_URL } from "../../../app/data/connection";
import { IpcClient, ipcBinaryPath } from "../../support/ipcClient";

export interface NativeBridgeOptions {
  /** scrivane-ipc arguments, e.g. ["--no-preload"]. */
  args?: readonly string[];
  /** The configuration directory to use, given the test's temporary directory. */
  configDir?: (tempDir: string) => string;
  /** Extra environment of the child, or one made from the test's temporary directory. */
  env?: Readonly<Record<string, string>> | ((tempDir: string) => Readonly<Record<string, string>>);
  /** Runs in the fresh temporary directory before the child starts. */
  beforeStart?: (tempDir: string) => Promise<void>;
}

/**
 * The engine the firm's database runs on in this test run: "sqlite" (the file,
 * the default) or "postgresql" (the server in $SCRIVANE_TEST_POSTGRES_URL,
 * each core with an empty schema of its own).
 */
export const TEST_ENGINE: "sqlite" | "postgresql" =
  process.env.SCRIVANE_TEST_ENGINE === "postgresql" ? "postgresql" : "sqlite";

const runFile = promisify(execFile);

/** The test server's URL, naming `database` (its own "scrivane" when not given). */
export function testServerUrl(database?: string): string {
  const url = process.env.SCRIVANE_TEST_POSTGRES_URL;
  if (url === undefined || url === "") throw new Error("SCRIVANE_TEST_POSTGRES_URL names no server.");
  return database === undefined ? url : url.replace(/@\/[^?]*\?/, `@/${database}?`);
}

/**
 * The test server's owner role's URL (the role that owns the firm's schemas
 * and prepares them), naming `database` when given.
 */
export function testServerOwnerUrl(database?: string): string {
  const url = process.env.SCRIVANE_TEST_POSTGRES_OWNER_URL;
  if (url === undefined || url === "") throw new Error("SCRIVANE_TEST_POSTGRES_OWNER_URL names no server.");
  return database === undefined ? url : url.replace(/@\/[^?]*\?/, `@/${database}?`);
}

/** The owner role's name and password, as an administrator types them into the "Firm database" card. */
export function testServerOwner(): { ownerUser: string; ownerPassword: string } {
  const [, user = "", password = ""] = /^postgresql:\/\/([^:@]+):([^@]*)@/.exec(testServerOwnerUrl()) ?? [];
  return { ownerUser: decodeURIComponent(user), ownerPassword: decodeURIComponent(password) };
}

/** psql's arguments for running `sql` on the server database of `url`: rows as unaligned text, no notices. */
export function psqlArguments(url: string, sql: string): string[] {
  return [
    url,
    "-X",
    "-q",
    "-t",
    "-A",
    "-v",
    "ON_ERROR_STOP=1",
    "-c",
    `SET client_min_messages = warning; ${sql}`,
  ];
}

/** The desks' role's name on the test server, as the owner grants it rights. */
export function testServerDeskRole(): string {
  const [, user = ""] = /^postgresql:\/\/([^:@]+)[:@]/.exec(testServerUrl()) ?? [];
  return decodeURIComponent(user);
}

/** Runs `sql` on the test server as the desks' role, through psql; its rows as unaligned text. */
export async function onTestServer(sql: string, database?: string): Promise<string> {
  const { stdout } = await runFile("psql", psqlArguments(testServerUrl(database), sql));
  return stdout;
}

/** Runs `sql` on the test server as the owner role, which owns the firm's schemas. */
export async function onTestServerAsOwner(sql: string, database?: string): Promise<string> {
  const { stdout } = await runFile("psql", psqlArguments(testServerOwnerUrl(database), sql));
  return stdout;
}

/**
 * `scrivane-ipc --prepare-server` (the same command as `scrivane
 * --prepare-server`) for the desk URL `url`, with `ownerUser` and
 * `ownerPassword` typed on its input as an administrator would; its exit
 * status and what it wrote.
 */
export async function runPrepareServer(
  url: string,
  ownerUser: string,
  ownerPassword: string,
): Promise<{ status: number | null; stdout: string; stderr: string }> {
  const configDir = await mkdtemp(path.join(tmpdir(), "scrivane-prepare-"));
  try {
    return await new Promise((resolve, reject) => {
      const child = spawn(ipcBinaryPath(), ["--prepare-server"], {
        env: { ...process.env, SCRIVANE_CONFIG_DIR: configDir, SCRIVANE_DATABASE_URL: url, HOME: configDir },
        stdio: ["pipe", "pipe", "pipe"],
      });
      let stdout = "";
      let stderr = "";
      child.stdout.on("data", (chunk: Buffer) => (stdout += chunk.toString()));
      child.stderr.on("data", (chunk: Buffer) => (stderr += chunk.toString()));
      child.on("error", reject);
      child.on("close", (status) => resolve({ status, stdout, stderr }));
      child.stdin.end(`${ownerUser}\n${ownerPassword}\n`);
    });
  } finally {
    await rm(configDir, { recursive: true, force: true });
  }
}

/**
 * Prepares the firm's schema the desk URL `url` names for this version, as
 * an administrator does, with the test server's owner role.
 */
export async function prepareServer(url: string): Promise<void> {
  const { ownerUser, ownerPassword } = testServerOwner();
  const { status, stdout, stderr } = await runPrepareServer(url, ownerUser, ownerPassword);
  if (status !== 0) throw new Error(`Preparing the test server failed: ${stdout}${stderr}`);
}

/**
 * The test server's database `database` as the "Firm database" card sends it
 * (the socket folder as host, no TLS on this machine), with the firm role's password.
 */
export function testServerAddress(database: string) {
  // postgresql://user:password@/database?host=/socket/folder&port=N
  const [, user = "", password = "", query = ""] =
    /^postgresql:\/\/([^:@]+):([^@]*)@\/[^?]*\?(.*)$/.exec(testServerUrl()) ?? [];
  const params = new URLSearchParams(query);
  return {
    host: params.get("host") ?? "",
    port: Number(params.get("port")),
    database,
    user: decodeURIComponent(user),
    tls: "disable" as const,
    password: decodeURIComponent(password),
  };
}

/** `url` with the libpq option that makes `schema` its session's first schema. */
export function inSchema(url: string, schema: string): string {
  return `${url}${url.includes("?") ? "&" : "?"}options=-csearch_path%3D${schema}`;
}

/**
 * A fresh, empty schema on the test server, made by the owner role and not
 * yet prepared, and the URL that makes a core use it as the firm's
 * database, signing in as the desks' role; `drop` removes it with
 * everything in it.
 */
export async function freshServerSchema(): Promise<{ url: string; schema: string; drop(): Promise<void> }> {
  const schema = `t_${randomBytes(6).toString("hex")}`;
  await onTestServerAsOwner(`CREATE SCHEMA ${schema}`);
  const drop = async () => void (await onTestServerAsOwner(`DROP SCHEMA ${schema} CASCADE`));
  return { url: inSchema(testServerUrl(), schema), schema, drop };
}

/**
 * A fresh schema on the test server, owned by the owner role and prepared
 * for this version (empty tables, the desks' rights), and the URL that makes
 * a core use it as the firm's database, signing in as the desks' role;
 * `drop` removes it with everything in it.
 */
export async function freshServerDatabase(): Promise<{ url: string; schema: string; drop(): Promise<void> }> {
  const server = await freshServerSchema();
  try {
    await prepareServer(server.url);
  } catch (error) {
    await server.drop();
    throw error;
  }
  return server;
}

export interface NativeBridgeSession {
  readonly client: IpcClient;
  /** A fresh directory removed on dispose; free for the test's own files. */
  readonly tempDir: string;
  readonly configDir: string;
  /** Removes the bridge, closes the child and answers its exit code. */
  dispose(): Promise<number | null>;
}

type GlobalWithWindow = { window?: Window };

/** The server schema each installed bridge's core uses, for runAsCore. */
const serverSchemas = new WeakMap<ScrivaneBridge, string>();

/**
 * Puts `client` behind `window.__SCRIVANE__`; answers the function that
 * takes it away again. `serverSchema` names the core's schema on the test
 * server, where runAsCore then plants its fixtures.
 */
export function installBridgeTo(client: IpcClient, serverSchema?: string): () => void {
  // Node test files have no window; in a browser the window is the global object.
  const global = globalThis as GlobalWithWindow;
  const madeWindow = global.window === undefined;
  if (madeWindow) global.window = globalThis as unknown as Window;
  const bridge: ScrivaneBridge = {
    desktop: true,
    invoke: (op, args) => client.invoke(op, { ...args }),
    // scrivane-ipc pushes no events, so nothing is ever delivered here.
    listen: () => () => {},
  };
  if (serverSchema !== undefined) serverSchemas.set(bridge, serverSchema);
  window.__SCRIVANE__ = bridge;
  return () => {
    delete window.__SCRIVANE__;
    if (madeWindow) delete global.window;
  };
}

export async function installNativeBridge(options: NativeBridgeOptions = {}): Promise<NativeBridgeSession> {
  const tempDir = await mkdtemp(path.join(tmpdir(), "scrivane-test-"));
  const configDir = options.configDir?.(tempDir) ?? path.join(tempDir, "config");
  let client: IpcClient;
  let server: Awaited<ReturnType<typeof freshServerDatabase>> | undefined;
  try {
    await options.beforeStart?.(tempDir);
    const env = typeof options.env === "function" ? options.env(tempDir) : (options.env ?? {});
    if (TEST_ENGINE === "postgresql") server = await freshServerDatabase();
    const engineEnv: Record<string, string> =
      server === undefined ? {} : { SCRIVANE_DATABASE_URL: server.url };
    client = new IpcClient({ configDir, args: options.args ?? [], env: { ...engineEnv, ...env } });
  } catch (error) {
    await server?.drop();
    await rm(tempDir, { recursive: true, force: true });
    throw error;
  }

  const removeBridge = installBridgeTo(client, server?.schema);
  return {
    client,
    tempDir,
    configDir,
    async dispose() {
      removeBridge();
      try {
        return await client.close();
      } finally {
        await server?.drop();
        await rm(tempDir, { recursive: true, force: true });
      }
    },
  };
}

/**
 * Runs `script` on the firm's database past the page's rules (test builds
 * only): how a test plants what makes a later write fail, such as a trigger
 * that raises an error. On the file it runs in the core's own connection; on
 * the server the desk's role may not change the schema, so it runs as the
 * owner in the installed core's schema, and the core is then told to read
 * the firm's tables again, as it does after any script of its own.
 */
export async function runAsCore(script: string): Promise<void> {
  const bridge = window.__SCRIVANE__;
  if (bridge === undefined) throw new Error("No native bridge is installed.");
  if (TEST_ENGINE === "postgresql") {
    const schema = serverSchemas.get(bridge);
    if (schema === undefined) throw new Error("The installed bridge names no schema on the test server.");
    await onTestServerAsOwner(`SET search_path TO ${schema}; ${script}`);
    await bridge.invoke("test:core_sql", { db: DATABASE_URL, script: "SELECT 1" });
    return;
  }
  await bridge.invoke("test:core_sql", { db: DATABASE_URL, script });
}

/** A read the page sent through the bridge, with its values. */
export interface SentSelect {
  query: string;
  values: (string | number | null)[];
}

/** The reads the page sends through the installed bridge while `run` runs. */
export async function selectsSentBy(run: () => Promise<unknown>): Promise<SentSelect[]> {
  const bridge = window.__SCRIVANE__;
  if (bridge === undefined) throw new Error("No native bridge is installed.");
  const invoke = bridge.invoke;
  const sent: SentSelect[] = [];
  bridge.invoke = (op, args) => {
    if (op === "sql:select") {
      const { query, values } = args as { query: string; values?: (string | number | null)[] };
      sent.push({ query, values: values ?? [] });
    }
    return invoke(op, args);
  };
  try {
    await run();
  } finally {
    bridge.invoke = invoke;
  }
  return sent;
}

/**
 * How the firm's database would run `query` with `values`: SQLite's EXPLAIN
 * QUERY PLAN details through the page's own door on the file; on the server,
 * EXPLAIN as the owner in the installed core's schema with reading a table
 * or an index from end to end priced out, so that a test's few rows still
 * show which index the statement's form lets the server search (a table it
 * can reach no other way still shows as a sequential scan).
 */
export async function queryPlan(query: string, values: readonly (string | number | null)[]): Promise<string> {
  const bridge = window.__SCRIVANE__;
  if (bridge === undefined) throw new Error("No native bridge is installed.");
  if (TEST_ENGINE !== "postgresql") {
    const rows = (await bridge.invoke("sql:select", {
      db: DATABASE_URL,
      query: `EXPLAIN QUERY PLAN ${query}`,
      values,
    })) as {
      detail: string;
    }[];
    return rows.map((row) => row.detail).join("\n");
  }
  const schema = serverSchemas.get(bridge);
  if (schema === undefined) throw new Error("The installed bridge names no schema on the test server.");
  const literal = (value: string | number | null): string =>
    value === null ? "NULL" : typeof value === "number" ? String(value) : `'${value.replaceAll("'", "''")}'`;
  const bound = query.replace(/\$(\d+)/g, (_whole, at: string) => literal(values[Number(at) - 1] ?? null));
  return onTestServerAsOwner(
    `SET search_path TO ${schema}; SET enable_seqscan = off; SET enable_indexscan = off; EXPLAIN ${bound}`,
  );
}

/**
 * Makes every `timing` write to `table` fail with `message` (a real refusal
 * from the engine, standing for a full disk or a lost server) until
 * allowWrites(name, table).
 */
export async function refuseWrites(
  name: string,
  timing: "BEFORE INSERT" | "BEFORE UPDATE" | "BEFORE DELETE",
  table: string,
  message: string,
): Promise<void> {
  const quoted = message.replaceAll("'", "''");
  await runAsCore(
    TEST_ENGINE === "postgresql"
      ? `CREATE FUNCTION ${name}() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION '${quoted}'; END $$;
         CREATE TRIGGER ${name} ${timing} ON ${table} FOR EACH ROW EXECUTE FUNCTION ${name}()`
      : `CREATE TEMP TRIGGER ${name} ${timing} ON ${table} BEGIN SELECT RAISE(ABORT, '${quoted}'); END`,
  );
}

export async function allowWrites(name: string, table: string): Promise<void> {
  await runAsCore(
    TEST_ENGINE === "postgresql"
      ? `DROP TRIGGER ${name} ON ${table}; DROP FUNCTION ${name}()`
      : `DROP TRIGGER ${name}`,
  );
}

/** Rows per INSERT: well inside either engine's limit on bound parameters. */
const ROWS_PER_INSERT = 500;

/** Multi-row INSERTs of `rows` into `table`, values bound as parameters, `ROWS_PER_INSERT` at a time. */
export async function insertRows(
  db: { execute(query: string, values?: readonly (string | number | null)[]): Promise<unknown> },
  table: string,
  columns: readonly string[],
  rows: readonly (readonly (string | number | null)[])[],
): Promise<void> {
  for (let first = 0; first < rows.length; first += ROWS_PER_INSERT) {
    const batch = rows.slice(first, first + ROWS_PER_INSERT);
    const tuples = batch.map(
      (_row, index) => `(${columns.map((_column, at) => `$${index * columns.length + at + 1}`).join(", ")})`,
    );
    await db.execute(
      `INSERT INTO ${table} (${columns.join(", ")}) VALUES ${tuples.join(", ")}`,
      batch.flat(),
    );
  }
}
