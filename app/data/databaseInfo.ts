// Health, size and location of the firm's database, for diagnostics and export.
// The engine answers for itself (sql:describe): a file's pages or a server's
// database size, each measured the way that engine measures it.
import { openDatabase, withDatabaseOr } from "./connection";
import { sqlDescribe, type DatabaseDescription } from "../platform/sql";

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

/** The engine, location and size of the firm's database; null without a connection. */
export function describeDatabase(): Promise<DatabaseDescription | null> {
  return withDatabaseOr<DatabaseDescription | null>(null, (db) => sqlDescribe(db.handle));
}

/** The database's size in bytes; null without a connection or a usable answer. */
export async function getDatabaseFootprintBytes(): Promise<number | null> {
  const size = (await describeDatabase())?.sizeBytes;
  return typeof size === "number" && Number.isFinite(size) ? Math.max(0, size) : null;
}

/** The file of the database on this computer; null when there is none (no connection, or a server). */
export async function getSqliteMainDatabasePath(): Promise<string | null> {
  const described = await describeDatabase();
  return described?.engine === "sqlite" && described.location.trim() !== "" ? described.location : null;
}
