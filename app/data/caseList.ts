// The case list searched where the cases are stored, however many a firm
// keeps: the screen asks how many cases match, then reads only the cards it
// draws, a stretch at a time. County and status SQL decides as they are; the
// search reads the index the schema's triggers keep of every case's
// "{title} {case number}" (case_list_search).
import { caseSearchPattern } from "./auditSearch";
import {
  CASE_LIST_ORDER,
  CASE_SUMMARY_COLUMNS,
  nextCaseDateColumn,
  toCaseSummary,
  type CaseStatus,
  type CaseSummary,
  type CaseSummaryRow,
} from "./cases";
import { formatCaseTitle } from "./caseTitle";
import { withDatabaseOr, type Database } from "./connection";
import { todayCalendarDate } from "./courtCalendar";
import type { SqlParameter } from "../platform/sql";
import { boundedStretch, NO_LISTED_MATCHES, type ListedMatches } from "./listedMatches";
import { numberOrZero, optionalText, optionalTextAsEmpty, requiredText } from "./rows";

/** What a search reads of a case. */
export type CaseSearchTarget = Pick<CaseSummary, "title" | "caseNumber">;

export interface CaseListQuery {
  /** A search, settled by the screen's own rule wherever the index alone cannot settle it. */
  search?: { text: string; matches: (target: CaseSearchTarget) => boolean };
  /** Compared without regard to letter case; absent for every county. */
  county?: string;
  status?: CaseStatus;
  /** The day the cards' next dates are counted from; the desk's own date when absent. */
  today?: string;
}

export type CaseMatches = ListedMatches<CaseSummary>;

/** The cases whose index text holds the search, as the engine's LIKE reads the pattern. */
const CASES_FOUND = "SELECT case_id FROM case_list_search WHERE text LIKE $1";

function whereClause(
  query: CaseListQuery,
  pattern: string | null,
): { where: string; values: SqlParameter[] } {
  const values: SqlParameter[] = [];
  const conditions: string[] = [];
  const bind = (value: SqlParameter): string => {
    values.push(value);
    return `$${values.length}`;
  };
  if (pattern !== null) conditions.push(`c.id IN (${CASES_FOUND.replace("$1", bind(pattern))})`);
  // The counties offered are plain ASCII names, so the engine's lower() and
  // the page's agree on every stored county that could equal one.
  if (query.county !== undefined)
    conditions.push(`lower(coalesce(c.county, '')) = ${bind(query.county.toLowerCase())}`);
  if (query.status !== undefined) conditions.push(`c.status = ${bind(query.status)}`);
  return { where: conditions.length === 0 ? "" : `WHERE ${conditions.join("\n   AND ")}`, values };
}

async function countCases(db: Database, query: CaseListQuery, pattern: string | null): Promise<number> {
  const { where, values } = whereClause(query, pattern);
  const rows = await db.select<{ matched: unknown }>(
    `SELECT COUNT(*) AS matched FROM cases c ${where}`,
    values,
  );
  return numberOrZero(rows[0]?.matched);
}

async function selectCases(
  db: Database,
  query: CaseListQuery,
  pattern: string | null,
  stretch: { offset: number; limit: number },
): Promise<CaseSummary[]> {
  const { where, values } = whereClause(query, pattern);
  values.push(query.today ?? todayCalendarDate());
  const today = `$${values.length}`;
  values.push(stretch.limit, stretch.offset);
  const rows = await db.select<CaseSummaryRow>(
    `SELECT ${CASE_SUMMARY_COLUMNS},
       ${nextCaseDateColumn(today)}
  FROM cases c
 ${where}
 ${CASE_LIST_ORDER}
 LIMIT $${values.length - 1} OFFSET $${values.length}`,
    values,
  );
  return rows.map(toCaseSummary);
}

// The candidates the index finds for a search it cannot settle alone, each
// settled by the screen's rule against the stored names themselves; what is
// kept is their ids in the list's order, and a stretch reads its own cards.
async function settledIds(
  db: Database,
  query: CaseListQuery,
  pattern: string,
  matches: (target: CaseSearchTarget) => boolean,
): Promise<string[]> {
  const { where, values } = whereClause(query, pattern);
  const rows = await db.select<{
    id: unknown;
    petitioner_name: unknown;
    respondent_name: unknown;
    case_no: unknown;
  }>(
    `SELECT c.id, c.petitioner_name, c.respondent_name, c.case_no
  FROM cases c
 ${where}
 ${CASE_LIST_ORDER}`,
    values,
  );
  return rows
    .filter((row) =>
      matches({
        title: formatCaseTitle(optionalText(row.petitioner_name), optionalText(row.respondent_name)),
        caseNumber: optionalTextAsEmpty(row.case_no),
      }),
    )
    .map((row) => requiredText(row.id));
}

async function casesWithIds(db: Database, ids: readonly string[], today: string): Promise<CaseSummary[]> {
  if (ids.length === 0) return [];
  const rows = await db.select<CaseSummaryRow>(
    `SELECT ${CASE_SUMMARY_COLUMNS},
       ${nextCaseDateColumn("$1")}
  FROM cases c
 WHERE c.id IN (${ids.map((_, index) => `$${index + 2}`).join(", ")})
 ${CASE_LIST_ORDER}`,
    [today, ...ids],
  );
  return rows.map(toCaseSummary);
}

function settledMatches(db: Database, ids: readonly string[], today: string): CaseMatches {
  return {
    count: ids.length,
    page: (offset, limit) => {
      const stretch = boundedStretch(ids.length, offset, limit);
      return stretch === null
        ? Promise.resolve([])
        : casesWithIds(db, ids.slice(stretch.offset, stretch.offset + stretch.limit), today);
    },
  };
}

async function matchesOf(
  db: Database,
  query: CaseListQuery,
  signal: AbortSignal | undefined,
): Promise<CaseMatches> {
  signal?.throwIfAborted();
  const search = query.search?.text.trim() === "" ? undefined : query.search;
  const pattern = search === undefined ? null : caseSearchPattern(search.text);
  if (search !== undefined && pattern !== null && !pattern.exact) {
    const ids = await settledIds(db, query, pattern.pattern, search.matches);
    signal?.throwIfAborted();
    return settledMatches(db, ids, query.today ?? todayCalendarDate());
  }
  const likePattern = pattern?.pattern ?? null;
  const count = await countCases(db, query, likePattern);
  signal?.throwIfAborted();
  return {
    count,
    page: (offset, limit) => {
      const stretch = boundedStretch(count, offset, limit);
      return stretch === null ? Promise.resolve([]) : selectCases(db, query, likePattern, stretch);
    },
  };
}

/**
 * The cases matching `query`: the count is read now and each stretch when it
 * is asked for. A search whose text the index cannot settle alone reads its
 * candidates and settles them at once. `signal` stops it between its reads
 * when a newer search has replaced it.
 */
export function findCases(query: CaseListQuery, signal?: AbortSignal): Promise<CaseMatches> {
  return withDatabaseOr<CaseMatches>(NO_LISTED_MATCHES, (db) => matchesOf(db, query, signal));
}

export const caseListOperations = { findCases } as const;
