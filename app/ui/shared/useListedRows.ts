// Long lists are read and drawn a batch at a time: a firm may keep ten
// thousand cases, while a person only ever sees the first few dozen. The
// list holds its answer's first cards; when the end of the drawn part
// scrolls into view, the next batch is drawn, and its rows are read from the
// store in stretches a little ahead of what is drawn.
import { useEffect, useRef, useState, type RefObject } from "react";
import type { ListAnswer } from "./useListAnswer";

// A list box holds about five cards in an 800 by 600 window; a batch fills it
// several times over while keeping each keystroke's redraw small.
export const CARD_BATCH_SIZE = 12;
/** Rows read per call: two batches, so the next batch is there when it is asked for. */
export const CARD_READ_ROWS = 2 * CARD_BATCH_SIZE;
const PREFETCH_MARGIN = "400px 0px";

export interface ListedRows<T> {
  /** The items to draw, in order. */
  rows: readonly T[];
  /** Every item the answer holds, drawn or not. */
  count: number;
  /** Put on an element after the last drawn item while more remain. */
  sentinelRef: RefObject<HTMLLIElement | null>;
}

interface ReadRows<T> {
  answer: ListAnswer<T> | null;
  rows: readonly T[];
  /** How many the list would draw, once read. */
  limit: number;
}

function fresh<T>(answer: ListAnswer<T> | null): ReadRows<T> {
  return { answer, rows: answer?.first ?? [], limit: CARD_BATCH_SIZE };
}

/**
 * A new answer starts over at one batch. Without IntersectionObserver nothing
 * would ever ask for more, so every row is read and drawn.
 */
export function useListedRows<T>(
  answer: ListAnswer<T> | null,
  scrollRoot: RefObject<HTMLElement | null>,
): ListedRows<T> {
  const [read, setRead] = useState<ReadRows<T>>(() => fresh(answer));
  let current = read;
  if (read.answer !== answer) {
    current = fresh(answer);
    setRead(current);
  }
  const count = answer?.matches.count ?? 0;
  const observable = typeof IntersectionObserver !== "undefined";
  const wanted = Math.min(count, observable ? current.limit : count);
  const shown = Math.min(wanted, current.rows.length);
  const sentinelRef = useRef<HTMLLIElement | null>(null);
  const reading = useRef<ListAnswer<T> | null>(null);

  // The rows wanted and not yet read, a stretch at a time ahead of the drawing.
  const readSoFar = current.rows.length;
  useEffect(() => {
    if (answer === null || readSoFar >= wanted || reading.current === answer) return;
    reading.current = answer;
    answer.matches.page(readSoFar, CARD_READ_ROWS).then(
      (rows) => {
        reading.current = null;
        setRead((previous) =>
          previous.answer === answer && previous.rows.length === readSoFar
            ? { ...previous, rows: [...previous.rows, ...rows] }
            : previous,
        );
      },
      // Asked again when the end of the list is next in view.
      () => {
        reading.current = null;
      },
    );
  }, [answer, readSoFar, wanted]);

  // A fresh observer after each batch reports at once whether the sentinel is
  // still in view, so a tall window keeps filling until it is not.
  useEffect(() => {
    const sentinel = sentinelRef.current;
    if (!observable || sentinel === null || shown >= count) return;
    const observer = new IntersectionObserver(
      (entries) => {
        if (!entries.some((entry) => entry.isIntersecting)) return;
        setRead((previous) =>
          previous.answer === answer
            ? { ...previous, limit: Math.max(previous.limit, shown + CARD_BATCH_SIZE) }
            : previous,
        );
      },
      { root: scrollRoot.current, rootMargin: PREFETCH_MARGIN },
    );
    observer.observe(sentinel);
    return () => observer.disconnect();
  }, [observable, answer, shown, count, scrollRoot]);

  return { rows: current.rows.slice(0, shown), count, sentinelRef };
}

/** A card's fade-up delay: one step per position within the batch it arrived in. */
export function cardEnterDelayMs(index: number, stepMs: number, batchSize: number = CARD_BATCH_SIZE): number {
  return (index % batchSize) * stepMs;
}
