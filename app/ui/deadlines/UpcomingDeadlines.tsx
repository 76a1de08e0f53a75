// The home screen's "Upcoming deadlines": the next 14 days across the firm's
// active cases, overdue deadlines first and marked, each opening its case;
// and the whole list as a calendar file.
import { memo, useEffect, useId, useRef } from "react";
import { DEADLINES_CHECK_NOTE } from "../../data/caseDeadlines";
import { UPCOMING_DAYS, type UpcomingDate } from "../../data/upcomingDates";
import { Badge } from "../shared/Badge";
import { Button } from "../shared/Button";
import { DownloadOutcomeLine } from "../shared/DownloadOutcomeLine";
import { useListedRows } from "../shared/useListedRows";
import { listedDateText } from "./deadlineLines";
import { useUpcomingCalendarFile } from "./useUpcomingCalendarFile";
import { useUpcomingDates } from "./useUpcomingDates";
import "./upcoming.css";

export interface UpcomingDeadlinesProps {
  /** Changes when the firm's cases are to be read again. */
  read: number;
  /** Called once the first answer is in. */
  onLoaded: () => void;
  onOpenCase: (caseId: string) => void;
}

const UpcomingItem = memo(function UpcomingItem({
  entry,
  onOpenCase,
}: {
  entry: UpcomingDate;
  onOpenCase: (caseId: string) => void;
}) {
  const when = listedDateText(entry);
  const number = entry.caseNumber === "" ? "" : ` | No. ${entry.caseNumber}`;
  return (
    <li className={entry.overdue ? "sv-upcoming-item sv-upcoming-item--overdue" : "sv-upcoming-item"}>
      <button
        type="button"
        className="sv-upcoming-open"
        aria-label={`${entry.overdue ? "Overdue: " : ""}${entry.label}, ${when}, ${entry.caseTitle}: open case`}
        onClick={() => onOpenCase(entry.caseId)}
      >
        <span className="sv-upcoming-when">{when}</span>
        <span className="sv-upcoming-label">{entry.label}</span>
        <span className="sv-upcoming-case">{`${entry.caseTitle}${number}`}</span>
      </button>
      {entry.overdue ? <Badge className="sv-upcoming-overdue">Overdue</Badge> : null}
    </li>
  );
});

export function UpcomingDeadlines({ read, onLoaded, onOpenCase }: UpcomingDeadlinesProps) {
  const headingId = useId();
  const scrollRef = useRef<HTMLDivElement | null>(null);
  const upcoming = useUpcomingDates(read);
  const { rows, count, sentinelRef } = useListedRows(upcoming.answer, scrollRef);
  const calendar = useUpcomingCalendarFile();
  const loaded = upcoming.answer !== null;
  useEffect(() => {
    if (loaded) onLoaded();
  }, [loaded, onLoaded]);

  return (
    <section className="sv-upcoming" aria-labelledby={headingId} aria-busy={upcoming.updating || undefined}>
      <div className="sv-home-list-head">
        <h2 id={headingId}>Upcoming deadlines</h2>
        <p className="sv-home-count">{`${count} in the next ${UPCOMING_DAYS} days`}</p>
      </div>
      {upcoming.failed ? (
        <p className="sv-home-none status-banner status-error" role="alert">
          Could not read the upcoming deadlines. The list shows what was read before.
        </p>
      ) : null}
      {count === 0 ? (
        <p className="sv-home-none">
          {loaded ? `No deadlines or court dates in the next ${UPCOMING_DAYS} days.` : "Loading…"}
        </p>
      ) : (
        <div className="sv-upcoming-scroll" ref={scrollRef}>
          <ul className="sv-upcoming-list">
            {rows.map((entry) => (
              <UpcomingItem key={`${entry.caseId} ${entry.entryId}`} entry={entry} onOpenCase={onOpenCase} />
            ))}
            {rows.length < count ? (
              <li className="sv-list-sentinel" ref={sentinelRef} aria-hidden="true" />
            ) : null}
          </ul>
        </div>
      )}
      <div className="sv-upcoming-foot">
        <p className="sv-upcoming-note">{DEADLINES_CHECK_NOTE}</p>
        <Button
          size="small"
          disabled={count === 0 || calendar.saving}
          aria-busy={calendar.saving || undefined}
          onClick={() => void calendar.save()}
        >
          Add to calendar (.ics)
        </Button>
      </div>
      <DownloadOutcomeLine line={calendar.line} />
    </section>
  );
}
