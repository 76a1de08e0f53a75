// The crash review's status and date filters and its 30-day summary, over
// reports of known ages measured from one reference time.
import { describe, expect, it } from "vitest";
import {
  crashSummaryText,
  filterCrashReports,
  summarizeRecentCrashes,
  type CrashDateFilter,
  type CrashStatusFilter,
  type ReviewedCrash,
} from "../../../../app/ui/diagnostics/crashReviewFilters";

const NOW = Date.parse("2026-05-04T12:00:00.000Z");
const DAY = 24 * 60 * 60 * 1000;

interface Report extends ReviewedCrash {
  id: string;
}

function report(id: string, occurredAt: string, flags: Partial<ReviewedCrash> = {}): Report {
  return { id, occurredAt, sentToOstrelle: false, resolvedByFirm: false, ...flags };
}

const daysAgo = (days: number): string => new Date(NOW - days * DAY).toISOString();

const REPORTS: Report[] = [
  report("today", daysAgo(0)),
  report("ten-days", daysAgo(10)),
  report("forty-days", daysAgo(40)),
  report("unparsable", "sometime last spring"),
  report("blank-time", ""),
  report("sent-and-resolved", daysAgo(2), { sentToOstrelle: true, resolvedByFirm: true }),
  report("resolved", daysAgo(45), { resolvedByFirm: true }),
  report("sent", daysAgo(5), { sentToOstrelle: true }),
];

const ids = (status: CrashStatusFilter, dateRange: CrashDateFilter): string[] =>
  filterCrashReports(REPORTS, { status, dateRange }, NOW).map((shown) => shown.id);

describe("the date filters", () => {
  it.each([
    {
      dateRange: "all" as const,
      shown: [
        "today",
        "ten-days",
        "forty-days",
        "unparsable",
        "blank-time",
        "sent-and-resolved",
        "resolved",
        "sent",
      ],
    },
    {
      dateRange: "30d" as const,
      shown: ["today", "ten-days", "unparsable", "blank-time", "sent-and-resolved", "sent"],
    },
    { dateRange: "7d" as const, shown: ["today", "unparsable", "blank-time", "sent-and-resolved", "sent"] },
  ])("$dateRange shows $shown", ({ dateRange, shown }) => {
    expect(ids("all", dateRange)).toEqual(shown);
  });

  it("keeps a report exactly at the edge of its range and hides one a minute older", () => {
    const edges = [
      report("7d-edge", daysAgo(7)),
      report("7d-past", new Date(NOW - 7 * DAY - 60_000).toISOString()),
      report("30d-edge", daysAgo(30)),
      report("30d-past", new Date(NOW - 30 * DAY - 60_000).toISOString()),
    ];
    const shown = (dateRange: CrashDateFilter) =>
      filterCrashReports(edges, { status: "all", dateRange }, NOW).map((kept) => kept.id);
    expect(shown("7d")).toEqual(["7d-edge"]);
    expect(shown("30d")).toEqual(["7d-edge", "7d-past", "30d-edge"]);
  });
});

describe("the status filters", () => {
  it.each([
    { status: "open" as const, shown: ["today", "ten-days", "forty-days", "unparsable", "blank-time"] },
    { status: "sent" as const, shown: ["sent-and-resolved", "sent"] },
    { status: "resolved" as const, shown: ["sent-and-resolved", "resolved"] },
  ])("$status keeps $shown", ({ status, shown }) => {
    expect(ids(status, "all")).toEqual(shown);
  });

  it("combines with the date filter", () => {
    expect(ids("resolved", "30d")).toEqual(["sent-and-resolved"]);
    expect(ids("open", "7d")).toEqual(["today", "unparsable", "blank-time"]);
  });
});

describe("the 30-day summary", () => {
  it("counts reports of the last 30 days only, never those whose time does not parse", () => {
    const summary = summarizeRecentCrashes(REPORTS, NOW);
    // today, ten days, sent and resolved, sent
    expect(summary).toEqual({ count: 4, sent: 2, resolved: 1 });
    expect(crashSummaryText(summary)).toBe(
      "4 crash reports in last 30 days, 2 sent to Ostrelle, 1 resolved by firm.",
    );
  });

  it("counts the report of ten days ago and not the one of forty", () => {
    expect(summarizeRecentCrashes([report("a", daysAgo(10))], NOW).count).toBe(1);
    expect(summarizeRecentCrashes([report("b", daysAgo(40))], NOW).count).toBe(0);
    expect(crashSummaryText(summarizeRecentCrashes([], NOW))).toBe(
      "0 crash reports in last 30 days, 0 sent to Ostrelle, 0 resolved by firm.",
    );
  });
});
