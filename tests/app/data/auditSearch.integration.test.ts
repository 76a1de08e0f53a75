// The audit log searched where it is stored, against the screen's own rules
// applied in memory to every entry: for each filter (and each person's scope)
// the store must find exactly the entries the rules keep, in the same order,
// on whichever engine holds the firm's database. The case search reads an
// index the schema's triggers keep, so the fixture also renames a case and
// deletes one after their entries were written.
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
import {
  TEST_ENGINE,
  insertRows,
  installNativeBridge,
  queryPlan,
  selectsSentBy,
  type NativeBridgeSession,
} from "../support/nativeBridge";

const CASES: [string, string | null, string | null][] = [
  ["c-ruiz", 'Ana "Annie" Ruíz', "Tom Ruiz"],
  ["c-ilk", "İlkay Kartal", null],
  ["c-kelvin", null, "\u212Aelvin Stone"],
  ["c-none", null, null],
  ["c-percent", "Fifty%_Off \\ Co", "  Spaced   Name  "],
  ["c-blanks", "\u00A0\tNora Vance\u3000", "\uFEFF"],
  ["c-renamed", "Old Name", "Someone"],
  ["c-gone", "Gone Case", "Deleted Later"],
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
  ["2025-03-08T12:00:00.000Z", "Lee Park", "workspace_save", "c-blanks", "{}"],
  ["2025-03-08T13:00:00.000Z", "Lee Park", "workspace_save", "c-renamed", "{}"],
  ["2025-03-08T14:00:00.000Z", "Lee Park", "workspace_save", "c-gone", "{}"],
  // Details that name a case in an entry of another case, and in other forms.
  ["2025-03-09T12:00:00.000Z", "Lee Park", "document_generated", "c-ruiz", '{"caseTitle":"Moved From Hale"}'],
  ["2025-03-09T13:00:00.000Z", "Lee Park", "workspace_save", null, '{"caseId":true,"caseTitle":{"a":1}}'],
  ["2025-03-09T14:00:00.000Z", "Lee Park", "workspace_save", null, '{"caseId":"dup","caseId":"second-dup"}'],
];

/** Every entry the fixture writes: the ones above and the deleted case's. */
const WRITTEN = ENTRIES.length + 1;

// Written once the entries above are in: the index must follow the cases.
const AFTERWARDS = [
  "UPDATE cases SET petitioner_name = 'New Title' WHERE id = 'c-renamed'",
  "DELETE FROM cases WHERE id = 'c-gone'",
];
const GONE_ENTRY: [string, string, string, string | null, string] = [
  "2025-03-10T12:00:00.000Z",
  "Lee Park",
  "case_deleted",
  null,
  JSON.stringify({ caseId: "c-gone", caseTitle: "Gone Case v. Deleted Later" }),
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
  for (const statement of AFTERWARDS) await db.execute(statement);
  await insertRows(
    db,
    "audit_log",
    ["timestamp", "person_name", "action", "case_id", "details_json"],
    [GONE_ENTRY],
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
  "nora vance",
  "\tnora",
  "old name",
  "new title v. someone",
  "gone case",
  "c-gone",
  "moved from hale",
  "true",
  '{"a":1}',
  "second-dup",
  "v.",
  "K",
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
    expect(snapshot.total).toBe(WRITTEN);
    const db = await data.requireDatabase();
    await insertRows(
      db,
      "audit_log",
      ["timestamp", "person_name", "action"],
      [["2099-01-01T00:00:00.000Z", "Late Writer", "workspace_save"]],
    );
    const matches = await data.DataStore.findAuditEntries({ upToId: snapshot.upToId });
    expect(matches.count).toBe(WRITTEN);
    const ids = everything.map((entry) => entry.id);
    expect((await matches.page(2, 3)).map((entry) => entry.id)).toEqual(ids.slice(2, 5));
    expect(await matches.page(WRITTEN, 10)).toEqual([]);
    expect((await matches.page(-5, 2)).map((entry) => entry.id)).toEqual(ids.slice(0, 2));
    expect((await data.DataStore.openAuditLog()).total).toBe(WRITTEN + 1);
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
  it.each<[string, string, boolean]>([
    ["ruiz", "%ruiz%", true],
    ["  Petitioner 42 ", "%petitioner 42%", true],
    ['ana "annie" v. ', '%ana "annie" v.%', true],
    ["RUÍZ", "%ru_z%", false],
    ["50%_\\", "%50___%", false],
    ["tab\there", "%tab_here%", false],
    ["", "%%", true],
  ])("for %j is %j (exact: %j)", (needle, pattern, exact) => {
    expect(caseSearchPattern(needle)).toEqual({ pattern, exact });
  });

  it("stays within the engine's pattern length however long the search, and is then settled by the rule", () => {
    for (const needle of ["\\".repeat(300), "x".repeat(300), "é".repeat(300)]) {
      const { pattern, exact } = caseSearchPattern(needle);
      expect(new TextEncoder().encode(pattern).length).toBeLessThanOrEqual(100);
      expect(exact).toBe(false);
    }
  });
});

describe("the case search's plan", () => {
  // The file's trigram index answers a LIKE inside its virtual table; the
  // server's is a GIN index of pg_trgm's. Either way no statement reads the
  // whole log, nor either index's table: entries are reached by their case
  // or their id.
  const INDEX_READ =
    TEST_ENGINE === "postgresql"
      ? /idx_(case|entry)_search_text/
      : /SCAN (case|entry)_search VIRTUAL TABLE INDEX 0:L/;
  const WHOLE_TABLE =
    TEST_ENGINE === "postgresql"
      ? /Seq Scan on (audit_log|case_search|entry_search)\b/
      : /^(SCAN a\b|SCAN audit_log\b|SCAN (case|entry)_search VIRTUAL TABLE INDEX 0:$)/m;

  // The second is settled by the screen's rule after the index narrows it.
  it.each(["ruiz", "Ruíz v. Tom"])("for %j reads the index and reaches entries through it", async (text) => {
    const snapshot = await data.DataStore.openAuditLog();
    const query = auditLogQuery(snapshot.upToId, undefined, snapshot.personNames, {
      ...EMPTY_AUDIT_FILTERS,
      caseSearch: text,
    });
    const reads = await selectsSentBy(async () => {
      const matches = await data.DataStore.findAuditEntries(query);
      await matches.page(0, 10);
    });
    const searching = reads.filter((read) => /case_search|entry_search/.test(read.query));
    expect(searching.length).toBeGreaterThan(0);
    for (const read of searching) {
      const plan = await queryPlan(read.query, read.values);
      expect(plan, read.query).toMatch(INDEX_READ);
      expect(plan, read.query).not.toMatch(WHOLE_TABLE);
    }
  });

  it("reads an event type through its own index", async () => {
    const snapshot = await data.DataStore.openAuditLog();
    const query = auditLogQuery(snapshot.upToId, undefined, snapshot.personNames, {
      ...EMPTY_AUDIT_FILTERS,
      eventType: "case_created",
    });
    const reads = await selectsSentBy(async () => {
      const matches = await data.DataStore.findAuditEntries(query);
      await matches.page(0, 10);
    });
    expect(reads.length).toBeGreaterThan(0);
    for (const read of reads) {
      expect(await queryPlan(read.query, read.values), read.query).toMatch(/idx_audit_action_time/);
    }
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
    for (const query of [bulk, { ...bulk, caseSearch: { text: "ruiz", matches: () => true } }]) {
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
