// The data layer against the real native core (scrivane-ipc and SQLite).
import { existsSync, realpathSync } from "node:fs";
import { mkdir, readFile, stat, writeFile } from "node:fs/promises";
import path from "node:path";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { saveDialog } from "../../../app/platform/dialog";
import { freshDataLayer } from "../support/freshModules";
import { installNativeBridge, type NativeBridgeSession, runAsCore } from "../support/nativeBridge";

const SQLITE_HEADER = "SQLite format 3\0";

async function closeCleanly(session: NativeBridgeSession | undefined): Promise<void> {
  if (session === undefined) return;
  const stderr = session.client.stderr;
  expect(await session.dispose(), `scrivane-ipc exit code; stderr: ${stderr}`).toBe(0);
}

describe("with the native core", () => {
  let session: NativeBridgeSession | undefined;
  beforeEach(async () => {
    session = await installNativeBridge();
  });
  afterEach(async () => {
    await closeCleanly(session);
    session = undefined;
  });
  const native = (): NativeBridgeSession => {
    if (session === undefined) throw new Error("no native bridge session");
    return session;
  };

  it("loads the database once, however many callers ask at the start", async () => {
    const { openDatabase } = await freshDataLayer();
    const connections = await Promise.all(Array.from({ length: 5 }, () => openDatabase()));
    const first = connections[0];
    expect(first).not.toBeNull();
    for (const connection of connections) expect(connection).toBe(first);
    expect(await openDatabase()).toBe(first);
    expect(native().client.countRequests("sql:load")).toBe(1);
    expect(native().client.requests.find((request) => request.op === "sql:load")?.args).toEqual({
      db: "sqlite:scrivane.db",
    });
  });

  it("binds numbered parameters and passes the core's errors on as text", async () => {
    const { requireDatabase } = await freshDataLayer();
    const db = await requireDatabase();

    expect(
      await db.select("SELECT $1 AS stamp, $2 AS missing, $1 AS again", [
        "2025-03-04T16:05:09.123Z",
        undefined,
      ]),
    ).toEqual([{ stamp: "2025-03-04T16:05:09.123Z", missing: null, again: "2025-03-04T16:05:09.123Z" }]);

    await runAsCore("CREATE TEMP TABLE probe (id INTEGER PRIMARY KEY, label TEXT)");
    const inserted = await db.execute("INSERT INTO probe (label) VALUES ($1), ($2)", ["a", null]);
    expect(inserted).toEqual({ rowsAffected: 2, lastInsertId: 2 });
    const updated = await db.execute("UPDATE probe SET label = $1 WHERE label IS NULL", ["b"]);
    expect(updated.rowsAffected).toBe(1);
    expect(await db.select("SELECT id, label FROM probe ORDER BY id")).toEqual([
      { id: 1, label: "a" },
      { id: 2, label: "b" },
    ]);

    const failure: unknown = await db.select("SELEKT 1").then(
      () => "resolved",
      (reason: unknown) => reason,
    );
    expect(typeof failure).toBe("string");
    expect(failure).toMatch(/syntax error/);
  });

  it("reports the database as healthy, with its size and file", async () => {
    const { DataStore, requireDatabase } = await freshDataLayer();
    expect(await DataStore.ping()).toBe(true);

    const db = await requireDatabase();
    const [pages] = await db.select<{ page_count: number }>("PRAGMA page_count");
    const [pageSize] = await db.select<{ page_size: number }>("PRAGMA page_size");
    const footprint = await DataStore.getSqliteDatabaseFootprintBytes();
    expect(footprint).toBeGreaterThan(0);
    expect(footprint).toBe((pages?.page_count ?? NaN) * (pageSize?.page_size ?? NaN));

    const file = await DataStore.getSqliteMainDatabasePath();
    expect(file).not.toBeNull();
    expect(file).toMatch(/\/scrivane\.db$/);
    expect(realpathSync(file ?? "")).toBe(path.join(realpathSync(native().configDir), "scrivane.db"));
  });
});

