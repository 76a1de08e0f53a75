// The audit log searched where it is stored, against the screen's own rules
// applied in memory to every entry: for each filter (and each person's scope)
// the store must find exactly the entries the rules keep, in the same order,
// on whichever engine holds the firm's database.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { AuditRecord } from "../../../app/data/audit";
import { AUDIT_SCAN_CHUNK, caseSearchPattern, type AuditMatches } from "../../../app/data/auditSearch";
import type { AuditScope } from "../../../app/data/permissions";
import {
  EMPTY_AUDIT_FILTERS,
  auditLogQuery,
  matchesAuditFilters,
  scopedPersonNames,
  type AuditFilters,
} from "../../../app/ui/audit/auditRules";
import { freshDataLayer } from "../support/freshModules";
import { insertRows, installNativeBridge, type NativeBridgeSession } from "../support/nativeBridge";

const CASES: [string, string | null, string | null][] = [
  ["c-ruiz", 'Ana "Annie" Ruíz', "Tom Ruiz"],
  ["c-ilk", "İlkay Kartal", null],
  ["c-kelvin", null, "\u212Aelvin Stone"],
  ["c-none", null, null],
  ["c-percent", "Fifty%_Off \\ Co", "  Spaced   Name  "],
];

// [timestamp, person, action, case id, details]
const ENTRIES: [string, string, string, string | null, string][] = [
  ["2025-03-01T10:00:00.000Z", "Dana Reyes", "workspace_save", "c-ruiz", "{}"],
  ["2025-03-01T10:00:00.000Z", "  dana REYES ", "document_generated", "c-ruiz", '{"templateVersion":2}'],
  ["2025-03-02T06:59:59.999Z", "Lee Park", "case_created", "c-ilk", '{"county":"Maricopa"}'],
  ["2025-03-02T07:00:00.000Z", "System", "case_created", "c-kelvin", "{}"],
  ["2025-03-03T23:59:59.999Z", "Lee Park", "case_archived", "c-none", "{}"],
  [
    "2025-03-04T00:00:00.000Z",
    "Lee Park",
    "case_deleted",
    null,
    JSON.stringify({ caseId: "3f2b9c1e-8d4a", caseTitle: 'Garcia v. Gómez "Jr"' }),
  ],
  ["2025-03-05T12:00:00.000Z", "Margaret Hollis", "workspace_save", "c-percent", "not json at all"],
  ["2025-03-06T12:00:00.000Z", "Margaret Hollis", "draft_deleted", null, '{"caseId":12345}'],
  ["2025-03-07T12:00:00.000Z", "Dana Reyes", "case_restored", "c-percent", '{"note":"tab\\there"}'],
];

let session: NativeBridgeSession | undefined;
let data: Awaited<ReturnType<typeof freshDataLayer>>;
let everything: AuditRecord[] = [];

beforeAll(async () => {
  session = await installNativeBridge();
  data = await freshDataLayer();
  const db = await data.requireDatabase();
  await insertRows(
    db,
    "cases",
    ["id", "petitioner_name", "respondent_name", "created_at", "updated_at"],
    CASES.map(([id, petitioner, respondent]) => [
      id,
      petitioner,
      respondent,
      "2025-01-01T00:00:00.000Z",
      "2025-01-01T00:00:00.000Z",
    ]),
  );
  await insertRows(
    db,
    "audit_log",
    ["timestamp", "person_name", "action", "case_id", "details_json"],
    ENTRIES,
  );
  everything = await data.DataStore.listAuditLog({ limit: 2000 });
}, 60_000);

afterAll(async () => {
  expect(await session?.dispose()).toBe(0);
});

/** Every match by both readers: in chunks, and page by page as the list reads them. */
async function allOf(matches: AuditMatches): Promise<number[]> {
  const ids: number[] = [];
  for await (const chunk of matches.chunks()) ids.push(...chunk.map((entry) => entry.id));
  const paged: number[] = [];
  for (let offset = 0; offset < matches.count; offset += 4) {
    paged.push(...(await matches.page(offset, 4)).map((entry) => entry.id));
  }
  expect(paged).toEqual(ids);
  return ids;
}

const CASE_SEARCHES = [
  "annie",
  "RUÍZ",
  "ruiz",
  'ana "annie" ruíz v. tom',
  "i̇lkay",
  "ilkay",
  "kelvin",
  "case",
  "cas",
  "—",
  "3F2B9C1E",
  'gómez "jr',
  "12345",
  "50%",
  "fifty%_off \\ co",
  "%",
  "_",
  "spaced   name",
  "spaced name",
  "maricopa",
  "tab",
  "x".repeat(150),
];

const FILTERS: [string, Partial<AuditFilters>][] = [
  ["nothing", {}],
  ["a day in local time", { fromDate: "2025-03-02", toDate: "2025-03-03" }],
  ["a From date alone", { fromDate: "2025-03-04" }],
  ["an event type", { eventType: "case_created" }],
  ["a person", { person: "Lee Park" }],
  ["a person whose stored name has blanks", { person: "dana REYES" }],
  ["a person with a day", { person: "Lee Park", toDate: "2025-03-03" }],
  ...CASE_SEARCHES.map((text): [string, Partial<AuditFilters>] => [
    `the case search ${JSON.stringify(text)}`,
    { caseSearch: text },
  ]),
  ["a case search with an event type", { caseSearch: "ruiz", eventType: "workspace_save" }],
];

