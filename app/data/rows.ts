// Reading and writing column values. The bridge's value types are not trusted:
// every column an operation reads goes through one of these readers.

/** NOT NULL columns and ids. */
export function requiredText(value: unknown): string {
  return value === null || value === undefined ? "" : String(value);
}

/** Optional columns shown as text: NULL reads as "". */
export function optionalTextAsEmpty(value: unknown): string {
  return value === null || value === undefined ? "" : String(value);
}

/** Optional columns whose absence matters: NULL stays null. */
export function optionalText(value: unknown): string | null {
  return value === null || value === undefined ? null : String(value);
}

/** Columns with a default on read: missing or NULL becomes `fallback`; "" stays "". */
export function textWithDefault(value: unknown, fallback: string): string {
  return value === null || value === undefined ? fallback : String(value);
}

/** Counts, ids and other numbers: missing or NULL is 0, and so is text that is no number. */
export function numberOrZero(value: unknown): number {
  if (value === null || value === undefined) return 0;
  const number = Number(value);
  return Number.isNaN(number) ? 0 : number;
}

/** INTEGER 0/1 flags: true exactly when the value is the number 1. */
export function flag(value: unknown): boolean {
  return value !== null && value !== undefined && Number(value) === 1;
}

/** Booleans are stored as INTEGER 1/0. */
export function flagValue(value: boolean): 1 | 0 {
  return value ? 1 : 0;
}

/** Optional form text: "" is stored as NULL, anything else as written. */
export function nullIfEmpty(value: string | null | undefined): string | null {
  return value === null || value === undefined || value === "" ? null : value;
}

/** Optional form text that is trimmed first: blank is stored as NULL. */
export function trimmedOrNull(value: string | null | undefined): string | null {
  return nullIfEmpty(value?.trim());
}
