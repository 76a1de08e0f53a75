// "Court closures": the days the court is closed that no statute lists (a
// court order, a closed clerk's office), which move every case's deadline
// that falls on them to the next court day. The closures live in the firm's
// database, so outside the desktop app, where there is none, the card is not
// offered.
import { useId, useState } from "react";
import { formatCalendarDate, type CourtClosure } from "../../data/courtCalendar";
import { isDesktopRuntime } from "../../platform/bridge";
import { SettingsStatusLine } from "../settings/SettingsStatusLine";
import { Button } from "../shared/Button";
import { Card } from "../shared/Card";
import { ConfirmDialog } from "../shared/ConfirmDialog";
import { TextField } from "../shared/fields";
import { CLOSURES_UNREADABLE, removalMessage, useCourtClosures } from "./useCourtClosures";
import "./courtClosures.css";

export function CourtClosuresCard() {
  if (!isDesktopRuntime()) return null;
  return <CourtClosuresPanel />;
}

function ClosureList({
  closures,
  locked,
  onRemove,
}: {
  closures: readonly CourtClosure[] | null;
  locked: boolean;
  onRemove: (closure: CourtClosure) => void;
}) {
  if (closures === null) return <p className="sv-settings-line">Reading the closures…</p>;
  if (closures.length === 0)
    return <p className="sv-settings-line sv-closures-empty">No closures entered.</p>;
  return (
    <ul className="sv-closures-list" aria-label="Entered court closures">
      {closures.map((closure) => {
        const when = formatCalendarDate(closure.date);
        return (
          <li key={closure.date} className="sv-closures-item">
            <span className="sv-closures-date">{when}</span>
            <span className="sv-closures-reason">{closure.reason}</span>
            <Button
              size="small"
              disabled={locked}
              aria-label={`Remove the closure of ${when}`}
              onClick={() => onRemove(closure)}
            >
              Remove
            </Button>
          </li>
        );
      })}
    </ul>
  );
}

function CourtClosuresPanel() {
  const titleId = useId();
  const card = useCourtClosures();
  // The closure asked about stays named while its dialog fades out.
  const [asked, setAsked] = useState<CourtClosure | null>(null);
  const [asking, setAsking] = useState(false);
  const locked = card.writing !== null;
  const askedWhen = asked === null ? "" : formatCalendarDate(asked.date);

  const askToRemove = (closure: CourtClosure): void => {
    setAsked(closure);
    setAsking(true);
  };

  const confirmRemoval = async (): Promise<void> => {
    if (asked === null) return;
    await card.remove(asked.date);
    setAsking(false);
  };

  return (
    <section aria-labelledby={titleId}>
      <Card className="sv-settings-card" noHoverLift>
        <h2 className="sv-settings-card-title" id={titleId}>
          Court closures
        </h2>
        <p className="sv-settings-line">
          Weekends and Arizona&apos;s legal holidays are already counted. Enter here the other days the court
          is closed: a deadline whose last day falls on one runs to the next court day, for every case.
        </p>
        {card.unreadable ? (
          <p className="sv-settings-status sv-settings-status--error" role="alert">
            {CLOSURES_UNREADABLE}
          </p>
        ) : null}
        <ClosureList closures={card.closures} locked={locked} onRemove={askToRemove} />
        <form
          className="sv-settings-defaults sv-closures-form"
          onSubmit={(event) => {
            event.preventDefault();
            void card.add();
          }}
          noValidate
        >
          <TextField
            id="sv-closure-date"
            label="Date"
            type="date"
            value={card.form.date}
            onChange={(event) => card.setDate(event.target.value)}
          />
          <TextField
            id="sv-closure-reason"
            label="Reason"
            autoComplete="off"
            placeholder="e.g. Clerk's office closed by court order"
            value={card.form.reason}
            onChange={(event) => card.setReason(event.target.value)}
          />
          <div className="sv-settings-actions sv-settings-wide">
            <Button
              type="submit"
              variant="primary"
              disabled={locked}
              aria-busy={card.writing === "add" || undefined}
            >
              {card.writing === "add" ? "Adding…" : "Add closure"}
            </Button>
          </div>
        </form>
        <p className="sv-settings-note sv-closures-note" aria-live="polite">
          {card.note ?? ""}
        </p>
        <SettingsStatusLine status={card.status} label="Court closures status" />
      </Card>
      <ConfirmDialog
        open={asking}
        title={`Remove the closure of ${askedWhen}?`}
        message={asked === null ? "" : removalMessage(asked.date)}
        confirmLabel="Remove closure"
        variant="danger"
        busy={card.writing === "remove"}
        onConfirm={() => void confirmRemoval()}
        onCancel={() => setAsking(false)}
      />
    </section>
  );
}
