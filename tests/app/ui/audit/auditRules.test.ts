// The audit screen's rules on small hand-made entries: scoping by name, the
// five filters, the clear rule, the counter, the card suffix and the export row.
import { describe, expect, it } from "vitest";
import type { AuditRecord } from "../../../../app/data/audit";
import {
  EMPTY_AUDIT_FILTERS,
  auditCardLine,
  auditCounterText,
  auditExportRow,
  auditPeople,
  auditTimeBounds,
  hasActiveFilter,
  matchesAuditFilters,
  matchesDateRange,
  scopedPersonNames,
  type AuditFilters,
} from "../../../../app/ui/audit/auditRules";

function entry(id: number, overrides: Partial<AuditRecord> = {}): AuditRecord {
  return {
    id,
    timestampIso: "2025-03-10T12:00:00.000Z",
    timestamp: "display",
    personName: "Dana Reyes",
    action: "workspace_save",
    caseId: `case-${id}`,
    caseTitle: `Smith v. Jones ${id}`,
    detailsJson: "{}",
    ...overrides,
  };
}

const DELETED_CASE_ID = "0d9c2a57-7f0a-4b35-9a0e-0b8f1c3f6a11";

const ENTRIES: AuditRecord[] = [
  entry(1, { timestampIso: "2025-03-09T23:59:59.999Z" }),
  entry(2, { timestampIso: "2025-03-10T00:00:00.000Z", action: "document_generated" }),
  entry(3, { timestampIso: "2025-03-11T23:59:59.999Z", personName: "  Lee Park " }),
  entry(4, { timestampIso: "2025-03-12T00:00:00.000Z", action: "case_created", personName: "System" }),
  entry(5, {
    action: "case_deleted",
    caseId: null,
    caseTitle: "—",
    detailsJson: JSON.stringify({ caseId: DELETED_CASE_ID, caseTitle: "Garcia v. Maricopa Holdings" }),
  }),
  entry(6, { timestampIso: "not a time", caseTitle: "Case" }),
];

function shownIds(filters: Partial<AuditFilters>): number[] {
  const all = { ...EMPTY_AUDIT_FILTERS, ...filters };
  return ENTRIES.filter((e) => matchesAuditFilters(e, all)).map((e) => e.id);
}

describe("the filters", () => {
  it.each<[string, Partial<AuditFilters>, number[]]>([
    ["no filter shows everything", {}, [1, 2, 3, 4, 5, 6]],
    ["a From date after the To date shows nothing", { fromDate: "2025-03-12", toDate: "2025-03-10" }, []],
    ["a From date alone keeps entries from that day's midnight on", { fromDate: "2025-03-10" }, [2, 3, 4, 5]],
    [
      "a To date alone keeps entries up to 23:59:59.999 of that day",
      { toDate: "2025-03-11" },
      [1, 2, 3, 5, 6],
    ],
    ["From and To of one day", { fromDate: "2025-03-11", toDate: "2025-03-11" }, [3]],
    ["a date of another form is ignored", { fromDate: "March 10" }, [1, 2, 3, 4, 5, 6]],
    ["an unparseable entry time counts as the epoch", { fromDate: "1970-01-01" }, [1, 2, 3, 4, 5, 6]],
    ["event type must equal the action id", { eventType: "document_generated" }, [2]],
    ["person compares the trimmed actor name", { person: "Lee Park" }, [3]],
    ["case search reads the entry's title, lower-cased", { caseSearch: "JONES 4" }, [4]],
    ["case search reads the entry's case id", { caseSearch: "case-2" }, [2]],
    ["a deleted case is found by its former id", { caseSearch: DELETED_CASE_ID.toUpperCase() }, [5]],
    ["a deleted case is found by its former title", { caseSearch: " maricopa holdings " }, [5]],
    ["a blank-only case search filters nothing", { caseSearch: "   " }, [1, 2, 3, 4, 5, 6]],
    ["all filters must hold together", { eventType: "workspace_save", caseSearch: "jones 1" }, [1]],
  ])("%s", (_name, filters, expected) => {
    expect(shownIds(filters)).toEqual(expected);
  });

  it("takes From and To as local days, not UTC days", () => {
    // The suite runs in UTC, where local and UTC days coincide; Arizona's clock shows the difference.
    const saved = process.env.TZ;
    process.env.TZ = "America/Phoenix";
    try {
      // Local midnight of 10 March in Phoenix is 07:00 UTC.
      expect(matchesDateRange("2025-03-10T07:00:00.000Z", "2025-03-10", "")).toBe(true);
      expect(matchesDateRange("2025-03-10T06:59:59.999Z", "2025-03-10", "")).toBe(false);
      expect(matchesDateRange("2025-03-10T06:59:59.999Z", "", "2025-03-09")).toBe(true);
      expect(matchesDateRange("2025-03-10T07:00:00.000Z", "", "2025-03-09")).toBe(false);
      // The bounds the store compares stored times with are the same instants.
      expect(auditTimeBounds("2025-03-10", "2025-03-09")).toEqual({
        from: "2025-03-10T07:00:00.000Z",
        to: "2025-03-10T06:59:59.999Z",
      });
    } finally {
      process.env.TZ = saved;
    }
  });

  it.each<[string, string, { from?: string; to?: string }]>([
    ["2025-03-10", "2025-03-11", { from: "2025-03-10T00:00:00.000Z", to: "2025-03-11T23:59:59.999Z" }],
    ["", "", {}],
    ["10/03/2025", "2025-03", {}],
    // What the date input cannot give still compares as an instant the stored form can hold.
    ["12345-01-01", "", { from: "9999-12-31T23:59:59.999Z" }],
  ])("bounds From %j and To %j on the stored time as %j", (fromDate, toDate, expected) => {
    expect(auditTimeBounds(fromDate, toDate)).toEqual(expected);
  });

  it.each<[Partial<AuditFilters>, boolean]>([
    [{}, false],
    [{ caseSearch: "   " }, false],
    [{ fromDate: " " }, false],
    [{ caseSearch: " x " }, true],
    [{ toDate: "2025-01-01" }, true],
    [{ eventType: "case_created" }, true],
    [{ person: "System" }, true],
  ])("Clear filters is enabled by %j: %s", (filters, expected) => {
    expect(hasActiveFilter({ ...EMPTY_AUDIT_FILTERS, ...filters })).toBe(expected);
  });
});

