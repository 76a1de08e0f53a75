// The native SQL bridge. Statements use numbered parameters ($1, $2, ...) bound
// from `values` in order; only text, numbers and null travel, so callers turn
// booleans into 1/0 and objects into JSON text before binding.
import { invoke } from "./bridge";

export type SqlValue = string | number | null;
/** A value to bind; a missing one (undefined) is bound as SQL NULL. */
export type SqlParameter = SqlValue | undefined;

export interface ExecuteResult {
  rowsAffected: number;
  lastInsertId: number;
}

/** A result row as the bridge sends it: column name or alias to value. */
export type SqlRow = Readonly<Record<string, unknown>>;

function bindable(values: readonly SqlParameter[]): SqlValue[] {
  return values.map((value) => (value === undefined ? null : value));
}

/** Opens (and on first open migrates) the database named by `url`; answers its handle. */
export function sqlLoad(url: string): Promise<string> {
  return invoke<string>("sql:load", { db: url });
}

export function sqlExecute(
  db: string,
  query: string,
  values: readonly SqlParameter[] = [],
): Promise<ExecuteResult> {
  return invoke<ExecuteResult>("sql:execute", { db, query, values: bindable(values) });
}

export function sqlSelect<Row = SqlRow>(
  db: string,
  query: string,
  values: readonly SqlParameter[] = [],
): Promise<Row[]> {
  return invoke<Row[]>("sql:select", { db, query, values: bindable(values) });
}

/** Where a loaded database lives and how large it is, as the core reports it. */
export interface DatabaseDescription {
  readonly engine: "sqlite" | "postgresql";
  /** The file's path, or the words naming the server's database. */
  readonly location: string;
  readonly sizeBytes: number;
}

export function sqlDescribe(db: string): Promise<DatabaseDescription> {
  return invoke<DatabaseDescription>("sql:describe", { db });
}

/**
 * One statement of a transaction. With `expectChange`, a statement that
 * changes no row (a version guard that no longer matches) rolls the whole
 * transaction back.
 */
export interface SqlStatement {
  query: string;
  values?: readonly SqlParameter[];
  expectChange?: boolean;
}

/** A transaction rolled back because its statement at `statementIndex` (from 0) changed no row. */
export class UnchangedStatementError extends Error {
  readonly statementIndex: number;

  constructor(statementIndex: number, message: string) {
    super(message);
    this.name = "UnchangedStatementError";
    this.statementIndex = statementIndex;
  }
}

const UNCHANGED_STATEMENT = /^The transaction was rolled back: statement (\d+) changed no row\.$/;

/**
 * Runs `statements` in order as one transaction: all are committed, or none is
 * and the promise rejects with the failing statement's error. Answers each
 * statement's counts, in order.
 */
export async function sqlTransaction(
  db: string,
  statements: readonly SqlStatement[],
): Promise<ExecuteResult[]> {
  try {
    return await invoke<ExecuteResult[]>("sql:transaction", {
      db,
      statements: statements.map((statement) => ({
        query: statement.query,
        values: bindable(statement.values ?? []),
        expectChange: statement.expectChange === true,
      })),
    });
  } catch (failure) {
    const unchanged = typeof failure === "string" ? UNCHANGED_STATEMENT.exec(failure) : null;
    if (unchanged !== null) throw new UnchangedStatementError(Number(unchanged[1]) - 1, failure as string);
    throw failure;
  }
}

export function sqlClose(db: string): Promise<void> {
  return invoke<null>("sql:close", { db }).then(() => undefined);
}
