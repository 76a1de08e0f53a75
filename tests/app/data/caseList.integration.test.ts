// The home screen's case list searched where the cases are stored, against
// the screen's own rule applied in memory to every case: for each search,
// county and status the store must find exactly the cases the rule keeps, in
// the list's order, on whichever engine holds the firm's database. The search
// reads an index the schema's triggers keep, so the fixture also renames a
// case, changes a case number and deletes a case after they were written.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { CaseMatches } from "../../../app/data/caseList";
import type { CaseSummary } from "../../../app/data/cases";
import {
  caseListQuery,
  caseMatchesFilter,
  NO_CASE_FILTER,
  type CaseFilter,
} from "../../../app/ui/home/caseFilter";
import { freshDataLayer } from "../support/freshModules";
import {
  TEST_ENGINE,
  insertRows,
  installNativeBridge,
  queryPlan,
  selectsSentBy,
  type NativeBridgeSession,
} from "../support/nativeBridge";

// [id, petitioner, respondent, county, case number, status, updated at]
const CASES: [string, string | null, string | null, string | null, string | null, string, string][] = [
  [
    "c-ruiz",
    'Ana "Annie" Ruíz',
    "Tom Ruiz",
    "Maricopa",
    "FC2024-01234",
    "active",
    "2025-03-09T10:00:00.000Z",
  ],
  ["c-ilk", "İlkay Kartal", null, "MARICOPA", "fc2023-00077", "archived", "2025-03-08T10:00:00.000Z"],
  ["c-kelvin", null, "\u212Aelvin Stone", "pima", "DR-\u212A9", "active", "2025-03-07T10:00:00.000Z"],
  ["c-none", null, null, null, null, "active", "2025-03-06T10:00:00.000Z"],
  [
    "c-percent",
    "Fifty%_Off \\ Co",
    "  Spaced   Name  ",
    "Pinal",
    "CV%_1",
    "archived",
    "2025-03-05T10:00:00.000Z",
  ],
  [
    "c-blanks",
    "\u00A0\tNora Vance\u3000",
    "\uFEFF",
    "Maricopa ",
    "  PB2023-00901",
    "active",
    "2025-03-04T10:00:00.000Z",
  ],
  ["c-renamed", "Old Name", "Someone", "Yuma", "OLD-1", "active", "2025-03-03T10:00:00.000Z"],
  ["c-gone", "Gone Case", "Deleted Later", "Yuma", "GONE-1", "active", "2025-03-02T10:00:00.000Z"],
  // Written at one instant: the list orders them by id.
  ["c-same-b", "Lena Park", "Ray Park", "Santa Cruz", "FC2022-5550", "active", "2025-03-01T10:00:00.000Z"],
  ["c-same-a", "Lena Parks", "Ray Parks", "La Paz", "FC2022-5551", "active", "2025-03-01T10:00:00.000Z"],
];

// Written once the cases above are in: the index must follow the cases.
const AFTERWARDS = [
  "UPDATE cases SET petitioner_name = 'New Title' WHERE id = 'c-renamed'",
  "UPDATE cases SET case_no = 'NEW-2' WHERE id = 'c-renamed'",
  "DELETE FROM cases WHERE id = 'c-gone'",
];

const SEARCHES = [
  "annie",
  "RUÍZ",
  "ruiz",
  'ana "annie" ruíz v. tom ruiz fc2024',
  "i̇lkay",
  "ilkay",
  "kelvin",
  "dr-k9",
  "case ",
  "case",
  "v.",
  "3",
  "fc20",
  "fifty%_off \\ co",
  "%",
  "_",
  "cv%_1",
  "spaced   name",
  "spaced name",
  "name cv",
  "vance   pb2023",
  "nora vance",
  "\tnora",
  "old name",
  "old-1",
  "new title v. someone new-2",
  "gone",
  "park ",
  "parks fc",
  "x".repeat(150),
  "K",
  "—",
];

const FILTERS: [string, Partial<CaseFilter>][] = [
  ["nothing", {}],
  ["a county", { county: "Maricopa" }],
  ["a county of two words", { county: "Santa Cruz" }],
  ["archived cases", { status: "archived" }],
  ["active cases of a county", { status: "active", county: "Pima" }],
  ...SEARCHES.map((search): [string, Partial<CaseFilter>] => [
    `the search ${JSON.stringify(search)}`,
    { search },
  ]),
  ["a search with a county", { search: "fc20", county: "Maricopa" }],
  ["a search beyond ASCII with a status", { search: "ruíz", status: "active" }],
];

let session: NativeBridgeSession | undefined;
let data: Awaited<ReturnType<typeof freshDataLayer>>;
let everyCase: CaseSummary[] = [];

beforeAll(async () => {
  session = await installNativeBridge();
  data = await freshDataLayer();
  const db = await data.requireDatabase();
  await insertRows(
    db,
    "cases",
    ["id", "petitioner_name", "respondent_name", "county", "case_no", "status", "created_at", "updated_at"],
    CASES.map(([id, petitioner, respondent, county, caseNo, status, updatedAt]) => [
      id,
      petitioner,
      respondent,
      county,
      caseNo,
      status,
      "2025-01-01T00:00:00.000Z",
      updatedAt,
    ]),
  );
  for (const statement of AFTERWARDS) await db.execute(statement);
  everyCase = await data.DataStore.listCaseSummaries();
}, 60_000);

