// The application tier's one database connection, and what operations do when
// there is none.
//
// Outside the desktop app (a plain browser) and after a failed load there is no
// database. Each operation then behaves by its kind:
//
//   reads of lists, records, maps, counts, flags   withDatabaseOr(emptyValue, read)
//   writes of settings, samples, seeds, telemetry  withDatabaseOrSkip(write)
//   writes that change case/draft/roster/document  requireDatabase() — raises DesktopOnlyError
//   operations answering { ok, error }             answer ok: false with their own sentence
import { isDesktopRuntime } from "../platform/bridge";
import {
  sqlExecute,
  sqlLoad,
  sqlSelect,
  sqlTransaction,
  type ExecuteResult,
  type SqlParameter,
  type SqlRow,
  type SqlStatement,
} from "../platform/sql";

export const DATABASE_URL = "sqlite:scrivane.db";

/**
 * A loaded database. `execute` and `select` run one statement, committed on
 * its own; an operation that writes several rows that belong together (a case
 * and its audit entry) writes them with `transaction`, so that a crash or a
 * failure between them cannot leave half of it stored.
 */
export interface Database {
  readonly handle: string;
  execute(query: string, values?: readonly SqlParameter[]): Promise<ExecuteResult>;
  select<Row = SqlRow>(query: string, values?: readonly SqlParameter[]): Promise<Row[]>;
  transaction(statements: readonly SqlStatement[]): Promise<ExecuteResult[]>;
}

export class DesktopOnlyError extends Error {
  constructor() {
    super("The database is only available in the desktop app.");
    this.name = "DesktopOnlyError";
  }
}

function connectionFor(handle: string): Database {
  return {
    handle,
    execute: (query, values = []) => sqlExecute(handle, query, values),
    select: <Row = SqlRow>(query: string, values: readonly SqlParameter[] = []) =>
      sqlSelect<Row>(handle, query, values),
    transaction: (statements) => sqlTransaction(handle, statements),
  };
}

// The pending or settled load, shared by every caller for the life of the page.
// A failed load settles as null and stays so: no retry until the page reloads.
let connection: Promise<Database | null> | null = null;

async function load(): Promise<Database | null> {
  try {
    return connectionFor(await sqlLoad(DATABASE_URL));
  } catch {
    return null;
  }
}

/** The connection, or null outside the desktop app or after a failed load. Never rejects. */
export function openDatabase(): Promise<Database | null> {
  if (!isDesktopRuntime()) return Promise.resolve(null);
  connection ??= load();
  return connection;
}

/** For writes that change records: the connection, or DesktopOnlyError. */
export async function requireDatabase(): Promise<Database> {
  const db = await openDatabase();
  if (db === null) throw new DesktopOnlyError();
  return db;
}

/** For reads: `emptyValue` without a connection, else the read's answer (its failures pass on). */
export async function withDatabaseOr<T>(emptyValue: T, read: (db: Database) => Promise<T>): Promise<T> {
  const db = await openDatabase();
  return db === null ? emptyValue : read(db);
}

/** For settings-like writes: silently nothing without a connection. */
export async function withDatabaseOrSkip(write: (db: Database) => Promise<void>): Promise<void> {
  const db = await openDatabase();
  if (db !== null) await write(db);
}
