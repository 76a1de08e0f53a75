// The matching entries, newest first, one card each. Only the cards in view
// (and a few around them) are drawn, so a log of a hundred thousand entries
// costs what a screenful costs; rows are read from the store a page at a time.
import { useEffect, useLayoutEffect, useRef, useState, type CSSProperties } from "react";
import { auditActionLabel } from "../../data/audit";
import type { AuditMatches } from "../../data/auditSearch";
import { Card } from "../shared/Card";
import { auditCardLine } from "./auditRules";
import { useAuditPages, type AuditRows } from "./useAuditPages";

/** Each card's pitch in root-font units; the card itself is a little shorter (see audit.css). */
const ROW_PITCH_REM = 6;
/** Cards drawn above and below the ones in view, so a fast scroll rarely shows a blank. */
const OVERSCAN_ROWS = 8;
/** The view's height before the first layout (and where nothing is laid out, as in jsdom). */
const FALLBACK_VIEW_PX = 720;

function rootFontPx(): number {
  const size = Number.parseFloat(getComputedStyle(document.documentElement).fontSize);
  return Number.isFinite(size) && size > 0 ? size : 16;
}

function visibleRange(scrollTop: number, viewHeight: number, pitch: number, count: number) {
  const first = Math.max(0, Math.floor(scrollTop / pitch) - OVERSCAN_ROWS);
  const last = Math.min(count, Math.ceil((scrollTop + viewHeight) / pitch) + OVERSCAN_ROWS);
  return { first, last };
}

function useScrollWindow(matches: AuditMatches) {
  const count = matches.count;
  const viewport = useRef<HTMLDivElement>(null);
  const [pitch] = useState(() => ROW_PITCH_REM * rootFontPx());
  const [view, setView] = useState({ scrollTop: 0, height: FALLBACK_VIEW_PX });
  useEffect(() => {
    const element = viewport.current;
    if (element === null) return;
    let frame = 0;
    const measure = () => {
      frame = 0;
      setView({ scrollTop: element.scrollTop, height: element.clientHeight || FALLBACK_VIEW_PX });
    };
    const onScroll = () => {
      if (frame === 0) frame = requestAnimationFrame(measure);
    };
    measure();
    element.addEventListener("scroll", onScroll, { passive: true });
    // The view's height follows the window's.
    window.addEventListener("resize", onScroll);
    return () => {
      element.removeEventListener("scroll", onScroll);
      window.removeEventListener("resize", onScroll);
      if (frame !== 0) cancelAnimationFrame(frame);
    };
  }, []);
  // A new answer to the filters is read from its first entry, wherever the last one was scrolled to.
  // Before the answer is painted: a scroll made once the new count shows must stay where it was put.
  useLayoutEffect(() => {
    const element = viewport.current;
    if (element === null || element.scrollTop === 0) return;
    element.scrollTop = 0;
  }, [matches]);
  return { viewport, pitch, ...visibleRange(view.scrollTop, view.height, pitch, count) };
}

function AuditEntryCard({ rows, index }: { rows: AuditRows; index: number }) {
  const entry = rows.at(index);
  if (entry === undefined) {
    return (
      <Card className="sv-audit-card sv-audit-card--pending" noHoverLift>
        <p className="sv-audit-card-action">Loading…</p>
        <p className="sv-audit-card-line">&nbsp;</p>
      </Card>
    );
  }
  const line = auditCardLine(entry);
  return (
    <Card className="sv-audit-card" noHoverLift>
      <p className="sv-audit-card-action">{auditActionLabel(entry.action)}</p>
      <p className="sv-audit-card-line" title={line}>
        {line}
      </p>
    </Card>
  );
}

export function AuditEntryList({ matches }: { matches: AuditMatches }) {
  const { viewport, pitch, first, last } = useScrollWindow(matches);
  const rows = useAuditPages(matches, first, last);
  const indexes = Array.from({ length: Math.max(0, last - first) }, (_unused, at) => first + at);
  return (
    <div
      ref={viewport}
      className="sv-audit-viewport"
      style={{ "--sv-audit-row-pitch": `${pitch}px` } as CSSProperties}
    >
      <ul
        className="sv-audit-list"
        aria-label="Audit entries"
        style={{ height: `${matches.count * pitch}px` }}
      >
        {indexes.map((index) => (
          <li
            key={rows.at(index)?.id ?? `pending-${index}`}
            className="sv-audit-item"
            aria-setsize={matches.count}
            aria-posinset={index + 1}
            style={{ top: `${index * pitch}px` }}
          >
            <AuditEntryCard rows={rows} index={index} />
          </li>
        ))}
      </ul>
    </div>
  );
}
