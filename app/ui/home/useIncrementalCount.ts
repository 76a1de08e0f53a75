// Long lists are drawn a batch at a time: drawing thousands of cards on every
// keystroke in the search field would stall typing, while a person only ever
// sees the first few dozen. The next batch is drawn when the end of the drawn
// part scrolls into view.
import { useEffect, useRef, useState, type RefObject } from "react";

// A list box holds about five cards in an 800 by 600 window; a batch fills it
// several times over while keeping each keystroke's redraw small.
export const CARD_BATCH_SIZE = 12;
const PREFETCH_MARGIN = "400px 0px";

export interface IncrementalCount {
  /** How many of the items to draw. */
  shown: number;
  /** Put on an element after the last drawn item while more remain. */
  sentinelRef: RefObject<HTMLLIElement | null>;
}

/**
 * `resetKey` starts over at one batch whenever it changes (a new filter, a
 * reload). Without IntersectionObserver nothing would ever ask for more, so
 * everything is drawn at once.
 */
export function useIncrementalCount(
  total: number,
  resetKey: unknown,
  scrollRoot: RefObject<HTMLElement | null>,
  batchSize: number = CARD_BATCH_SIZE,
): IncrementalCount {
  const [limit, setLimit] = useState(batchSize);
  const [keyOfLimit, setKeyOfLimit] = useState(resetKey);
  if (!Object.is(keyOfLimit, resetKey)) {
    setKeyOfLimit(resetKey);
    setLimit(batchSize);
  }
  const observable = typeof IntersectionObserver !== "undefined";
  const shown = observable ? Math.min(total, limit) : total;
  const sentinelRef = useRef<HTMLLIElement | null>(null);

  // A fresh observer after each batch reports at once whether the sentinel is
  // still in view, so a tall window keeps filling until it is not.
  useEffect(() => {
    const sentinel = sentinelRef.current;
    if (!observable || sentinel === null || shown >= total) return;
    const observer = new IntersectionObserver(
      (entries) => {
        if (entries.some((entry) => entry.isIntersecting)) {
          setLimit((current) => Math.max(current, shown) + batchSize);
        }
      },
      { root: scrollRoot.current, rootMargin: PREFETCH_MARGIN },
    );
    observer.observe(sentinel);
    return () => observer.disconnect();
  }, [observable, shown, total, batchSize, scrollRoot]);

  return { shown, sentinelRef };
}

/** A card's fade-up delay: one step per position within the batch it arrived in. */
export function cardEnterDelayMs(index: number, stepMs: number, batchSize: number = CARD_BATCH_SIZE): number {
  return (index % batchSize) * stepMs;
}
