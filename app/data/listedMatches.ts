// A list too long to read whole (cases, drafts, the audit log) is read as its
// count and then the stretches a screen draws.

/** Every item that matched, read a stretch at a time in the list's order. */
export interface ListedMatches<T> {
  readonly count: number;
  page(offset: number, limit: number): Promise<T[]>;
}

export const NO_LISTED_MATCHES: ListedMatches<never> = { count: 0, page: () => Promise.resolve([]) };

/** The stretch of `count` matches a view asks for, or null when it holds none. */
export function boundedStretch(
  count: number,
  offset: number,
  limit: number,
): { offset: number; limit: number } | null {
  const start = Math.max(0, Math.trunc(offset));
  const size = Math.min(Math.max(0, Math.trunc(limit)), count - start);
  return size > 0 ? { offset: start, limit: size } : null;
}
