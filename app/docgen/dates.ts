// Dates as the documents print them and as the date inputs store them.

/** Month names as the documents print them. */
export const MONTHS = [
  "January",
  "February",
  "March",
  "April",
  "May",
  "June",
  "July",
  "August",
  "September",
  "October",
  "November",
  "December",
] as const;

const ISO_DAY = /^(\d{4})-(\d{2})-(\d{2})$/;

/** The calendar day of an ISO date text, or null when it names no real day. */
function calendarDay(text: string): Date | null {
  const match = ISO_DAY.exec(text);
  if (match === null) return null;
  const [year, month, day] = [Number(match[1]), Number(match[2]), Number(match[3])];
  // Noon keeps the day stable across daylight-saving shifts. The year is set
  // on its own: the constructor reads years 0-99 as 1900-1999.
  const date = new Date(2000, 0, 1, 12);
  date.setFullYear(year, month - 1, day);
  if (date.getFullYear() !== year || date.getMonth() !== month - 1 || date.getDate() !== day) return null;
  return date;
}

/** "2020-03-05" becomes "March 5, 2020"; anything else is returned as it stands (trimmed). */
export function longDate(text: string | null | undefined): string {
  const trimmed = (text ?? "").trim();
  if (trimmed === "") return "";
  const date = calendarDay(trimmed);
  if (date === null) return trimmed;
  return `${MONTHS[date.getMonth()] ?? ""} ${date.getDate()}, ${String(date.getFullYear()).padStart(4, "0")}`;
}

function isoDay(date: Date): string {
  const pad = (value: number, width: number) => String(value).padStart(width, "0");
  return `${pad(date.getFullYear(), 4)}-${pad(date.getMonth() + 1, 2)}-${pad(date.getDate(), 2)}`;
}

const FOUR_DIGIT_NUMBER = /(?<!\d)\d{4}(?!\d)/g;

/**
 * The date parser moves a year written as 0000-0099 into another century
 * (0045 becomes 1945 or 2045). When the text spells exactly one four-digit
 * year and the parse landed on the same year of another century, the text's
 * own year holds.
 */
function keepWrittenYear(parsed: Date, text: string): Date {
  const written = text.match(FOUR_DIGIT_NUMBER);
  if (written?.length !== 1) return parsed;
  const year = Number(written[0]);
  if (parsed.getFullYear() === year || parsed.getFullYear() % 100 !== year % 100) return parsed;
  const corrected = new Date(parsed.getTime());
  corrected.setFullYear(year);
  return corrected;
}

/** What a date input stores: an ISO day, or "" for text that is no date. */
export function normalizeDateInput(text: string | null | undefined): string {
  const trimmed = (text ?? "").trim();
  if (trimmed === "" || ISO_DAY.test(trimmed)) return trimmed;
  const parsed = new Date(trimmed);
  return Number.isNaN(parsed.getTime()) ? "" : isoDay(keepWrittenYear(parsed, trimmed));
}
