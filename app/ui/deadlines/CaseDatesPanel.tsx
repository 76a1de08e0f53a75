// The "Dates" card of a stored case: its key dates and court dates as
// staff enter them, the deadlines that follow as they type, and the file that
// puts those still ahead into a calendar. The state and writes live in
// useCaseDates; this component draws them.
import { SERVICE_PLACES, DEADLINES_CHECK_NOTE, type CaseDeadline } from "../../data/caseDeadlines";
import type { CourtDate } from "../../data/caseDates";
import { formatCalendarDate } from "../../data/courtCalendar";
import { Button } from "../shared/Button";
import { ConfirmDialog } from "../shared/ConfirmDialog";
import { DownloadOutcomeLine } from "../shared/DownloadOutcomeLine";
import { SelectField, TextField } from "../shared/fields";
import {
  DEADLINE_MARK_LABELS,
  deadlineMark,
  KEY_DATE_FIELDS,
  type CaseDatesForm,
  type CourtDateRow,
} from "./caseDatesForm";
import { CASE_DATES_TEXTS, useCaseDates, type CaseDatesView, type StatusLine } from "./useCaseDates";
import "./caseDates.css";

export const CASE_DATES_PANEL_TEXTS = {
  heading: "Dates",
  whereServed: "Where served",
  placeNotChosen: "Not entered",
  courtDates: "Court dates",
  noCourtDates: "No court dates entered.",
  addCourtDate: "Add court date",
  save: "Save dates",
  saving: "Saving…",
  deadlines: "Deadlines",
  noDeadlines: "Enter the petition's filing date or the date of service to see the deadlines that follow.",
  setByCourt: "Set by the court",
  addToCalendar: "Add to calendar (.ics)",
  saveAndAddToCalendar: "Save and add to calendar (.ics)",
  calendarHint: "The file holds the unmet deadlines, the earliest dates and the court dates as saved.",
  conflictTitle: "Case dates were updated elsewhere",
  conflictMessage: (name: string) =>
    `The case's dates were updated by ${name} while you were editing. Their dates are shown now; enter your changes again if they are still needed.`,
  retry: "Try again",
} as const;

const TEXTS = CASE_DATES_PANEL_TEXTS;
const SERVICE_PLACE_OPTIONS = [
  { value: "", label: TEXTS.placeNotChosen },
  ...SERVICE_PLACES.map((place) => ({ value: place.id, label: place.label })),
];

type Editing = CaseDatesView["editing"];

function KeyDateFields({ form, editing }: { form: CaseDatesForm; editing: Editing }) {
  return (
    <div className="sv-case-dates-keys">
      {KEY_DATE_FIELDS.map(({ key, label }) => (
        <div key={key} className="sv-case-dates-key">
          <TextField
            id={`case-dates-${key}`}
            label={label}
            type="date"
            value={form.keyDates[key]}
            onChange={(event) => editing.changeKeyDate(key, event.target.value)}
          />
          {key === "respondentServed" ? (
            <SelectField
              id="case-dates-servicePlace"
              label={TEXTS.whereServed}
              options={SERVICE_PLACE_OPTIONS}
              value={form.servicePlace}
              onChange={(event) => editing.changeServicePlace(event.target.value)}
            />
          ) : null}
        </div>
      ))}
    </div>
  );
}

function CourtDateFields({ row, number, editing }: { row: CourtDateRow; number: number; editing: Editing }) {
  const name = row.label.trim() === "" ? `Court date ${number}` : row.label.trim();
  const base = `case-dates-court-${row.id}`;
  return (
    <fieldset className="sv-case-dates-court-row">
      <legend>{`Court date ${number}`}</legend>
      <TextField
        id={`${base}-label`}
        label="Label"
        value={row.label}
        onChange={(event) => editing.changeCourtDate(row.id, "label", event.target.value)}
      />
      <TextField
        id={`${base}-date`}
        label="Date"
        type="date"
        value={row.date}
        onChange={(event) => editing.changeCourtDate(row.id, "date", event.target.value)}
      />
      <TextField
        id={`${base}-time`}
        label="Time (optional)"
        type="time"
        value={row.time}
        onChange={(event) => editing.changeCourtDate(row.id, "time", event.target.value)}
      />
      <Button size="small" aria-label={`Remove ${name}`} onClick={() => editing.removeCourtDate(row.id)}>
        Remove
      </Button>
    </fieldset>
  );
}

function CourtDatesEditor({ rows, editing }: { rows: readonly CourtDateRow[]; editing: Editing }) {
  return (
    <div className="sv-case-dates-court">
      <h3 className="sv-case-dates-subtitle">{TEXTS.courtDates}</h3>
      {rows.length === 0 ? <p className="sv-case-dates-note">{TEXTS.noCourtDates}</p> : null}
      {rows.map((row, index) => (
        <CourtDateFields key={row.id} row={row} number={index + 1} editing={editing} />
      ))}
      <Button size="small" onClick={editing.addCourtDate}>
        {TEXTS.addCourtDate}
      </Button>
    </div>
  );
}

