// Health, size and location of the database file, for diagnostics and export.
import { openDatabase, withDatabaseOr } from "./connection";
import type { SqlRow } from "../platform/sql";

/** True when the database answers a trivial query; never fails. */
export async function ping(): Promise<boolean> {
  try {
    const db = await openDatabase();
    if (db === null) return false;
    await db.select("SELECT 1 AS ok");
    return true;
  } catch {
    return false;
  }
}

function firstColumnOfFirstRow(rows: readonly SqlRow[]): number {
  const row = rows[0];
  if (row === undefined) return 0;
  const value = Object.values(row)[0];
  return typeof value === "number" ? value : Number(value);
}

/** Pages times page size, in bytes; null without a connection or a usable answer. */
export function getSqliteDatabaseFootprintBytes(): Promise<number | null> {
  return withDatabaseOr<number | null>(null, async (db) => {
    const pageCount = firstColumnOfFirstRow(await db.select("PRAGMA page_count"));
    const pageSize = firstColumnOfFirstRow(await db.select("PRAGMA page_size"));
    if (!Number.isFinite(pageCount) || !Number.isFinite(pageSize)) return null;
    return Math.max(0, pageCount * pageSize);
  });
}

/** The file of the main database as the engine reports it; null when there is none. */
export function getSqliteMainDatabasePath(): Promise<string | null> {
  return withDatabaseOr<string | null>(null, async (db) => {
    const rows = await db.select<{ name?: unknown; file?: unknown }>("PRAGMA database_list");
    const main = rows.find((row) => row.name === "main");
    const file = typeof main?.file === "string" ? main.file.trim() : "";
    return file === "" ? null : file;
  });
}