describe("copying the database to the file the save dialog answered", () => {
  // scrivane-ipc's save dialog answers this path, as the native one answers
  // what the user picked; only that path may then receive the copy.
  const chosenTarget = (tempDir: string): string => path.join(tempDir, "chosen", "scrivane-backup.db");
  let session: NativeBridgeSession | undefined;
  beforeEach(async () => {
    session = await installNativeBridge({
      env: (tempDir) => ({ SCRIVANE_IPC_SAVE_PATH: chosenTarget(tempDir) }),
    });
  });
  afterEach(async () => {
    await closeCleanly(session);
    session = undefined;
  });
  const native = (): NativeBridgeSession => {
    if (session === undefined) throw new Error("no native bridge session");
    return session;
  };

  it("copies the live database to the chosen file, replacing what was there", async () => {
    const { DataStore } = await freshDataLayer();
    const target = chosenTarget(native().tempDir);
    await mkdir(path.dirname(target));
    await writeFile(target, "an older file in the way");
    const live = await DataStore.getSqliteMainDatabasePath();

    expect(await saveDialog({ defaultPath: "scrivane-backup.db" })).toBe(target);
    expect(await DataStore.exportSqliteDatabaseCopy(target)).toEqual({ ok: true });
    expect((await stat(target)).size).toBeGreaterThan(0);
    const header = (await readFile(target)).subarray(0, SQLITE_HEADER.length).toString("latin1");
    expect(header).toBe(SQLITE_HEADER);
    expect(native().client.requests.at(-1)).toEqual(
      expect.objectContaining({ op: "copy_database_file", args: { src: live, dest: target } }),
    );
  });

  it("answers the operating system's reason when the copy fails", async () => {
    const { DataStore } = await freshDataLayer();
    // The chosen folder does not exist (removed after the dialog, say).
    const target = chosenTarget(native().tempDir);
    expect(await saveDialog()).toBe(target);
    const result = await DataStore.exportSqliteDatabaseCopy(target);
    expect(result).toEqual({ ok: false, error: expect.stringMatching(/No such file or directory/) });
    expect(existsSync(target)).toBe(false);
  });
});

describe("when the database cannot be loaded", () => {
  let session: NativeBridgeSession | undefined;
  beforeEach(async () => {
    // The configuration folder would have to be made inside a regular file.
    session = await installNativeBridge({
      args: ["--no-preload"],
      beforeStart: (tempDir) => writeFile(path.join(tempDir, "not-a-folder"), "a file, not a folder"),
      configDir: (tempDir) => path.join(tempDir, "not-a-folder", "config"),
    });
  });
  afterEach(async () => {
    await closeCleanly(session);
    session = undefined;
  });

  it("behaves as outside the desktop app for the rest of the run, without retrying", async () => {
    const { openDatabase, requireDatabase, DesktopOnlyError, DataStore } = await freshDataLayer();
    expect(await Promise.all([openDatabase(), openDatabase()])).toEqual([null, null]);
    expect(await DataStore.ping()).toBe(false);
    expect(await DataStore.getSqliteDatabaseFootprintBytes()).toBeNull();
    expect(await DataStore.getSqliteMainDatabasePath()).toBeNull();
    expect(await DataStore.exportSqliteDatabaseCopy(path.join(session?.tempDir ?? "", "copy.db"))).toEqual({
      ok: false,
      error: "Could not resolve the database path.",
    });

    const refusal = requireDatabase();
    await expect(refusal).rejects.toBeInstanceOf(DesktopOnlyError);
    await expect(refusal).rejects.toThrow("The database is only available in the desktop app.");

    expect(session?.client.countRequests("sql:load")).toBe(1);
    expect(session?.client.requests.map((request) => request.op)).toEqual(["sql:load"]);
  });
});
