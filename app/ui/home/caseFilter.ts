// The home list's search and filters. A firm may hold thousands of cases and
// the list is filtered on every keystroke, so the lower-cased text each case is
// matched against is built once per load, not once per keystroke.
import type { CaseStatus, CaseSummary } from "../../data/cases";
import type { WorkspaceDraftEntry } from "../../data/drafts";
import { serviceBranchLabel } from "../../data/serviceBranches";

export interface CaseFilter {
  search: string;
  /** Empty for every county. */
  county: string;
  /** Empty for every status. */
  status: CaseStatus | "";
}

export const NO_CASE_FILTER: CaseFilter = { search: "", county: "", status: "" };

export interface PreparedCase {
  summary: CaseSummary;
  /** "{title} {caseNumber}" in lower case. */
  searchKey: string;
  countyKey: string;
}

export function prepareCases(cases: readonly CaseSummary[]): PreparedCase[] {
  return cases.map((summary) => ({
    summary,
    searchKey: `${summary.title} ${summary.caseNumber}`.toLowerCase(),
    countyKey: summary.county.toLowerCase(),
  }));
}

/** The search text as it is matched: trimmed and lower-cased. */
export function searchNeedle(search: string): string {
  return search.trim().toLowerCase();
}

/** The cases that pass the search, county and status, in their listed order. */
export function filterCases(cases: readonly PreparedCase[], filter: CaseFilter): CaseSummary[] {
  const needle = searchNeedle(filter.search);
  const county = filter.county.toLowerCase();
  const { status } = filter;
  const passed: CaseSummary[] = [];
  for (const entry of cases) {
    if (needle !== "" && !entry.searchKey.includes(needle)) continue;
    if (county !== "" && entry.countyKey !== county) continue;
    if (status !== "" && entry.summary.status !== status) continue;
    passed.push(entry.summary);
  }
  return passed;
}

/** "{county} County | No. {caseNumber} | {documentCount} documents | {service branch}". */
export function caseMetaLine(summary: CaseSummary): string {
  return `${summary.county} County | No. ${summary.caseNumber} | ${summary.documentCount} documents | ${serviceBranchLabel(summary.serviceBranch)}`;
}

/** "{county} County | No. {caseNumber} | Saved {savedAt}". */
export function draftMetaLine(draft: WorkspaceDraftEntry): string {
  return `${draft.county} County | No. ${draft.caseNumber} | Saved ${draft.savedAt}`;
}

export function caseStatusLabel(status: CaseStatus): string {
  return status === "archived" ? "Archived" : "Active";
}
