// What the audit screen decides without drawing anything: whose entries a
// person may see, which of those pass the filters, how a card's detail suffix
// reads and what one export row holds. The screen and the three exports all
// work from these, so the list and the files never disagree.
import { auditActionLabel, type AuditRecord } from "../../data/audit";
import type { AuditLogQuery, CaseSearchTarget } from "../../data/auditSearch";
import type { AuditScope } from "../../data/permissions";

/** The screen's five filter fields, as typed; every one starts empty. */
export interface AuditFilters {
  fromDate: string;
  toDate: string;
  eventType: string;
  person: string;
  caseSearch: string;
}

export const EMPTY_AUDIT_FILTERS: AuditFilters = {
  fromDate: "",
  toDate: "",
  eventType: "",
  person: "",
  caseSearch: "",
};

/** The few details keys this screen reads; everything else stays in the raw text. */
export interface AuditDetails {
  templateVersion: string;
  clauseUseCount: number;
  caseId: string;
  caseTitle: string;
}

type DetailsObject = Record<string, unknown>;

// Older or hand-made rows may hold anything in details_json: text that is not
// a JSON object reads as no details at all rather than failing the screen.
function parseDetailsObject(detailsJson: string): DetailsObject {
  try {
    const parsed: unknown = JSON.parse(detailsJson);
    return typeof parsed === "object" && parsed !== null && !Array.isArray(parsed)
      ? (parsed as DetailsObject)
      : {};
  } catch {
    return {};
  }
}

function detailText(value: unknown): string {
  if (value === undefined || value === null) return "";
  if (typeof value === "string") return value;
  if (typeof value === "number" || typeof value === "boolean" || typeof value === "bigint") {
    return String(value);
  }
  return JSON.stringify(value) ?? "";
}

function detailCount(value: unknown): number {
  if (value === undefined || value === null || value === "") return 0;
  const count = Number(value);
  return Number.isFinite(count) ? count : 0;
}

export function readAuditDetails(detailsJson: string): AuditDetails {
  const details = parseDetailsObject(detailsJson);
  return {
    templateVersion: detailText(details.templateVersion),
    clauseUseCount: detailCount(details.clauseUseCount),
    caseId: detailText(details.caseId),
    caseTitle: detailText(details.caseTitle),
  };
}

function normalisedName(name: string): string {
  return name.trim().toLowerCase();
}

/**
 * The stored actor names whose entries a person may review, or undefined for
 * every name. The match is by name, not by profile id, so entries written
 * under an older spelling or another profile of the same name stay visible
 * to them.
 */
export function scopedPersonNames(
  storedNames: readonly string[],
  scope: AuditScope | null,
  userName: string | null,
): string[] | undefined {
  if (scope !== "own" || userName === null) return undefined;
  const own = normalisedName(userName);
  return storedNames.filter((name) => normalisedName(name) === own);
}

/** The "Person" choices: distinct non-blank actor names, in character-code order. */
export function auditPeople(storedNames: readonly string[]): string[] {
  const names = new Set<string>();
  for (const stored of storedNames) {
    const name = stored.trim();
    if (name !== "") names.add(name);
  }
  return [...names].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
}

// "YYYY-MM-DD" as the date input gives it; anything else is no date at all.
function dateParts(text: string): [number, number, number] | null {
  const parts = text.split("-");
  if (parts.length !== 3) return null;
  const numbers = parts.map((part) => (part.trim() === "" ? Number.NaN : Number(part)));
  if (numbers.some((value) => !Number.isFinite(value))) return null;
  return [numbers[0] ?? 0, numbers[1] ?? 0, numbers[2] ?? 0];
}

function entryTime(timestampIso: string): number {
  const time = Date.parse(timestampIso);
  return Number.isNaN(time) ? 0 : time;
}

/** Whether a stored time falls inside the From and To days, both taken in local time. */
export function matchesDateRange(timestampIso: string, fromDate: string, toDate: string): boolean {
  if (fromDate.trim() === "" && toDate.trim() === "") return true;
  const time = entryTime(timestampIso);
  const from = dateParts(fromDate);
  if (from !== null && time < new Date(from[0], from[1] - 1, from[2], 0, 0, 0, 0).getTime()) return false;
  const to = dateParts(toDate);
  if (to !== null && time > new Date(to[0], to[1] - 1, to[2], 23, 59, 59, 999).getTime()) return false;
  return true;
}

// A deleted case leaves its entries without a case id; its former id and
// title survive only in the "case_deleted" details, so the search reads both.
function matchesCaseSearch(entry: CaseSearchTarget, search: string): boolean {
  const needle = search.trim().toLowerCase();
  if (needle === "") return true;
  const details = readAuditDetails(entry.detailsJson);
  return [entry.caseId ?? "", entry.caseTitle, details.caseId, details.caseTitle].some((text) =>
    text.toLowerCase().includes(needle),
  );
}

