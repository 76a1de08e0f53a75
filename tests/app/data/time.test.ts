import { describe, expect, it } from "vitest";
import { formatDisplayDateTime, nowIso, storedInstant } from "../../../app/data/time";

describe("nowIso", () => {
  it("stamps the current instant in UTC with milliseconds", () => {
    const before = Date.now();
    const stamp = nowIso();
    const after = Date.now();
    expect(stamp).toMatch(/^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/);
    expect(stamp).toHaveLength(24);
    const instant = Date.parse(stamp);
    expect(instant).toBeGreaterThanOrEqual(before);
    expect(instant).toBeLessThanOrEqual(after);
  });
});

describe("storedInstant", () => {
  it.each([
    ["2025-03-04T16:05:09.123Z", "2025-03-04T16:05:09.123Z"],
    ["2025-03-04T18:00:00+02:00", "2025-03-04T16:00:00.000Z"],
    ["2025-03-04T18:00:00+0200", "2025-03-04T16:00:00.000Z"],
    ["2025-03-04T10:30-07:00", "2025-03-04T17:30:00.000Z"],
    // Without a zone the time is UTC, never the machine's own zone.
    ["2025-03-04 17:00:00", "2025-03-04T17:00:00.000Z"],
    ["2025-03-04t17:00:00.5z", "2025-03-04T17:00:00.500Z"],
    // Not a time with a date: kept as it is.
    ["yesterday", "yesterday"],
    ["2025-03-04", "2025-03-04"],
    ["2025-13-40T99:99:99Z", "2025-13-40T99:99:99Z"],
  ])("stores %j as %j", (given, stored) => {
    expect(storedInstant(given)).toBe(stored);
  });
});

describe("formatDisplayDateTime", () => {
  // Newer ICU puts a narrow no-break space before AM/PM.
  const plainSpaces = (text: string) => text.replace(/\s/g, " ");

  it("shows a stored time as date, short month and minutes (US English, UTC)", () => {
    expect(plainSpaces(formatDisplayDateTime("2025-03-04T09:05:09.123Z", "en-US"))).toBe(
      "Mar 4, 2025, 9:05 AM",
    );
    expect(plainSpaces(formatDisplayDateTime("2024-12-31T23:59:59.999Z", "en-US"))).toBe(
      "Dec 31, 2024, 11:59 PM",
    );
  });

  it("uses the user's locale when none is given", () => {
    const stored = "2025-03-04T16:05:09.123Z";
    const expected = new Intl.DateTimeFormat(undefined, {
      year: "numeric",
      month: "short",
      day: "numeric",
      hour: "numeric",
      minute: "2-digit",
    }).format(new Date(stored));
    expect(formatDisplayDateTime(stored)).toBe(expected);
  });

  it.each(["not a date", "2025-13-45T99:00:00Z", "   "])(
    "returns %j unchanged when it is no date",
    (text) => {
      expect(formatDisplayDateTime(text)).toBe(text);
    },
  );

  it.each([[""], [null], [undefined]])("shows %j as empty text", (value) => {
    expect(formatDisplayDateTime(value)).toBe("");
  });
});
