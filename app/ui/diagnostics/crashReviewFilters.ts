// Which crash reports the review list shows, and the 30-day summary above it.
// Ages are measured from one reference time (when the list was loaded), so
// the summary and the filters agree about every report.
import type { CrashReport } from "../../data/crashReports";

export const CRASH_STATUS_FILTERS = [
  { value: "all", label: "All" },
  { value: "open", label: "Open" },
  { value: "sent", label: "Sent to Ostrelle" },
  { value: "resolved", label: "Resolved" },
] as const;

export const CRASH_DATE_FILTERS = [
  { value: "all", label: "All time" },
  { value: "30d", label: "Last 30 days" },
  { value: "7d", label: "Last 7 days" },
] as const;

export type CrashStatusFilter = (typeof CRASH_STATUS_FILTERS)[number]["value"];
export type CrashDateFilter = (typeof CRASH_DATE_FILTERS)[number]["value"];

export interface CrashReviewFilters {
  status: CrashStatusFilter;
  dateRange: CrashDateFilter;
}

export const INITIAL_CRASH_FILTERS: CrashReviewFilters = { status: "all", dateRange: "30d" };

const MINUTE_MS = 60_000;
const HOUR_MS = 60 * MINUTE_MS;

/** How far back each date range reaches; "all" has no limit. */
const DATE_RANGE_MS: Readonly<Record<CrashDateFilter, number | null>> = {
  all: null,
  "30d": 720 * HOUR_MS,
  "7d": 10_080 * MINUTE_MS,
};

export const SUMMARY_WINDOW_MS = 720 * HOUR_MS;

export type ReviewedCrash = Pick<CrashReport, "occurredAt" | "sentToOstrelle" | "resolvedByFirm">;

export function isCrashStatusFilter(value: string): value is CrashStatusFilter {
  return CRASH_STATUS_FILTERS.some((option) => option.value === value);
}

export function isCrashDateFilter(value: string): value is CrashDateFilter {
  return CRASH_DATE_FILTERS.some((option) => option.value === value);
}

/** Milliseconds since the report's time; null when its time does not parse. */
export function crashAgeMs(report: Pick<CrashReport, "occurredAt">, nowMs: number): number | null {
  const occurred = Date.parse(report.occurredAt);
  return Number.isNaN(occurred) ? null : nowMs - occurred;
}

/** Open: neither resolved nor sent. */
export function isOpenCrashReport(report: ReviewedCrash): boolean {
  return !report.resolvedByFirm && !report.sentToOstrelle;
}

function keptByStatus(report: ReviewedCrash, status: CrashStatusFilter): boolean {
  switch (status) {
    case "all":
      return true;
    case "open":
      return isOpenCrashReport(report);
    case "sent":
      return report.sentToOstrelle;
    case "resolved":
      return report.resolvedByFirm;
  }
}

/** A time that does not parse never hides a report: it cannot be shown to be old. */
function keptByDate(report: ReviewedCrash, dateRange: CrashDateFilter, nowMs: number): boolean {
  const reach = DATE_RANGE_MS[dateRange];
  if (reach === null) return true;
  const age = crashAgeMs(report, nowMs);
  return age === null || age <= reach;
}

export function filterCrashReports<Report extends ReviewedCrash>(
  reports: readonly Report[],
  filters: CrashReviewFilters,
  nowMs: number,
): Report[] {
  return reports.filter(
    (report) => keptByStatus(report, filters.status) && keptByDate(report, filters.dateRange, nowMs),
  );
}

export interface CrashSummary {
  count: number;
  sent: number;
  resolved: number;
}

/** Reports whose time parses and lies at most 30 days back, with how many of them were sent and resolved. */
export function summarizeRecentCrashes(reports: readonly ReviewedCrash[], nowMs: number): CrashSummary {
  const recent = reports.filter((report) => {
    const age = crashAgeMs(report, nowMs);
    return age !== null && age <= SUMMARY_WINDOW_MS;
  });
  return {
    count: recent.length,
    sent: recent.filter((report) => report.sentToOstrelle).length,
    resolved: recent.filter((report) => report.resolvedByFirm).length,
  };
}

export function crashSummaryText(summary: CrashSummary): string {
  return `${summary.count} crash reports in last 30 days, ${summary.sent} sent to Ostrelle, ${summary.resolved} resolved by firm.`;
}
