// The lower part of the home screen once cases exist: search and filters over
// the case list, and the drafts list, which the filters leave alone. Both
// lists are asked of the store, which counts and reads them where they are
// stored; `casesRead` and `draftsRead` change when a list is to be read again.
import { memo, useCallback, useEffect, useMemo, useState } from "react";
import type { CaseStatus, CaseSummary } from "../../data/cases";
import { DataStore } from "../../data/dataStore";
import type { WorkspaceDraftEntry } from "../../data/drafts";
import { SelectField, TextField } from "../shared/fields";
import { ARIZONA_COUNTIES } from "../workspace/intakeFields";
import { caseListQuery, NO_CASE_FILTER, type CaseFilter } from "./caseFilter";
import { RecentCases, RecentDrafts } from "./CaseLists";
import { useListAnswer } from "../shared/useListAnswer";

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
  casesRead: number;
  draftsRead: number;
  /** Called once both lists hold their first answers. */
  onLoaded: () => void;
  onOpenCase: (caseId: string) => void;
  onToggleStatus: (summary: CaseSummary) => void;
  onDeleteDraft: (draft: WorkspaceDraftEntry) => void;
}

const findWorkspaceDrafts = () => DataStore.findWorkspaceDrafts();

function ListFailure({ what }: { what: string }) {
  return (
    <p className="sv-home-none status-banner status-error" role="alert">
      {`Could not read the ${what}. The list shows what was read before.`}
    </p>
  );
}

export function CaseLists({
  casesRead,
  draftsRead,
  onLoaded,
  onOpenCase,
  onToggleStatus,
  onDeleteDraft,
}: CaseListsProps) {
  const [filter, setFilter] = useState<CaseFilter>(NO_CASE_FILTER);
  const findCases = useMemo(() => {
    const query = caseListQuery(filter);
    return (signal: AbortSignal) => DataStore.findCases(query, signal);
  }, [filter]);
  const cases = useListAnswer(findCases, casesRead);
  const drafts = useListAnswer(findWorkspaceDrafts, draftsRead);
  const loaded = cases.answer !== null && drafts.answer !== null;
  useEffect(() => {
    if (loaded) onLoaded();
  }, [loaded, onLoaded]);

  const set = useCallback(
    (change: Partial<CaseFilter>): void => setFilter((current) => ({ ...current, ...change })),
    [],
  );
  return (
    <>
      <CaseFilterFields filter={filter} onChange={set} />
      {cases.failed ? <ListFailure what="cases" /> : null}
      {drafts.failed ? <ListFailure what="drafts" /> : null}
      <div className="sv-home-lists">
        <RecentCases
          cases={cases.answer}
          updating={cases.updating}
          onOpen={onOpenCase}
          onToggleStatus={onToggleStatus}
        />
        <RecentDrafts drafts={drafts.answer} onResume={onOpenCase} onDelete={onDeleteDraft} />
      </div>
    </>
  );
}

const CaseFilterFields = memo(function CaseFilterFields({
  filter,
  onChange,
}: {
  filter: CaseFilter;
  onChange: (change: Partial<CaseFilter>) => void;
}) {
  return (
    <section className="sv-home-filters" aria-label="Search and filters">
      <TextField
        className="sv-home-search"
        label="Search cases"
        placeholder="Party names or case number"
        autoComplete="off"
        value={filter.search}
        onChange={(event) => onChange({ search: event.target.value })}
      />
      <SelectField
        label="County"
        options={COUNTY_OPTIONS}
        value={filter.county}
        onChange={(event) => onChange({ county: event.target.value })}
      />
      <SelectField
        label="Status"
        options={STATUS_OPTIONS}
        value={filter.status}
        onChange={(event) => onChange({ status: statusFilterValue(event.target.value) })}
      />
    </section>
  );
});
