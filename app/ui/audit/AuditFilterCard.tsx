// The filter card: the five filter fields, "Clear filters", the counter and
// the export buttons. It holds no state; the screen owns the filters.
import { LABELLED_AUDIT_ACTIONS } from "../../data/audit";
import { Button } from "../shared/Button";
import { Card } from "../shared/Card";
import { SelectField, TextField, type SelectOption } from "../shared/fields";
import type { AuditFilters } from "./auditRules";

export type AuditExportFormat = "csv" | "excel" | "pdf";

const EVENT_TYPE_OPTIONS: readonly SelectOption[] = [
  { value: "", label: "All event types" },
  ...LABELLED_AUDIT_ACTIONS.map((action) => ({ value: action.id, label: action.label })),
];

export interface AuditFilterCardProps {
  filters: AuditFilters;
  people: readonly string[];
  canClear: boolean;
  counter: string;
  /** One field changed; applied to the filters as they are by then, so quick changes in a row all count. */
  onChange: (key: keyof AuditFilters, value: string) => void;
  onClear: () => void;
  onExport: (format: AuditExportFormat) => void;
}

export function AuditFilterCard({
  filters,
  people,
  canClear,
  counter,
  onChange,
  onClear,
  onExport,
}: AuditFilterCardProps) {
  const set = (key: keyof AuditFilters) => (value: string) => onChange(key, value);
  const personOptions: SelectOption[] = [
    { value: "", label: "All people" },
    ...people.map((name) => ({ value: name, label: name })),
  ];
  return (
    <section aria-labelledby="sv-audit-filters-title">
      <Card className="sv-audit-filters" noHoverLift>
        <h2 className="sv-audit-filters-title" id="sv-audit-filters-title">
          Filters
        </h2>
        <p className="sv-audit-filters-lead">
          Narrow by date, event type, person, or case title / ID. Exports use the filtered list.
        </p>
        <div className="sv-audit-filter-grid">
          <TextField
            id="sv-audit-from"
            label="From date"
            type="date"
            value={filters.fromDate}
            onChange={(event) => set("fromDate")(event.target.value)}
          />
          <TextField
            id="sv-audit-to"
            label="To date"
            type="date"
            value={filters.toDate}
            onChange={(event) => set("toDate")(event.target.value)}
          />
          <SelectField
            id="sv-audit-event"
            label="Event type"
            options={EVENT_TYPE_OPTIONS}
            value={filters.eventType}
            onChange={(event) => set("eventType")(event.target.value)}
          />
          <SelectField
            id="sv-audit-person"
            label="Person"
            options={personOptions}
            value={filters.person}
            onChange={(event) => set("person")(event.target.value)}
          />
          <TextField
            id="sv-audit-case"
            className="sv-audit-filter-wide"
            label="Case (search title or ID)"
            placeholder="e.g. Maricopa or case UUID"
            value={filters.caseSearch}
            onChange={(event) => set("caseSearch")(event.target.value)}
          />
        </div>
        <div className="sv-audit-filter-footer">
          <Button size="small" disabled={!canClear} onClick={onClear}>
            Clear filters
          </Button>
          <p className="sv-audit-counter" role="status" aria-live="polite">
            {counter}
          </p>
        </div>
        <div className="sv-audit-exports">
          <Button onClick={() => onExport("csv")}>Export CSV</Button>
          <Button onClick={() => onExport("excel")}>Export Excel</Button>
          <Button onClick={() => onExport("pdf")}>Export PDF</Button>
        </div>
      </Card>
    </section>
  );
}
