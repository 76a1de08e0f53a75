// A home list's answer from the store: its count and its first cards, read
// together so that they change on the screen together. A newer question
// (a key in the search, a reload) replaces an older one still running, which
// is stopped between its reads, so a fast typist sees the answer to what the
// field holds now and never an older one arriving late.
import { useEffect, useState } from "react";
import type { ListedMatches } from "../../data/listedMatches";
import { CARD_READ_ROWS } from "./useListedRows";

export interface ListAnswer<T> {
  matches: ListedMatches<T>;
  /** The first `CARD_READ_ROWS` items, read with the count. */
  first: readonly T[];
}

export interface ListAnswerState<T> {
  /** The latest answer in; null until the first arrives. */
  answer: ListAnswer<T> | null;
  /** The answer shown is to an earlier question than the one asked. */
  updating: boolean;
  /** The latest question could not be answered; the answer shown stays. */
  failed: boolean;
}

interface Question<T> {
  find: ((signal: AbortSignal) => Promise<ListedMatches<T>>) | null;
  again: number;
}

const sameQuestion = <T>(a: Question<T> | null, b: Question<T>): boolean =>
  a !== null && a.find === b.find && a.again === b.again;

/**
 * `find` is asked whenever it changes (memoise it on what it asks) and
 * whenever `again` does; null asks nothing.
 */
export function useListAnswer<T>(
  find: ((signal: AbortSignal) => Promise<ListedMatches<T>>) | null,
  again = 0,
): ListAnswerState<T> {
  const [state, setState] = useState<{
    answer: ListAnswer<T> | null;
    answered: Question<T> | null;
    failed: Question<T> | null;
  }>({ answer: null, answered: null, failed: null });

  useEffect(() => {
    if (find === null) return;
    const question: Question<T> = { find, again };
    const asking = new AbortController();
    void (async () => {
      const matches = await find(asking.signal);
      asking.signal.throwIfAborted();
      const first = await matches.page(0, CARD_READ_ROWS);
      asking.signal.throwIfAborted();
      setState({ answer: { matches, first }, answered: question, failed: null });
    })().catch(() => {
      if (!asking.signal.aborted) setState((current) => ({ ...current, failed: question }));
    });
    return () => asking.abort();
  }, [find, again]);

  const asked: Question<T> = { find, again };
  return {
    answer: state.answer,
    updating: state.answer !== null && !sameQuestion(state.answered, asked),
    failed: sameQuestion(state.failed, asked),
  };
}
