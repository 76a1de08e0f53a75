// The audit log searched as a whole, however long it has grown: the screen
// asks how many entries match, then reads only the stretch it shows, and the
// exports read every match a chunk at a time. What SQL can decide exactly
// (stored-time bounds, action, stored person names) it decides; the case
// search, whose rules read case titles and details JSON the same way the
// screen does, is narrowed in SQL to a superset and settled in memory.
import { AUDIT_RECORD_COLUMNS, toAuditRecord, type AuditRecord, type AuditRow } from "./audit";
import { withDatabaseOr, type Database } from "./connection";
import type { SqlParameter } from "../platform/sql";
import { numberOrZero, requiredText } from "./rows";

/** The log as it stood when the screen opened; later entries wait for the next visit. */
export interface AuditLogSnapshot {
  /** The newest entry's id; entries above it are not searched. */
  upToId: number;
  /** Every entry up to `upToId`. */
  total: number;
  /** The distinct stored actor names, as stored. */
  personNames: string[];
}

export interface AuditLogQuery {
  upToId: number;
  /** Inclusive bounds in the stored 24-character UTC form. */
  from?: string;
  to?: string;
  action?: string;
  /** Only entries whose stored actor name is one of these (none at all: no entry). */
  personNames?: readonly string[];
  /**
   * A case search: SQL keeps every entry whose case id, case names or details
   * could hold it (details count only where they name a case, as a deleted
   * case's entry does), and `exact` decides among those.
   */
  caseSearch?: { text: string; exact: (entry: AuditRecord) => boolean };
}

/** Every entry that matched, read a stretch at a time, newest first. */
export interface AuditMatches {
  readonly count: number;
  /** The stretch from `offset` on, for a view that may jump anywhere. */
  page(offset: number, limit: number): Promise<AuditRecord[]>;
  /** Every match in order, `AUDIT_SCAN_CHUNK` at a time, each read on from where the last ended. */
  chunks(): AsyncGenerator<AuditRecord[]>;
}

/** How many rows one statement reads while scanning or exporting. */
export const AUDIT_SCAN_CHUNK = 2000;

const NO_MATCHES: AuditMatches = {
  count: 0,
  page: () => Promise.resolve([]),
  chunks: async function* () {},
};

/** The engine's LIKE patterns are held to 100 bytes; a shorter prefix of the search still narrows. */
const PATTERN_BYTES = 96;

/**
 * A LIKE pattern, for text lower-cased by the engine, that matches at least
 * every text whose JavaScript lower-casing contains `needle`. The engines
 * lower-case only ASCII, and details are stored as JSON (quotes and
 * backslashes escaped), so every character whose stored or lower-cased form
 * may differ stands as "%"; "i" and "k" stand as "_" since "İ" and the Kelvin
 * sign lower-case to them in JavaScript but not in the engine.
 */
export function caseSearchPattern(needle: string): string {
  let pattern = "%";
  let endsInWildcard = true;
  for (const char of needle.toLowerCase()) {
    let piece: string;
    if (char === "i" || char === "k") piece = "_";
    else if (char === "%" || char === "_" || char === "\\") piece = `\\${char}`;
    else if (char === '"' || char > "~" || char <= " ") piece = "%";
    else piece = char;
    if (pattern.length + piece.length >= PATTERN_BYTES) break;
    if (piece === "%" && endsInWildcard) continue;
    pattern += piece;
    endsInWildcard = piece === "%";
  }
  return endsInWildcard ? pattern : `${pattern}%`;
}

function whereClause(query: AuditLogQuery): { where: string; values: SqlParameter[] } {
  const values: SqlParameter[] = [query.upToId];
  const conditions = ["a.id <= $1"];
  const bind = (value: SqlParameter): string => {
    values.push(value);
    return `$${values.length}`;
  };
  if (query.from !== undefined) conditions.push(`a.timestamp >= ${bind(query.from)}`);
  if (query.to !== undefined) conditions.push(`a.timestamp <= ${bind(query.to)}`);
  if (query.action !== undefined) conditions.push(`a.action = ${bind(query.action)}`);
  if (query.personNames !== undefined) {
    conditions.push(
      query.personNames.length === 0
        ? "1 = 0"
        : `a.person_name IN (${query.personNames.map((name) => bind(name)).join(", ")})`,
    );
  }
  if (query.caseSearch !== undefined) {
    const pattern = bind(caseSearchPattern(query.caseSearch.text.trim()));
    const titleCouldBeCase = "case".includes(query.caseSearch.text.trim().toLowerCase());
    conditions.push(
      `(LOWER(COALESCE(a.case_id, '')) LIKE ${pattern} ESCAPE '\\'
        OR LOWER(COALESCE(c.petitioner_name, '') || ' v. ' || COALESCE(c.respondent_name, '')) LIKE ${pattern} ESCAPE '\\'
        OR ((LOWER(a.details_json) LIKE '%"caseid"%' OR LOWER(a.details_json) LIKE '%"casetitle"%')
            AND LOWER(a.details_json) LIKE ${pattern} ESCAPE '\\')${
              titleCouldBeCase ? "\n        OR a.case_id IS NOT NULL" : ""
            })`,
    );
  }
  return { where: conditions.join("\n   AND "), values };
}

const FROM = "FROM audit_log a LEFT JOIN cases c ON c.id = a.case_id";
const ORDER = "ORDER BY a.timestamp DESC, a.id DESC";

/** Where a reading in order stopped: the last entry it gave. */
interface ReadPosition {
  timestamp: string;
  id: number;
}

