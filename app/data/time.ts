// Stored times are UTC instants with milliseconds, e.g. 2025-03-04T16:05:09.123Z.

export function nowIso(): string {
  return new Date().toISOString();
}

// ISO 8601 dates with a time, "T" or a space between, an optional fraction and
// an optional zone; without a zone the time is UTC.
const INSTANT_TEXT = /^(\d{4}-\d{2}-\d{2})[T ](\d{2}:\d{2}(?::\d{2}(?:\.\d+)?)?)(Z|[+-]\d{2}:?\d{2})?$/i;

/**
 * A time from outside (a crash record written by another part of the
 * program) in the stored form, so that ordering by the text orders by the
 * instant. Text that is no such time is kept as it is.
 */
export function storedInstant(text: string): string {
  const parts = INSTANT_TEXT.exec(text.trim());
  if (parts === null) return text;
  const [, date, time, zone = "Z"] = parts;
  const offset = zone.toUpperCase() === "Z" ? "Z" : `${zone.slice(0, 3)}:${zone.slice(-2)}`;
  const instant = new Date(`${date}T${time}${offset}`);
  return Number.isNaN(instant.getTime()) ? text : instant.toISOString();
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
