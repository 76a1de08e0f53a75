// The lower part of the home screen once cases exist: search and filters over
// the case list, and the drafts list, which the filters leave alone.
import { useDeferredValue, useMemo, useState } from "react";
import type { CaseStatus, CaseSummary } from "../../data/cases";
import type { WorkspaceDraftEntry } from "../../data/drafts";
import { SelectField, TextField } from "../shared/fields";
import { ARIZONA_COUNTIES } from "../workspace/intakeFields";
import { filterCases, NO_CASE_FILTER, type CaseFilter, type PreparedCase } from "./caseFilter";
import { RecentCases, RecentDrafts } from "./CaseLists";

const COUNTY_OPTIONS = [
  { value: "", label: "All counties" },
  ...ARIZONA_COUNTIES.map((county) => ({ value: county, label: county })),
];

const STATUS_OPTIONS = [
  { value: "", label: "All statuses" },
  { value: "active", label: "Active" },
  { value: "archived", label: "Archived" },
];

function statusFilterValue(value: string): CaseStatus | "" {
  return value === "active" || value === "archived" ? value : "";
}

export interface CaseListsProps {
  cases: readonly PreparedCase[];
  drafts: readonly WorkspaceDraftEntry[];
  onOpenCase: (caseId: string) => void;
  onToggleStatus: (summary: CaseSummary) => void;
  onDeleteDraft: (draft: WorkspaceDraftEntry) => void;
}

export function CaseLists({ cases, drafts, onOpenCase, onToggleStatus, onDeleteDraft }: CaseListsProps) {
  const [filter, setFilter] = useState<CaseFilter>(NO_CASE_FILTER);
  // The field answers the key at once; the list follows in a render of its
  // own that a further key may overtake, so typing never waits on the cards.
  const listedFilter = useDeferredValue(filter);
  const filtered = useMemo(() => filterCases(cases, listedFilter), [cases, listedFilter]);
  const set = (change: Partial<CaseFilter>): void => setFilter((current) => ({ ...current, ...change }));
  return (
    <>
      <section className="sv-home-filters" aria-label="Search and filters">
        <TextField
          className="sv-home-search"
          label="Search cases"
          placeholder="Party names or case number"
          autoComplete="off"
          value={filter.search}
          onChange={(event) => set({ search: event.target.value })}
        />
        <SelectField
          label="County"
          options={COUNTY_OPTIONS}
          value={filter.county}
          onChange={(event) => set({ county: event.target.value })}
        />
        <SelectField
          label="Status"
          options={STATUS_OPTIONS}
          value={filter.status}
          onChange={(event) => set({ status: statusFilterValue(event.target.value) })}
        />
      </section>
      <div className="sv-home-lists">
        <RecentCases
          cases={filtered}
          updating={listedFilter !== filter}
          onOpen={onOpenCase}
          onToggleStatus={onToggleStatus}
        />
        <RecentDrafts drafts={drafts} onResume={onOpenCase} onDelete={onDeleteDraft} />
      </div>
    </>
  );
}
