// The home list's search and filters. The store reads them in SQL over the
// whole firm; the rule itself is written here once, and the store uses it to
// settle whatever its index cannot settle alone.
import type { CaseListQuery, CaseSearchTarget } from "../../data/caseList";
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

/** The search text as it is matched: trimmed and lower-cased. */
export function searchNeedle(search: string): string {
  return search.trim().toLowerCase();
}

/** Whether "{title} {caseNumber}", lower-cased, holds the needle. */
export function caseMatchesSearch(target: CaseSearchTarget, needle: string): boolean {
  return `${target.title} ${target.caseNumber}`.toLowerCase().includes(needle);
}

/** Whether a case passes the search, county and status. */
export function caseMatchesFilter(summary: CaseSummary, filter: CaseFilter): boolean {
  const needle = searchNeedle(filter.search);
  if (needle !== "" && !caseMatchesSearch(summary, needle)) return false;
  if (filter.county !== "" && summary.county.toLowerCase() !== filter.county.toLowerCase()) return false;
  return filter.status === "" || summary.status === filter.status;
}

/** The store's question for a filter. */
export function caseListQuery(filter: CaseFilter): CaseListQuery {
  const needle = searchNeedle(filter.search);
  return {
    ...(needle === ""
      ? {}
      : { search: { text: filter.search, matches: (target) => caseMatchesSearch(target, needle) } }),
    ...(filter.county === "" ? {} : { county: filter.county }),
    ...(filter.status === "" ? {} : { status: filter.status }),
  };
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