function StatusText({ status }: { status: StatusLine | null }) {
  if (status === null) return null;
  const error = status.kind === "error";
  return (
    <p
      className={`status-line sv-case-dates-status ${error ? "status-error" : "status-success"}`}
      role={error ? "alert" : "status"}
    >
      {status.text}
    </p>
  );
}

function DeadlineItem({ deadline, today }: { deadline: CaseDeadline; today: string }) {
  const mark = deadlineMark(deadline, today);
  return (
    <li className={`sv-case-deadline sv-case-deadline--${mark ?? "ahead"}`} data-deadline={deadline.id}>
      <p className="sv-case-deadline-head">
        {mark === null ? null : (
          <strong className="sv-case-deadline-mark">{DEADLINE_MARK_LABELS[mark]}</strong>
        )}
        <span className="sv-case-deadline-date">{formatCalendarDate(deadline.date)}</span>
        <span className="sv-case-deadline-label">{deadline.label}</span>
      </p>
      <p className="sv-case-deadline-rule">{deadline.rule}</p>
      <p className="sv-case-deadline-counting">{deadline.counting}</p>
    </li>
  );
}

function courtDateWhen(courtDate: CourtDate): string {
  const day = formatCalendarDate(courtDate.date);
  return courtDate.time === null ? day : `${day}, ${courtDate.time}`;
}

function CourtDateList({ courtDates }: { courtDates: readonly CourtDate[] }) {
  if (courtDates.length === 0) return null;
  return (
    <>
      <h4 className="sv-case-dates-minor">{TEXTS.setByCourt}</h4>
      <ul className="sv-case-dates-list" aria-label={TEXTS.setByCourt}>
        {courtDates.map((courtDate) => (
          <li key={courtDate.id} className="sv-case-court-date">
            <span className="sv-case-deadline-date">{courtDateWhen(courtDate)}</span>
            <span className="sv-case-deadline-label">
              {courtDate.label.trim() === "" ? TEXTS.courtDates : courtDate.label.trim()}
            </span>
          </li>
        ))}
      </ul>
    </>
  );
}

function DeadlineList({ view }: { view: CaseDatesView }) {
  return (
    <div className="sv-case-dates-deadlines">
      <h3 className="sv-case-dates-subtitle">{TEXTS.deadlines}</h3>
      {view.deadlines.length === 0 ? (
        <p className="sv-case-dates-note">{TEXTS.noDeadlines}</p>
      ) : (
        <>
          <ul className="sv-case-dates-list" aria-label={TEXTS.deadlines}>
            {view.deadlines.map((deadline) => (
              <DeadlineItem key={deadline.id} deadline={deadline} today={view.today} />
            ))}
          </ul>
          <p className="sv-case-dates-check">{DEADLINES_CHECK_NOTE}</p>
        </>
      )}
      <CourtDateList courtDates={view.courtDates} />
    </div>
  );
}

function PanelBody({ view }: { view: CaseDatesView }) {
  if (view.loadState === "loading") return <p className="sv-case-dates-note">{CASE_DATES_TEXTS.loading}</p>;
  if (view.loadState === "failed") {
    return (
      <div className="sv-case-dates-failed">
        <p role="alert">{CASE_DATES_TEXTS.loadFailed}</p>
        <Button size="small" onClick={view.retryLoad}>
          {TEXTS.retry}
        </Button>
      </div>
    );
  }
  const busy = view.running !== null;
  return (
    <>
      <KeyDateFields form={view.form} editing={view.editing} />
      <CourtDatesEditor rows={view.form.courtDates} editing={view.editing} />
      <div className="sv-case-dates-actions">
        <Button variant="primary" disabled={busy} aria-busy={view.running === "save"} onClick={view.save}>
          {view.running === "save" ? TEXTS.saving : TEXTS.save}
        </Button>
      </div>
      <StatusText status={view.status} />
      <DeadlineList view={view} />
      <div className="sv-case-dates-calendar">
        <Button disabled={busy} aria-busy={view.running === "calendar"} onClick={view.addToCalendar}>
          {view.unsaved ? TEXTS.saveAndAddToCalendar : TEXTS.addToCalendar}
        </Button>
        <p className="sv-case-dates-note">{TEXTS.calendarHint}</p>
      </div>
      <DownloadOutcomeLine line={view.downloadLine} />
    </>
  );
}

export function CaseDatesPanel({ caseId, caseTitle }: { caseId: string; caseTitle: string }) {
  const view = useCaseDates(caseId, caseTitle);
  return (
    <section
      className="marble-card marble-card--static sv-case-dates"
      aria-labelledby="case-dates-heading"
      aria-busy={view.loadState === "loading" || view.running !== null}
    >
      <h2 id="case-dates-heading" className="sv-case-dates-title">
        {TEXTS.heading}
      </h2>
      <PanelBody view={view} />
      <ConfirmDialog
        open={view.updatedBy !== null}
        singleButton
        title={TEXTS.conflictTitle}
        message={TEXTS.conflictMessage(view.updatedBy ?? "")}
        confirmLabel="OK"
        onConfirm={view.dismissUpdatedBy}
        onCancel={view.dismissUpdatedBy}
      />
    </section>
  );
}
