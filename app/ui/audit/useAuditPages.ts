// The rows of the audit list that are in view, read from the store a page at
// a time while the same search is shown. A page is asked for once while it
// stays near the view; pages far from it are let go, so scrolling through a
// whole log holds no more than a few thousand entries at a time.
import { useEffect, useRef, useState } from "react";
import type { AuditRecord } from "../../data/audit";
import type { AuditMatches } from "../../data/auditSearch";

const PAGE_ROWS = 100;
/** Pages kept on either side of the ones in view. */
const KEPT_PAGES = 20;

export interface AuditRows {
  /** The entry at `index`, or undefined while its page is still being read. */
  at(index: number): AuditRecord | undefined;
}

interface ReadPages {
  matches: AuditMatches;
  pages: ReadonlyMap<number, AuditRecord[]>;
}

function keptNear(pages: ReadonlyMap<number, AuditRecord[]>, lowest: number, highest: number) {
  return new Map([...pages].filter(([page]) => page >= lowest && page <= highest));
}

export function useAuditPages(matches: AuditMatches, first: number, last: number): AuditRows {
  const [read, setRead] = useState<ReadPages>({ matches, pages: new Map() });
  const asked = useRef<{ matches: AuditMatches; pages: Set<number> }>({ matches, pages: new Set() });
  // The pages near the view now; whatever arrives, only these are kept.
  const near = useRef({ lowest: 0, highest: KEPT_PAGES });
  // A page that arrives after the view moved on is still kept for when it is in view.
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  useEffect(() => {
    if (asked.current.matches !== matches) asked.current = { matches, pages: new Set() };
    const askedPages = asked.current.pages;
    const firstPage = Math.floor(first / PAGE_ROWS);
    const lastPage = Math.floor(Math.max(first, last - 1) / PAGE_ROWS);
    const lowest = firstPage - KEPT_PAGES;
    const highest = lastPage + KEPT_PAGES;
    near.current = { lowest, highest };
    for (const page of askedPages) if (page < lowest || page > highest) askedPages.delete(page);
    for (let page = firstPage; page <= lastPage && page * PAGE_ROWS < last; page += 1) {
      if (askedPages.has(page)) continue;
      askedPages.add(page);
      matches.page(page * PAGE_ROWS, PAGE_ROWS).then(
        (rows) => {
          if (!mounted.current) return;
          setRead((previous) => {
            const { lowest: low, highest: high } = near.current;
            const kept = previous.matches === matches ? keptNear(previous.pages, low, high) : new Map();
            return { matches, pages: kept.set(page, rows) };
          });
        },
        // A page that could not be read is asked for again when it is next in view.
        () => askedPages.delete(page),
      );
    }
  }, [matches, first, last]);

  return {
    at(index) {
      if (read.matches !== matches) return undefined;
      return read.pages.get(Math.floor(index / PAGE_ROWS))?.[index % PAGE_ROWS];
    },
  };
}