describe("scoping", () => {
  const stored = ["Dana Reyes", "  dana REYES  ", "Lee Park", "Unknown"];

  it("keeps under 'own' the stored names that match after trimming and ignoring case", () => {
    expect(scopedPersonNames(stored, "own", " DANA reyes")).toEqual(["Dana Reyes", "  dana REYES  "]);
    expect(scopedPersonNames(stored, "own", "Nobody")).toEqual([]);
  });

  it("keeps every name under 'full' and for nobody signed in", () => {
    expect(scopedPersonNames(stored, "full", "Dana Reyes")).toBeUndefined();
    expect(scopedPersonNames(stored, "own", null)).toBeUndefined();
  });

  it("offers each distinct non-blank trimmed name once, in character-code order", () => {
    const people = auditPeople([...stored, "   ", "alex"]);
    expect(people).toEqual(["Dana Reyes", "Lee Park", "Unknown", "alex", "dana REYES"]);
  });

  it("counts loaded entries only for the full log", () => {
    expect(auditCounterText(1, 4, 2000, "full")).toBe("Showing 1 of 4 entries (2000 loaded)");
    expect(auditCounterText(1, 4, 2000, "own")).toBe("Showing 1 of 4 entries");
  });
});

describe("the card line and the export row", () => {
  it.each<[string, string, string]>([
    ["no details", "{}", ""],
    ["a version only", '{"templateVersion":2}', " | Template v2"],
    ["a count only", '{"clauseUseCount":7}', " | 7 clauses"],
    ["both", '{"templateVersion":"3","clauseUseCount":12}', " | Template v3 | 12 clauses"],
    ["a zero count and a null version", '{"templateVersion":null,"clauseUseCount":0}', ""],
    ["details that are not an object", "[1,2]", ""],
    ["details that are not JSON", "{oops", ""],
  ])("%s", (_name, detailsJson, suffix) => {
    expect(auditCardLine(entry(1, { detailsJson }))).toBe(`display | Dana Reyes | Smith v. Jones 1${suffix}`);
  });

  it("maps an entry to its export row, with labels, empty case ids and number counts", () => {
    const generated = entry(9, {
      action: "document_generated",
      detailsJson: '{"templateVersion":2,"clauseUseCount":"4"}',
    });
    expect(auditExportRow(generated)).toEqual({
      timestamp: "2025-03-10T12:00:00.000Z",
      actor: "Dana Reyes",
      action: "Document generated",
      caseTitle: "Smith v. Jones 9",
      caseId: "case-9",
      templateVersion: "2",
      clauseUseCount: 4,
      details: '{"templateVersion":2,"clauseUseCount":"4"}',
    });
    const logo = auditExportRow(
      entry(10, { action: "firm_logo_uploaded", caseId: null, detailsJson: "not json" }),
    );
    expect(logo).toMatchObject({
      action: "firm_logo_uploaded",
      caseId: "",
      templateVersion: "",
      clauseUseCount: 0,
    });
  });
});
