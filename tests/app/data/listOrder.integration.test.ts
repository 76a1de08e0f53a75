// Every list is read in its own order from an index rather than sorted in
// full on each call: SQLite is asked for the plan of each statement the list
// operations really send (caught on their way to the core), and no plan may
// sort in a temporary B-tree. The plans are SQLite's; the server's planner
// chooses for itself with the same indexes.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { AUDIT_SCAN_CHUNK } from "../../../app/data/auditSearch";
import { freshDataLayer } from "../support/freshModules";
import {
  TEST_ENGINE,
  insertRows,
  installNativeBridge,
  selectsSentBy,
  type NativeBridgeSession,
  type SentSelect,
} from "../support/nativeBridge";

let session: NativeBridgeSession | undefined;
let data: Awaited<ReturnType<typeof freshDataLayer>>;

async function planOf(select: SentSelect): Promise<string[]> {
  const db = await data.requireDatabase();
  const rows = await db.select<{ detail: string }>(`EXPLAIN QUERY PLAN ${select.query}`, select.values);
  return rows.map((row) => row.detail);
}

describe.skipIf(TEST_ENGINE !== "sqlite")("the lists' plans", () => {
  beforeAll(async () => {
    session = await installNativeBridge();
    data = await freshDataLayer();
    await data.DataStore.insertSampleCases();
    // Pages are read only when something matches; more than one export chunk's worth.
    const db = await data.requireDatabase();
    await insertRows(
      db,
      "drafts",
      ["id", "case_id", "form_data_json", "label", "saved_at"],
      [["sv-sample-1:workspace", "sv-sample-1", "{}", "workspace", "2025-01-01T00:00:00.000Z"]],
    );
    await insertRows(
      db,
      "audit_log",
      ["timestamp", "person_name", "action"],
      Array.from({ length: AUDIT_SCAN_CHUNK + 5 }, (_, index) => [
        new Date(Date.UTC(2025, 0, 1) + index * 60_000).toISOString(),
        index % 2 === 0 ? "Dana Reyes" : "Lee Park",
        "workspace_save",
      ]),
    );
  }, 60_000);

  afterAll(async () => {
    expect(await session?.dispose()).toBe(0);
  });

  it("sees a sort where there is one", async () => {
    const plan = await planOf({ query: "SELECT id FROM cases ORDER BY county", values: [] });
    expect(plan.join("\n")).toContain("TEMP B-TREE");
  });

  const DataStore = () => data.DataStore;
  const searched = async (query: Parameters<typeof data.DataStore.findAuditEntries>[0]) => {
    const matches = await DataStore().findAuditEntries(query);
    await matches.page(0, 100);
  };
  const listed = async (query: Parameters<typeof data.DataStore.findCases>[0]) => {
    const matches = await DataStore().findCases(query);
    await matches.page(0, 24);
    await matches.page(1, 24);
  };
  it.each<[string, () => Promise<unknown>]>([
    ["the home screen's cases", () => DataStore().listCaseSummaries()],
    ["the home screen's drafts", () => DataStore().listWorkspaceDrafts()],
    ["a stretch of the home screen's cases", () => listed({})],
    ["a stretch of one county's active cases", () => listed({ county: "Maricopa", status: "active" })],
    ["a stretch of the drafts", async () => (await DataStore().findWorkspaceDrafts()).page(0, 24)],
    ["the audit log", () => DataStore().listAuditLog({ limit: 500 })],
    ["a page of the whole audit log", () => searched({ upToId: 1_000_000 })],
    ["a page of one event type", () => searched({ upToId: 1_000_000, action: "workspace_save" })],
    ["a page of some days", () => searched({ upToId: 1_000_000, from: "2025-01-01T07:00:00.000Z" })],
    [
      "the chunks of an export, each from where the last ended",
      async () => {
        const matches = await DataStore().findAuditEntries({ upToId: 1_000_000 });
        for await (const chunk of matches.chunks()) expect(chunk.length).toBeGreaterThan(0);
      },
    ],
    ["a case's documents", () => DataStore().listDocumentsForCase("sv-sample-1")],
    ["a case's service transitions", () => DataStore().listCaseServiceTransitions("sv-sample-1")],
    ["the crash reports", () => DataStore().listCrashReports({ limit: 50 })],
  ])("reads %s in index order", async (name, list) => {
    const selects = await selectsSentBy(list);
    const ordered = selects.filter((select) => /ORDER BY/i.test(select.query));
    if (name.startsWith("the chunks"))
      expect(ordered.some((select) => /\(a\.timestamp, a\.id\) </.test(select.query))).toBe(true);
    expect(ordered.length).toBeGreaterThan(0);
    for (const select of ordered) {
      const plan = (await planOf(select)).join("\n");
      expect(plan, select.query).not.toContain("TEMP B-TREE");
    }
  });
});