async function selectRecords(
  db: Database,
  query: AuditLogQuery,
  from: { offset: number } | { after: ReadPosition | null },
  limit: number,
): Promise<AuditRecord[]> {
  const { where, values } = whereClause(query);
  const bound = [...values];
  let position = "";
  if ("after" in from && from.after !== null) {
    // A range on the list's own index: each chunk starts where the last ended
    // instead of stepping over every entry before it again.
    bound.push(from.after.timestamp, from.after.id);
    position = `\n   AND (a.timestamp, a.id) < ($${bound.length - 1}, $${bound.length})`;
  }
  bound.push(limit, "offset" in from ? from.offset : 0);
  const rows = await db.select<AuditRow>(
    `SELECT ${AUDIT_RECORD_COLUMNS} ${FROM}
      WHERE ${where}${position}
      ${ORDER}
      LIMIT $${bound.length - 1} OFFSET $${bound.length}`,
    bound,
  );
  return rows.map(toAuditRecord);
}

/** Every entry `query` selects, in order, a chunk at a time. */
async function* recordChunks(db: Database, query: AuditLogQuery): AsyncGenerator<AuditRecord[]> {
  let after: ReadPosition | null = null;
  for (;;) {
    const chunk = await selectRecords(db, query, { after }, AUDIT_SCAN_CHUNK);
    if (chunk.length > 0) yield chunk;
    if (chunk.length < AUDIT_SCAN_CHUNK) return;
    const last = chunk[chunk.length - 1] as AuditRecord;
    after = { timestamp: last.timestampIso, id: last.id };
  }
}

async function countRecords(db: Database, query: AuditLogQuery): Promise<number> {
  const { where, values } = whereClause(query);
  // The join is needed only when the case names take part.
  const from = query.caseSearch === undefined ? "FROM audit_log a" : FROM;
  const rows = await db.select<{ matched: unknown }>(
    `SELECT COUNT(*) AS matched ${from} WHERE ${where}`,
    values,
  );
  return numberOrZero(rows[0]?.matched);
}

/** Reads the log's newest id, its size and its actor names; an empty log without a database. */
export function openAuditLog(): Promise<AuditLogSnapshot> {
  return withDatabaseOr({ upToId: 0, total: 0, personNames: [] }, async (db) => {
    const [bounds] = await db.select<{ newest: unknown; total: unknown }>(
      "SELECT MAX(id) AS newest, COUNT(*) AS total FROM audit_log",
    );
    const upToId = numberOrZero(bounds?.newest);
    const names = await db.select<{ person_name: unknown }>(
      "SELECT DISTINCT person_name FROM audit_log WHERE id <= $1",
      [upToId],
    );
    return {
      upToId,
      total: numberOrZero(bounds?.total),
      personNames: names.map((row) => requiredText(row.person_name)),
    };
  });
}

async function exactMatchIds(
  db: Database,
  query: AuditLogQuery,
  exact: (entry: AuditRecord) => boolean,
  signal: AbortSignal | undefined,
): Promise<number[]> {
  const ids: number[] = [];
  signal?.throwIfAborted();
  for await (const chunk of recordChunks(db, query)) {
    for (const entry of chunk) if (exact(entry)) ids.push(entry.id);
    signal?.throwIfAborted();
  }
  return ids;
}

async function recordsByIds(db: Database, ids: readonly number[]): Promise<AuditRecord[]> {
  if (ids.length === 0) return [];
  const rows = await db.select<AuditRow>(
    `SELECT ${AUDIT_RECORD_COLUMNS} ${FROM} WHERE a.id IN (${ids.map((_id, at) => `$${at + 1}`).join(", ")})`,
    ids,
  );
  const byId = new Map(rows.map((row) => [numberOrZero(row.id), toAuditRecord(row)]));
  return ids.flatMap((id) => byId.get(id) ?? []);
}

function boundedPage(count: number, offset: number, limit: number): { offset: number; limit: number } | null {
  const start = Math.max(0, Math.trunc(offset));
  const size = Math.min(Math.max(0, Math.trunc(limit)), count - start);
  return size > 0 ? { offset: start, limit: size } : null;
}

/**
 * The entries matching `query`. A case search reads every candidate once to
 * settle which match (stopped by `signal` between chunks); otherwise only
 * the count is read now and each page when it is asked for.
 */
export function findAuditEntries(query: AuditLogQuery, signal?: AbortSignal): Promise<AuditMatches> {
  return withDatabaseOr(NO_MATCHES, (db) => matchesOf(db, query, signal));
}

async function matchesOf(
  db: Database,
  query: AuditLogQuery,
  signal: AbortSignal | undefined,
): Promise<AuditMatches> {
  if (query.caseSearch === undefined || query.caseSearch.text.trim() === "") {
    const plain = { ...query, caseSearch: undefined };
    const count = await countRecords(db, plain);
    return {
      count,
      page: (offset, limit) => {
        const bounded = boundedPage(count, offset, limit);
        return bounded === null
          ? Promise.resolve([])
          : selectRecords(db, plain, { offset: bounded.offset }, bounded.limit);
      },
      chunks: () => recordChunks(db, plain),
    };
  }
  const ids = await exactMatchIds(db, query, query.caseSearch.exact, signal);
  return {
    count: ids.length,
    page: (offset, limit) => {
      const bounded = boundedPage(ids.length, offset, limit);
      return bounded === null
        ? Promise.resolve([])
        : recordsByIds(db, ids.slice(bounded.offset, bounded.offset + bounded.limit));
    },
    chunks: async function* () {
      for (let at = 0; at < ids.length; at += AUDIT_SCAN_CHUNK) {
        yield await recordsByIds(db, ids.slice(at, at + AUDIT_SCAN_CHUNK));
      }
    },
  };
}
