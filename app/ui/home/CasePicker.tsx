// "Generate" starts here: a person picks the case whose workspace will build
// the filing. The search text belongs to the screen, so it is still there
// when the picker is opened again. The picker asks the store for its own
// matches, and only while it is shown.
import { useId, useMemo, useRef } from "react";
import { DataStore } from "../../data/dataStore";
import { Badge } from "../shared/Badge";
import { Button } from "../shared/Button";
import { Card } from "../shared/Card";
import { TextField } from "../shared/fields";
import { PICKER_LIST_TIMINGS, useModalPresence } from "../shared/modalPresence";
import { ModalLayer } from "../shared/OverlayLayer";
import { caseListQuery, caseMetaLine, caseStatusLabel, NO_CASE_FILTER } from "./caseFilter";
import { useListAnswer } from "../shared/useListAnswer";
import { useListedRows } from "../shared/useListedRows";

export interface CasePickerProps {
  open: boolean;
  /** Every case of the firm, whatever the search. */
  totalCases: number;
  /** Changes when the cases are to be read again. */
  casesRead: number;
  search: string;
  onSearchChange: (search: string) => void;
  onClose: () => void;
  /** Called after the picker has been asked to close. */
  onOpenCase: (caseId: string) => void;
  onNewCase: () => void;
}

export function CasePicker({
  open,
  totalCases,
  casesRead,
  search,
  onSearchChange,
  onClose,
  onOpenCase,
  onNewCase,
}: CasePickerProps) {
  const phase = useModalPresence(open, PICKER_LIST_TIMINGS);
  const leadId = useId();
  const shown = phase !== "closed";
  // The home filters do not narrow the picker: it searches every case.
  const findMatches = useMemo(() => {
    if (!shown) return null;
    const query = caseListQuery({ ...NO_CASE_FILTER, search });
    return (signal: AbortSignal) => DataStore.findCases(query, signal);
  }, [shown, search]);
  const { answer, updating } = useListAnswer(findMatches, casesRead);
  const listRef = useRef<HTMLUListElement | null>(null);
  const { rows, count, sentinelRef } = useListedRows(answer, listRef);
  if (!shown) return null;

  const body =
    totalCases === 0 ? (
      <p className="sv-picker-empty">
        No cases yet. Create a case first, then generate documents from its workspace.
      </p>
    ) : answer === null ? (
      <p className="sv-picker-empty">Loading cases…</p>
    ) : count === 0 ? (
      <p className="sv-picker-empty">No cases match your search.</p>
    ) : (
      <ul className="sv-picker-list" ref={listRef} aria-busy={updating || undefined}>
        {rows.map((summary) => (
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
        {rows.length < count ? (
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
