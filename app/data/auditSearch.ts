// The audit log searched as a whole, however long it has grown: the screen
// asks how many entries match, then reads only the stretch it shows, and the
// exports read every match a chunk at a time. Stored-time bounds, action and
// stored person names SQL decides as they are; the case search reads the
// indexes the schema's triggers keep of every case (case_search) and of every
// entry whose details name one (entry_search).
import { AUDIT_RECORD_COLUMNS, toAuditRecord, type AuditRecord, type AuditRow } from "./audit";
import { formatCaseTitle } from "./caseTitle";
import { withDatabaseOr, type Database } from "./connection";
import type { SqlParameter } from "../platform/sql";
import { boundedStretch } from "./listedMatches";
import { numberOrZero, optionalText, requiredText } from "./rows";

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
  /** A case search, settled by the screen's own rule wherever the index alone cannot settle it. */
  caseSearch?: { text: string; matches: (entry: CaseSearchTarget) => boolean };
}

/** What a case search reads of an entry. */
export type CaseSearchTarget = Pick<AuditRecord, "caseId" | "caseTitle" | "detailsJson">;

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
 * How a case search reads the index: `%{text}%` for the index's text, which
 * holds each id and title as the screen reads them, with the two letters
 * that lower-case to ASCII only in JavaScript already lower-cased. Where the
 * text is ASCII, the engine's ASCII-blind LIKE then matches exactly what the
 * screen's lower-cased "includes" matches, and `exact` is true. Any other
 * character (and LIKE's own "%", "_" and "\\", and control characters, which
 * could reach across the index's line breaks) stands as "_", one character
 * of any kind, and so does the rest beyond the engine's pattern length: the
 * pattern then keeps at least every match, and the screen's rule settles.
 */
export function caseSearchPattern(needle: string): { pattern: string; exact: boolean } {
  let pattern = "%";
  let exact = true;
  for (const char of needle.trim().toLowerCase()) {
    const plain = char >= " " && char <= "~" && char !== "%" && char !== "_" && char !== "\\";
    if (!plain) exact = false;
    if (pattern.length + 2 > PATTERN_BYTES) return { pattern: `${pattern}%`, exact: false };
    pattern += plain ? char : "_";
  }
  return { pattern: `${pattern}%`, exact };
}

/** The index's cases (each row's text is the id and title) and its entries whose details name a case. */
const CASES_FOUND = "SELECT case_id FROM case_search WHERE text LIKE $1";
const ENTRIES_FOUND = "SELECT audit_id FROM entry_search WHERE text LIKE $1";

/** Which entries a case search keeps: those of these cases, these entries, and, when so, every entry without a case. */
type CaseSearchScope =
  | { kind: "pattern"; pattern: string; uncased: boolean }
  | { kind: "ids"; caseIds: string[]; entryIds: number[]; uncased: boolean };

/** An entry of no case, whose details name none: what the rule says of every such entry. */
const UNCASED: CaseSearchTarget = { caseId: null, caseTitle: "—", detailsJson: "{}" };

// Candidates from the index, each settled by the screen's rule against the
// stored names and details themselves, not the index's text (which holds
// them as the index reads them).
async function settledScope(
  db: Database,
  pattern: string,
  matches: (entry: CaseSearchTarget) => boolean,
  signal: AbortSignal | undefined,
): Promise<CaseSearchScope> {
  const cases = await db.select<{ id: unknown; petitioner_name: unknown; respondent_name: unknown }>(
    `SELECT id, petitioner_name, respondent_name FROM cases WHERE id IN (${CASES_FOUND})`,
    [pattern],
  );
  signal?.throwIfAborted();
  const entries = await db.select<{ id: unknown; details_json: unknown }>(
    `SELECT id, details_json FROM audit_log WHERE id IN (${ENTRIES_FOUND})`,
    [pattern],
  );
  signal?.throwIfAborted();
  const caseIds = cases
    .map((row) => ({
      caseId: requiredText(row.id),
      caseTitle: formatCaseTitle(optionalText(row.petitioner_name), optionalText(row.respondent_name)),
      detailsJson: "{}",
    }))
    .filter(matches)
    .map((row) => row.caseId);
  const entryIds = entries
    .filter((row) =>
      matches({ caseId: "", caseTitle: "", detailsJson: optionalText(row.details_json) ?? "{}" }),
    )
    .map((row) => numberOrZero(row.id));
  return { kind: "ids", caseIds, entryIds, uncased: matches(UNCASED) };
}

async function caseSearchScope(
  db: Database,
  search: NonNullable<AuditLogQuery["caseSearch"]>,
  signal: AbortSignal | undefined,
): Promise<CaseSearchScope> {
  const { pattern, exact } = caseSearchPattern(search.text);
  if (exact) return { kind: "pattern", pattern, uncased: search.matches(UNCASED) };
  return settledScope(db, pattern, search.matches, signal);
}

function whereClause(
  query: AuditLogQuery,
  scope: CaseSearchScope | null,
): { where: string; values: SqlParameter[] } {
  const values: SqlParameter[] = [query.upToId];
  const conditions = ["a.id <= $1"];
  const bind = (value: SqlParameter): string => {
    values.push(value);
    return `$${values.length}`;
  };
  const list = (items: readonly SqlParameter[]): string => items.map((item) => bind(item)).join(", ");
  if (query.from !== undefined) conditions.push(`a.timestamp >= ${bind(query.from)}`);
  if (query.to !== undefined) conditions.push(`a.timestamp <= ${bind(query.to)}`);
  if (query.action !== undefined) conditions.push(`a.action = ${bind(query.action)}`);
  if (query.personNames !== undefined) {
    conditions.push(
      query.personNames.length === 0 ? "1 = 0" : `a.person_name IN (${list(query.personNames)})`,
    );
  }
  if (scope !== null) {
    const kept: string[] = [];
    if (scope.kind === "pattern") {
      const pattern = bind(scope.pattern);
      kept.push(`a.case_id IN (${CASES_FOUND.replace("$1", pattern)})`);
      kept.push(`a.id IN (${ENTRIES_FOUND.replace("$1", pattern)})`);
    } else {
      if (scope.caseIds.length > 0) kept.push(`a.case_id IN (${list(scope.caseIds)})`);
      if (scope.entryIds.length > 0) kept.push(`a.id IN (${list(scope.entryIds)})`);
    }
    if (scope.uncased) kept.push("a.case_id IS NULL");
    conditions.push(kept.length === 0 ? "1 = 0" : `(${kept.join("\n        OR ")})`);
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

/** A query with its case search turned into the entries it keeps. */
interface ScopedQuery {
  query: AuditLogQuery;
  scope: CaseSearchScope | null;
}

async function selectRecords(
  db: Database,
  { query, scope }: ScopedQuery,
  from: { offset: number } | { after: ReadPosition | null },
  limit: number,
): Promise<AuditRecord[]> {
  const { where, values } = whereClause(query, scope);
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
async function* recordChunks(db: Database, query: ScopedQuery): AsyncGenerator<AuditRecord[]> {
  let after: ReadPosition | null = null;
  for (;;) {
    const chunk = await selectRecords(db, query, { after }, AUDIT_SCAN_CHUNK);
    if (chunk.length > 0) yield chunk;
    if (chunk.length < AUDIT_SCAN_CHUNK) return;
    const last = chunk[chunk.length - 1] as AuditRecord;
    after = { timestamp: last.timestampIso, id: last.id };
  }
}

async function countRecords(db: Database, { query, scope }: ScopedQuery): Promise<number> {
  const { where, values } = whereClause(query, scope);
  const rows = await db.select<{ matched: unknown }>(
    `SELECT COUNT(*) AS matched FROM audit_log a WHERE ${where}`,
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

/**
 * The entries matching `query`: the count is read now and each page when it
 * is asked for. A case search whose text the index cannot settle alone reads
 * its candidates first, and stops there when `signal` says a newer search
 * has replaced it.
 */
export function findAuditEntries(query: AuditLogQuery, signal?: AbortSignal): Promise<AuditMatches> {
  return withDatabaseOr(NO_MATCHES, (db) => matchesOf(db, query, signal));
}

async function matchesOf(
  db: Database,
  query: AuditLogQuery,
  signal: AbortSignal | undefined,
): Promise<AuditMatches> {
  signal?.throwIfAborted();
  const search = query.caseSearch?.text.trim() === "" ? undefined : query.caseSearch;
  const scoped: ScopedQuery = {
    query,
    scope: search === undefined ? null : await caseSearchScope(db, search, signal),
  };
  const count = await countRecords(db, scoped);
  signal?.throwIfAborted();
  return {
    count,
    page: (offset, limit) => {
      const bounded = boundedStretch(count, offset, limit);
      return bounded === null
        ? Promise.resolve([])
        : selectRecords(db, scoped, { offset: bounded.offset }, bounded.limit);
    },
    chunks: () => recordChunks(db, scoped),
  };
}
