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

// Building a formatter costs far more than formatting; lists format thousands
// of times, so one formatter per locale request is kept.
const formatters = new Map<string, Intl.DateTimeFormat>();

function formatterFor(locales: Intl.LocalesArgument): Intl.DateTimeFormat {
  const key = JSON.stringify(locales ?? null);
  let formatter = formatters.get(key);
  if (formatter === undefined) {
    formatter = new Intl.DateTimeFormat(locales, displayFields);
    formatters.set(key, formatter);
  }
  return formatter;
}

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
  return formatterFor(locales).format(instant);
}
