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
  // Noon keeps the day stable across daylight-saving shifts.
  const date = new Date(year, month - 1, day, 12);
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

/** What a date input stores: an ISO day, or "" for text that is no date. */
export function normalizeDateInput(text: string | null | undefined): string {
  const trimmed = (text ?? "").trim();
  if (trimmed === "" || ISO_DAY.test(trimmed)) return trimmed;
  const parsed = new Date(trimmed);
  return Number.isNaN(parsed.getTime()) ? "" : isoDay(parsed);
}
