// Whether anybody this case names appears in another case of the firm. The
// panel always says where the check stands: a check that could not run must
// never read as one that found nobody.
import { useState } from "react";
import { caseStatusLabel } from "../home/caseFilter";
import { Badge } from "../shared/Badge";
import { Button } from "../shared/Button";
import { CASE_SIDE_LABELS, closenessLabel, type ConflictMatch } from "./conflictCheck";
import type { ConflictCheckView } from "./useConflictCheck";
import "./conflictCheck.css";

export const CONFLICT_CHECK_TEXTS = {
  heading: "Conflict check",
  waiting:
    "Once the parties, the client or the opposing party are named, each is checked against every other case of the firm, archived ones included.",
  loading: "Checking the firm's other cases…",
  failed: "Conflict check could not run: the firm's other cases could not be read.",
  retry: "Try again",
  nobody: "Conflict check ran: nobody in this case appears in another case of the firm.",
  likely: "Likely conflict",
  showAll: (count: number) => `Show all ${count} possible matches`,
} as const;

// A common name in a large firm can match hundreds of people; drawing them
// all on every keystroke would slow the typing. Likely conflicts come first,
// so the first ones shown are the ones that matter most.
export const MATCHES_SHOWN_AT_FIRST = 25;

function countLine(matches: readonly ConflictMatch[]): string {
  const likely = matches.filter((match) => match.likelyConflict).length;
  const possible = matches.length === 1 ? "1 possible match" : `${matches.length} possible matches`;
  if (likely === 0) return `${possible} in other cases of the firm.`;
  return `${possible}, ${likely === 1 ? "1 likely conflict" : `${likely} likely conflicts`}.`;
}

function MatchItem({ match }: { match: ConflictMatch }) {
  const classes = ["sv-conflict-match"];
  if (match.likelyConflict) classes.push("sv-conflict-match--likely");
  return (
    <li className={classes.join(" ")}>
      <p className="sv-conflict-match-case">
        {match.likelyConflict ? (
          <strong className="sv-conflict-flag">{CONFLICT_CHECK_TEXTS.likely}</strong>
        ) : null}
        <span className="sv-conflict-title">{match.caseTitle}</span>
        <Badge variant={match.status}>{caseStatusLabel(match.status)}</Badge>
      </p>
      <p className="sv-conflict-match-names">
        {`${match.typedName} (${CASE_SIDE_LABELS[match.side]} here) · stored as ${match.storedName} (${CASE_SIDE_LABELS[match.storedSide]} there)`}
      </p>
      <p className="sv-conflict-closeness">{closenessLabel(match.closeness)}</p>
    </li>
  );
}

function MatchList({ matches }: { matches: readonly ConflictMatch[] }) {
  const [showingAll, setShowingAll] = useState(false);
  const shown = showingAll ? matches : matches.slice(0, MATCHES_SHOWN_AT_FIRST);
  return (
    <>
      <p className="sv-conflict-count">{countLine(matches)}</p>
      <ul className="sv-conflict-list">
        {shown.map((match) => (
          <MatchItem
            key={`${match.side}\u0000${match.typedName}\u0000${match.caseId}\u0000${match.storedSide}`}
            match={match}
          />
        ))}
      </ul>
      {shown.length < matches.length ? (
        <Button size="small" onClick={() => setShowingAll(true)}>
          {CONFLICT_CHECK_TEXTS.showAll(matches.length)}
        </Button>
      ) : null}
    </>
  );
}

function PanelBody({ check }: { check: ConflictCheckView }) {
  if (check.state === "failed") {
    return (
      <div className="sv-conflict-failed">
        <p>{CONFLICT_CHECK_TEXTS.failed}</p>
        <Button size="small" onClick={check.reload}>
          {CONFLICT_CHECK_TEXTS.retry}
        </Button>
      </div>
    );
  }
  if (!check.namesEntered) return <p className="sv-conflict-note">{CONFLICT_CHECK_TEXTS.waiting}</p>;
  if (check.state === "loading") return <p className="sv-conflict-note">{CONFLICT_CHECK_TEXTS.loading}</p>;
  if (check.matches.length === 0) return <p className="sv-conflict-clear">{CONFLICT_CHECK_TEXTS.nobody}</p>;
  return <MatchList matches={check.matches} />;
}

export function ConflictCheckPanel({ check }: { check: ConflictCheckView }) {
  return (
    <section
      className="sv-ws-section sv-conflict-check"
      aria-labelledby="case-ws-conflict-heading"
      aria-live="polite"
      aria-busy={check.state === "loading"}
    >
      <h2 id="case-ws-conflict-heading" className="sv-ws-section-title">
        {CONFLICT_CHECK_TEXTS.heading}
      </h2>
      <PanelBody check={check} />
    </section>
  );
}
