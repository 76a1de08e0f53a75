// "Generate" starts here: a person picks the case whose workspace will build
// the filing. The search text belongs to the screen, so it is still there
// when the picker is opened again.
import { useId, useMemo, useRef } from "react";
import { Badge } from "../shared/Badge";
import { Button } from "../shared/Button";
import { Card } from "../shared/Card";
import { TextField } from "../shared/fields";
import { PICKER_LIST_TIMINGS, useModalPresence } from "../shared/modalPresence";
import { ModalLayer } from "../shared/OverlayLayer";
import { caseMetaLine, caseStatusLabel, filterCases, NO_CASE_FILTER, type PreparedCase } from "./caseFilter";
import { useIncrementalCount } from "./useIncrementalCount";

export interface CasePickerProps {
  open: boolean;
  cases: readonly PreparedCase[];
  search: string;
  onSearchChange: (search: string) => void;
  onClose: () => void;
  /** Called after the picker has been asked to close. */
  onOpenCase: (caseId: string) => void;
  onNewCase: () => void;
}

export function CasePicker({
  open,
  cases,
  search,
  onSearchChange,
  onClose,
  onOpenCase,
  onNewCase,
}: CasePickerProps) {
  const phase = useModalPresence(open, PICKER_LIST_TIMINGS);
  const leadId = useId();
  // The home filters do not narrow the picker: it searches every case.
  const matches = useMemo(() => filterCases(cases, { ...NO_CASE_FILTER, search }), [cases, search]);
  const listRef = useRef<HTMLUListElement | null>(null);
  const { shown, sentinelRef } = useIncrementalCount(matches.length, matches, listRef);
  if (phase === "closed") return null;

  const body =
    cases.length === 0 ? (
      <p className="sv-picker-empty">
        No cases yet. Create a case first, then generate documents from its workspace.
      </p>
    ) : matches.length === 0 ? (
      <p className="sv-picker-empty">No cases match your search.</p>
    ) : (
      <ul className="sv-picker-list" ref={listRef}>
        {matches.slice(0, shown).map((summary) => (
          <li key={summary.id}>
            <Card
              className="sv-picker-card"
              ariaLabel={`Open ${summary.title}`}
              onClick={() => {
                onClose();
                onOpenCase(summary.id);
              }}
            >
              <span className="sv-case-title">{summary.title}</span>
              <span className="sv-case-meta">{caseMetaLine(summary)}</span>
              <Badge variant={summary.status}>{caseStatusLabel(summary.status)}</Badge>
            </Card>
          </li>
        ))}
        {shown < matches.length ? (
          <li className="sv-list-sentinel" ref={sentinelRef} aria-hidden="true" />
        ) : null}
      </ul>
    );

  return (
    <ModalLayer
      phase={phase}
      open={open}
      className="sv-case-picker"
      onDismiss={onClose}
      initialFocusSelector='[data-initial-focus="picker-search"]'
      label="Pick case to generate"
    >
      <div role="dialog" aria-modal="true" aria-label="Pick case to generate" aria-describedby={leadId}>
        <h3 className="modal-title">Generate Document</h3>
        <p className="modal-message sv-picker-lead" id={leadId}>
          Select a case to open its workspace and generate filings.
        </p>
        <TextField
          label="Search cases"
          placeholder="Party names or case number"
          autoComplete="off"
          data-initial-focus="picker-search"
          value={search}
          onChange={(event) => onSearchChange(event.target.value)}
        />
        {body}
        <div className="modal-actions">
          <Button onClick={onClose}>Cancel</Button>
          <Button
            variant="primary"
            onClick={() => {
              onClose();
              onNewCase();
            }}
          >
            New Case
          </Button>
        </div>
      </div>
    </ModalLayer>
  );
}
