// The two lists of the home screen. Cards are read and drawn a batch at a
// time (see useListedRows); the count lines always give the full number.
import { memo, useId, useRef } from "react";
import type { CaseSummary } from "../../data/cases";
import { todayCalendarDate } from "../../data/courtCalendar";
import type { WorkspaceDraftEntry } from "../../data/drafts";
import { Badge } from "../shared/Badge";
import { Button } from "../shared/Button";
import { Card } from "../shared/Card";
import { nextDateLine, isOverdue } from "../deadlines/deadlineLines";
import { caseMetaLine, caseStatusLabel, draftMetaLine } from "./caseFilter";
import type { ListAnswer } from "../shared/useListAnswer";
import { cardEnterDelayMs, useListedRows } from "../shared/useListedRows";

const CARD_FADE_STEP_MS = 50;

interface CaseCardProps {
  summary: CaseSummary;
  /** The day the card's next date is judged against. */
  today: string;
  index: number;
  onOpen: (caseId: string) => void;
  onToggleStatus: (summary: CaseSummary) => void;
}

// Memoised: a keystroke in the search field re-renders the list, and the
// cards that stay need not be drawn again.
const CaseCard = memo(function CaseCard({ summary, today, index, onOpen, onToggleStatus }: CaseCardProps) {
  const archived = summary.status === "archived";
  return (
    <li className="sv-fade-up" style={{ animationDelay: `${cardEnterDelayMs(index, CARD_FADE_STEP_MS)}ms` }}>
      <Card className="sv-case-card">
        <button
          type="button"
          className="sv-case-open"
          aria-label={`Open case ${summary.title}`}
          onClick={() => onOpen(summary.id)}
        >
          <span className="sv-case-title">{summary.title}</span>
          <span className="sv-case-meta">{caseMetaLine(summary)}</span>
          {summary.nextDate === null ? null : (
            <span
              className={
                isOverdue(summary.nextDate, today) ? "sv-case-next sv-case-next--overdue" : "sv-case-next"
              }
            >
              {nextDateLine(summary.nextDate, today)}
            </span>
          )}
        </button>
        <span className="sv-case-side">
          <Badge variant={summary.status}>{caseStatusLabel(summary.status)}</Badge>
          <Button size="small" onClick={() => onToggleStatus(summary)}>
            {archived ? "Unarchive" : "Archive"}
          </Button>
        </span>
      </Card>
    </li>
  );
});

export interface RecentCasesProps {
  cases: ListAnswer<CaseSummary> | null;
  /** The list still shows the answer to the filter before the latest key. */
  updating?: boolean;
  onOpen: (caseId: string) => void;
  onToggleStatus: (summary: CaseSummary) => void;
}

// Memoised: while the list waits for the answer to the search field, the
// field's own render passes the same answer and must not draw the cards again.
export const RecentCases = memo(function RecentCases({
  cases,
  updating = false,
  onOpen,
  onToggleStatus,
}: RecentCasesProps) {
  const headingId = useId();
  const scrollRef = useRef<HTMLDivElement | null>(null);
  const { rows, count, sentinelRef } = useListedRows(cases, scrollRef);
  const today = todayCalendarDate();
  return (
    <section className="sv-home-list" aria-labelledby={headingId} aria-busy={updating || undefined}>
      <div className="sv-home-list-head">
        <h2 id={headingId}>Recent cases</h2>
        <p className="sv-home-count">{`Showing ${count} matters`}</p>
      </div>
      {count === 0 ? (
        <p className="sv-home-none">No cases match your search or filters.</p>
      ) : (
        <div className="sv-home-list-scroll" ref={scrollRef}>
          <ul className="sv-card-list">
            {rows.map((summary, index) => (
              <CaseCard
                key={summary.id}
                summary={summary}
                today={today}
                index={index}
                onOpen={onOpen}
                onToggleStatus={onToggleStatus}
              />
            ))}
            {rows.length < count ? (
              <li className="sv-list-sentinel" ref={sentinelRef} aria-hidden="true" />
            ) : null}
          </ul>
        </div>
      )}
    </section>
  );
});

export interface RecentDraftsProps {
  drafts: ListAnswer<WorkspaceDraftEntry> | null;
  onResume: (caseId: string) => void;
  onDelete: (draft: WorkspaceDraftEntry) => void;
}

// Memoised: the filters above re-render their parent on every keystroke, and
// the drafts list does not depend on them.
export const RecentDrafts = memo(function RecentDrafts({ drafts, onResume, onDelete }: RecentDraftsProps) {
  const headingId = useId();
  const scrollRef = useRef<HTMLDivElement | null>(null);
  const { rows, count, sentinelRef } = useListedRows(drafts, scrollRef);
  return (
    <section className="sv-home-list" aria-labelledby={headingId}>
      <div className="sv-home-list-head">
        <h2 id={headingId}>Recent Drafts</h2>
        <p className="sv-home-count">{`Showing ${count} drafts`}</p>
      </div>
      {count === 0 ? (
        <p className="sv-home-none">No drafts yet.</p>
      ) : (
        <div className="sv-home-list-scroll" ref={scrollRef}>
          <ul className="sv-card-list">
            {rows.map((draft, index) => (
              <li
                key={draft.draftId}
                className="sv-fade-up"
                style={{ animationDelay: `${cardEnterDelayMs(index, CARD_FADE_STEP_MS)}ms` }}
              >
                <Card className="sv-case-card">
                  <button
                    type="button"
                    className="sv-case-open"
                    aria-label={`Resume draft for ${draft.caseTitle}`}
                    onClick={() => onResume(draft.caseId)}
                  >
                    <span className="sv-case-title">{draft.caseTitle}</span>
                    <span className="sv-case-meta">{draftMetaLine(draft)}</span>
                  </button>
                  <span className="sv-case-side">
                    <Button size="small" onClick={() => onResume(draft.caseId)}>
                      Resume
                    </Button>
                    <Button size="small" danger onClick={() => onDelete(draft)}>
                      Delete Draft
                    </Button>
                  </span>
                </Card>
              </li>
            ))}
            {rows.length < count ? (
              <li className="sv-list-sentinel" ref={sentinelRef} aria-hidden="true" />
            ) : null}
          </ul>
        </div>
      )}
    </section>
  );
});
