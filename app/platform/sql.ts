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

export function sqlClose(db: string): Promise<void> {
  return invoke<null>("sql:close", { db }).then(() => undefined);
}
