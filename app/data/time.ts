// Stored times are UTC instants with milliseconds, e.g. 2025-03-04T16:05:09.123Z.

export function nowIso(): string {
  return new Date().toISOString();
}

const displayFields: Intl.DateTimeFormatOptions = {
  year: "numeric",
  month: "short",
  day: "numeric",
  hour: "numeric",
  minute: "2-digit",
};

/**
 * A stored time as people read it, in the user's locale and time zone
 * ("Mar 4, 2025, 9:05 AM" in US English). Empty stays empty; text that is
 * not a date is shown as it is rather than as "Invalid Date".
 */
export function formatDisplayDateTime(
  stored: string | null | undefined,
  locales?: Intl.LocalesArgument,
): string {
  if (stored === null || stored === undefined || stored === "") return "";
  const instant = new Date(stored);
  if (Number.isNaN(instant.getTime())) return stored;
  return new Intl.DateTimeFormat(locales, displayFields).format(instant);
}