afterAll(async () => {
  expect(await session?.dispose()).toBe(0);
});

/** Every match, read a few at a time as the list reads them. */
async function allOf(matches: CaseMatches): Promise<string[]> {
  const ids: string[] = [];
  for (let offset = 0; offset < matches.count; offset += 3) {
    ids.push(...(await matches.page(offset, 3)).map((summary) => summary.id));
  }
  expect(await matches.page(matches.count, 3)).toEqual([]);
  return ids;
}

describe("searching the case list", () => {
  it("holds the fixture as written, renamed and deleted", () => {
    expect(everyCase.map((summary) => summary.id)).toEqual([
      "c-ruiz",
      "c-ilk",
      "c-kelvin",
      "c-none",
      "c-percent",
      "c-blanks",
      "c-renamed",
      "c-same-a",
      "c-same-b",
    ]);
  });

  it.each(FILTERS)(
    "by %s finds what the screen's rule keeps, in the list's order",
    async (_label, partial) => {
      const filter = { ...NO_CASE_FILTER, ...partial };
      const expected = everyCase.filter((summary) => caseMatchesFilter(summary, filter));
      const matches = await data.DataStore.findCases(caseListQuery(filter));
      expect(matches.count).toBe(expected.length);
      expect(await allOf(matches)).toEqual(expected.map((summary) => summary.id));
    },
  );

  it("reads whole cards, the same as the full list", async () => {
    const matches = await data.DataStore.findCases(caseListQuery({ ...NO_CASE_FILTER, search: "ruíz" }));
    expect(await matches.page(0, 10)).toEqual(everyCase.filter((summary) => summary.id === "c-ruiz"));
    const all = await data.DataStore.findCases({});
    expect(await all.page(-4, 2)).toEqual(everyCase.slice(0, 2));
    expect(await all.page(7, 100)).toEqual(everyCase.slice(7));
  });

  it("stops a search that a newer one replaced", async () => {
    const stale = new AbortController();
    stale.abort();
    for (const search of ["ruiz", "ruíz"]) {
      await expect(
        data.DataStore.findCases(caseListQuery({ ...NO_CASE_FILTER, search }), stale.signal),
      ).rejects.toThrow();
    }
  });
});

describe("the case list's plan", () => {
  // The file's trigram index answers a LIKE inside its virtual table; the
  // server's is a GIN index of pg_trgm's. Cases are then reached by their id.
  const INDEX_READ =
    TEST_ENGINE === "postgresql"
      ? /idx_case_list_search_text/
      : /SCAN case_list_search VIRTUAL TABLE INDEX 0:L/;
  const WHOLE_INDEX =
    TEST_ENGINE === "postgresql"
      ? /Seq Scan on case_list_search\b/
      : /SCAN case_list_search VIRTUAL TABLE INDEX 0:$/m;

  // The second is settled by the screen's rule after the index narrows it.
  it.each(["ruiz fc2024", "Ruíz v. Tom"])("for %j reads the index", async (search) => {
    const reads = await selectsSentBy(async () => {
      const matches = await data.DataStore.findCases(caseListQuery({ ...NO_CASE_FILTER, search }));
      await matches.page(0, 10);
    });
    const searching = reads.filter((read) => /case_list_search/.test(read.query));
    expect(searching.length).toBeGreaterThan(0);
    for (const read of searching) {
      const plan = await queryPlan(read.query, read.values);
      expect(plan, read.query).toMatch(INDEX_READ);
      expect(plan, read.query).not.toMatch(WHOLE_INDEX);
    }
  });
});

describe("the drafts list", () => {
  it("counts the workspace drafts of cases that still exist and reads them a stretch at a time", async () => {
    const db = await data.requireDatabase();
    await insertRows(
      db,
      "drafts",
      ["id", "case_id", "form_data_json", "label", "saved_at"],
      [
        ["c-ruiz:workspace", "c-ruiz", "{}", "workspace", "2025-04-01T00:00:00.000Z"],
        ["c-ilk:workspace", "c-ilk", "{}", "workspace", "2025-04-03T00:00:00.000Z"],
        ["c-none:workspace", "c-none", "{}", "workspace", "2025-04-02T00:00:00.000Z"],
        ["c-ruiz:other", "c-ruiz", "{}", "other", "2025-04-04T00:00:00.000Z"],
      ],
    );
    const whole = await data.DataStore.listWorkspaceDrafts();
    expect(whole.map((draft) => draft.caseId)).toEqual(["c-ilk", "c-none", "c-ruiz"]);
    const drafts = await data.DataStore.findWorkspaceDrafts();
    expect(drafts.count).toBe(3);
    expect([...(await drafts.page(0, 2)), ...(await drafts.page(2, 2))]).toEqual(whole);
    expect(await drafts.page(3, 2)).toEqual([]);
  });
});