const SCOPES: [string, AuditScope, string | null][] = [
  ["the full log", "full", "Margaret Hollis"],
  ["a paralegal's own entries", "own", " DANA reyes"],
];

describe.each(SCOPES)("searching %s", (_name, scope, userName) => {
  it.each(FILTERS)(
    "by %s finds what the screen's rules keep, in the log's order",
    async (_label, partial) => {
      const filters = { ...EMPTY_AUDIT_FILTERS, ...partial };
      const snapshot = await data.DataStore.openAuditLog();
      const scopeNames = scopedPersonNames(snapshot.personNames, scope, userName);
      const own = userName?.trim().toLowerCase();
      const expected = everything
        .filter((entry) => scope === "full" || entry.personName.trim().toLowerCase() === own)
        .filter((entry) => matchesAuditFilters(entry, filters))
        .map((entry) => entry.id);

      const matches = await data.DataStore.findAuditEntries(
        auditLogQuery(snapshot.upToId, scopeNames, snapshot.personNames, filters),
      );
      expect(matches.count).toBe(expected.length);
      expect(await allOf(matches)).toEqual(expected);
    },
  );
});

describe("the log as it stood when the screen opened", () => {
  it("leaves out entries written since, and reads any stretch of the matches", async () => {
    const snapshot = await data.DataStore.openAuditLog();
    expect(snapshot.total).toBe(ENTRIES.length);
    const db = await data.requireDatabase();
    await insertRows(
      db,
      "audit_log",
      ["timestamp", "person_name", "action"],
      [["2099-01-01T00:00:00.000Z", "Late Writer", "workspace_save"]],
    );
    const matches = await data.DataStore.findAuditEntries({ upToId: snapshot.upToId });
    expect(matches.count).toBe(ENTRIES.length);
    const ids = everything.map((entry) => entry.id);
    expect((await matches.page(2, 3)).map((entry) => entry.id)).toEqual(ids.slice(2, 5));
    expect(await matches.page(ENTRIES.length, 10)).toEqual([]);
    expect((await matches.page(-5, 2)).map((entry) => entry.id)).toEqual(ids.slice(0, 2));
    expect((await data.DataStore.openAuditLog()).total).toBe(ENTRIES.length + 1);
  });

  it("stops a case search that a newer one replaced", async () => {
    const snapshot = await data.DataStore.openAuditLog();
    const stale = new AbortController();
    stale.abort();
    await expect(
      data.DataStore.findAuditEntries(
        auditLogQuery(snapshot.upToId, undefined, snapshot.personNames, {
          ...EMPTY_AUDIT_FILTERS,
          caseSearch: "ruiz",
        }),
        stale.signal,
      ),
    ).rejects.toThrow();
  });
});

describe("the case search's pattern", () => {
  it.each<[string, string]>([
    ["ruiz", "%ru_z%"],
    ["RUÍZ", "%ru%z%"],
    ["50%_\\", "%50\\%\\_\\\\%"],
    ['ana "annie"', "%ana%ann_e%"],
    ["  spaced   name ", "%spaced%name%"],
    ["", "%"],
  ])("for %j is %j", (needle, pattern) => {
    expect(caseSearchPattern(needle)).toBe(pattern);
  });

  it("stays within the engine's pattern length however long the search", () => {
    expect(caseSearchPattern("\\".repeat(300)).length).toBeLessThanOrEqual(100);
    expect(caseSearchPattern("x".repeat(300)).length).toBeLessThanOrEqual(100);
  });
});

describe("a long stretch of entries at the same instants", () => {
  it("reads every match once, in order, across chunks that end inside a run of equal times", async () => {
    const db = await data.requireDatabase();
    const count = AUDIT_SCAN_CHUNK * 2 + 5;
    // Five instants shared by every entry, so chunk boundaries fall among equal times.
    const rows = Array.from({ length: count }, (_, index) => [
      `2026-01-0${(index % 5) + 1}T09:00:00.000Z`,
      "Bulk Writer",
      "workspace_save",
      "c-ruiz",
    ]);
    await insertRows(db, "audit_log", ["timestamp", "person_name", "action", "case_id"], rows);
    const snapshot = await data.DataStore.openAuditLog();
    const bulk = { upToId: snapshot.upToId, personNames: ["Bulk Writer"] };
    for (const query of [bulk, { ...bulk, caseSearch: { text: "ruiz", exact: () => true } }]) {
      const matches = await data.DataStore.findAuditEntries(query);
      expect(matches.count).toBe(count);
      const read: { id: number; timestampIso: string }[] = [];
      for await (const chunk of matches.chunks()) read.push(...chunk);
      expect(read).toHaveLength(count);
      expect(new Set(read.map((entry) => entry.id)).size).toBe(count);
      const sorted = [...read].sort((a, b) =>
        a.timestampIso === b.timestampIso ? b.id - a.id : a.timestampIso < b.timestampIso ? 1 : -1,
      );
      expect(read.map((entry) => entry.id)).toEqual(sorted.map((entry) => entry.id));
      expect((await matches.page(AUDIT_SCAN_CHUNK - 1, 3)).map((entry) => entry.id)).toEqual(
        read.slice(AUDIT_SCAN_CHUNK - 1, AUDIT_SCAN_CHUNK + 2).map((entry) => entry.id),
      );
    }
  }, 60_000);
});