export function matchesAuditFilters(entry: AuditRecord, filters: AuditFilters): boolean {
  if (!matchesDateRange(entry.timestampIso, filters.fromDate, filters.toDate)) return false;
  if (filters.eventType !== "" && entry.action !== filters.eventType) return false;
  if (filters.person !== "" && entry.personName.trim() !== filters.person) return false;
  return matchesCaseSearch(entry, filters.caseSearch);
}

// The earliest and latest instants the stored 24-character form can hold.
const FIRST_STORED_INSTANT = -62167219200000; // 0000-01-01T00:00:00.000Z
const LAST_STORED_INSTANT = Date.UTC(9999, 11, 31, 23, 59, 59, 999);

function storedForm(time: number): string {
  return new Date(Math.min(LAST_STORED_INSTANT, Math.max(FIRST_STORED_INSTANT, time))).toISOString();
}

function localDayEdge(text: string, edge: "start" | "end"): string | undefined {
  const parts = dateParts(text);
  if (parts === null) return undefined;
  const [year, month, day] = parts;
  const time =
    edge === "start"
      ? new Date(year, month - 1, day, 0, 0, 0, 0).getTime()
      : new Date(year, month - 1, day, 23, 59, 59, 999).getTime();
  return Number.isNaN(time) ? undefined : storedForm(time);
}

/**
 * The From and To days as bounds on the stored time: the same instants
 * matchesDateRange compares with, so the log can be narrowed where it is
 * stored. Stored times share one text form, so comparing texts compares times.
 */
export function auditTimeBounds(fromDate: string, toDate: string): { from?: string; to?: string } {
  const from = localDayEdge(fromDate, "start");
  const to = localDayEdge(toDate, "end");
  return { ...(from === undefined ? {} : { from }), ...(to === undefined ? {} : { to }) };
}

/**
 * The filters and the person's scope as one search of the log as it stood at
 * `upToId`. Where the index cannot settle a case search alone, the case
 * search's own rule here settles it.
 */
export function auditLogQuery(
  upToId: number,
  scopeNames: readonly string[] | undefined,
  storedNames: readonly string[],
  filters: AuditFilters,
): AuditLogQuery {
  const visible = scopeNames ?? storedNames;
  const personNames =
    filters.person === "" ? scopeNames : visible.filter((name) => name.trim() === filters.person);
  const caseText = filters.caseSearch.trim();
  return {
    upToId,
    ...auditTimeBounds(filters.fromDate, filters.toDate),
    ...(filters.eventType === "" ? {} : { action: filters.eventType }),
    ...(personNames === undefined ? {} : { personNames }),
    ...(caseText === ""
      ? {}
      : {
          caseSearch: {
            text: caseText,
            matches: (entry: CaseSearchTarget) => matchesCaseSearch(entry, filters.caseSearch),
          },
        }),
  };
}

/** Blanks typed into a text field do not count as a filter. */
export function hasActiveFilter(filters: AuditFilters): boolean {
  return (
    filters.fromDate.trim() !== "" ||
    filters.toDate.trim() !== "" ||
    filters.eventType !== "" ||
    filters.person !== "" ||
    filters.caseSearch.trim() !== ""
  );
}

export function auditCounterText(
  shown: number,
  scoped: number,
  loaded: number,
  scope: AuditScope | null,
): string {
  const base = `Showing ${shown} of ${scoped} entries`;
  return scope === "full" ? `${base} (${loaded} loaded)` : base;
}

/** The tail of a card's second line: the template version and clause count, when there are any. */
export function auditDetailSuffix(detailsJson: string): string {
  const { templateVersion, clauseUseCount } = readAuditDetails(detailsJson);
  const hasVersion = templateVersion !== "";
  const hasClauses = clauseUseCount > 0;
  if (!hasVersion && !hasClauses) return "";
  let suffix = " | ";
  if (hasVersion) suffix += `Template v${templateVersion}`;
  if (hasVersion && hasClauses) suffix += " | ";
  if (hasClauses) suffix += `${clauseUseCount} clauses`;
  return suffix;
}

export function auditCardLine(entry: AuditRecord): string {
  return `${entry.timestamp} | ${entry.personName} | ${entry.caseTitle}${auditDetailSuffix(entry.detailsJson)}`;
}

/** One exported entry; the key order is the column order of every export. */
export interface AuditExportRow {
  timestamp: string;
  actor: string;
  action: string;
  caseTitle: string;
  caseId: string;
  templateVersion: string;
  clauseUseCount: number;
  details: string;
}

export const AUDIT_EXPORT_ROW_KEYS = [
  "timestamp",
  "actor",
  "action",
  "caseTitle",
  "caseId",
  "templateVersion",
  "clauseUseCount",
  "details",
] as const satisfies readonly (keyof AuditExportRow)[];

export function auditExportRow(entry: AuditRecord): AuditExportRow {
  const details = readAuditDetails(entry.detailsJson);
  return {
    timestamp: entry.timestampIso,
    actor: entry.personName,
    action: auditActionLabel(entry.action),
    caseTitle: entry.caseTitle,
    caseId: entry.caseId ?? "",
    templateVersion: details.templateVersion,
    clauseUseCount: details.clauseUseCount,
    details: entry.detailsJson,
  };
}
