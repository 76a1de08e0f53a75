// @vitest-environment jsdom
// The audit log screen over the real native core: scoping by name for a
// paralegal, the filters and counters for an administrator, "Clear filters",
// and the three exports handing the filtered entries to the download.
import { cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { parse } from "csv-parse/sync";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { writeAuditEntry, type AuditEntryInput } from "../../../../app/data/audit";
import { requireDatabase } from "../../../../app/data/connection";
import { DataStore } from "../../../../app/data/dataStore";
import type { Profile } from "../../../../app/data/roster";
import { insertRows, installNativeBridge, type NativeBridgeSession } from "../../support/nativeBridge";
import { addRosterMember, mountWindow, settledScreen } from "../support/signedInHarness";

let bridge: NativeBridgeSession | undefined;
let admin: Profile;
let paralegal: Profile;
let downloads: Blob[] = [];

const DELETED_CASE_ID = "3f2b9c1e-8d4a-4c6b-9e1f-2a3b4c5d6e7f";

async function seed(entry: Omit<AuditEntryInput, "personId">, timestamp: string): Promise<void> {
  await writeAuditEntry(await requireDatabase(), { personId: null, ...entry }, timestamp);
}

beforeEach(async () => {
  bridge = await installNativeBridge();
  admin = await addRosterMember("Margaret Hollis", "attorney", true, "1357");
  paralegal = await addRosterMember("Dana Reyes", "paralegal", false, "2468");
  await seed(
    { personName: "Dana Reyes", action: "workspace_save", caseId: null, details: {} },
    "2025-03-01T10:00:00.000Z",
  );
  // Written under an older spelling of the same name.
  await seed(
    {
      personName: "  dana REYES ",
      action: "document_generated",
      caseId: null,
      details: { templateVersion: 2, clauseUseCount: 5, fileName: "NOA_Ruiz.docx" },
    },
    "2025-03-02T10:00:00.000Z",
  );
  await seed(
    { personName: "System", action: "case_created", caseId: null, details: {} },
    "2025-03-03T10:00:00.000Z",
  );
  await seed(
    {
      personName: "Lee Park",
      action: "case_deleted",
      caseId: null,
      details: { caseId: DELETED_CASE_ID, caseTitle: 'Ana "Annie" Ruiz v. Tom Ruiz' },
    },
    "2025-03-04T10:00:00.000Z",
  );
  // jsdom has no downloads: the object URL is where the bytes leave the page, so
  // it is stubbed to keep them; the link's click does nothing in jsdom.
  downloads = [];
  // jsdom's Blob lacks arrayBuffer(), which web views and the spreadsheet
  // writer rely on; its own FileReader supplies it.
  if (typeof Blob.prototype.arrayBuffer !== "function") {
    Blob.prototype.arrayBuffer = function arrayBuffer(this: Blob): Promise<ArrayBuffer> {
      return new Promise((resolve, reject) => {
        const reader = new FileReader();
        reader.onload = () => resolve(reader.result as ArrayBuffer);
        reader.onerror = () => reject(reader.error ?? new Error("unreadable blob"));
        reader.readAsArrayBuffer(this);
      });
    };
  }
  URL.createObjectURL = (blob: Blob) => {
    downloads.push(blob);
    return `blob:audit-test/${downloads.length}`;
  };
  URL.revokeObjectURL = () => undefined;
});

afterEach(async () => {
  cleanup();
  expect(await bridge?.dispose()).toBe(0);
  bridge = undefined;
});

async function openAudit(profile: Profile): Promise<void> {
  mountWindow("/audit", profile);
  await settledScreen("audit");
  await waitFor(() => expect(document.querySelector("main")?.getAttribute("data-entries")).toBe("ready"));
}

function cardTexts(): string[] {
  return Array.from(document.querySelectorAll(".sv-audit-card"), (card) => card.textContent ?? "");
}

async function exported(name: string): Promise<Blob> {
  const before = downloads.length;
  fireEvent.click(screen.getByRole("button", { name }));
  await waitFor(() => expect(downloads.length).toBe(before + 1));
  return downloads[before] as Blob;
}

async function bytesOf(blob: Blob): Promise<Uint8Array> {
  return new Uint8Array(await blob.arrayBuffer());
}

describe("for a paralegal", () => {
  it("shows only the entries under their name, whatever its letter case and blanks, with the banner", async () => {
    await openAudit(paralegal);
    screen.getByText(
      "Your role can view only audit events attributed to your profile. Administrators and attorneys can see the full firm log.",
    );
    screen.getByText(
      "Showing entries where you are listed as the actor (paralegal / staff view per firm policy).",
    );
    screen.getByText("Showing 2 of 2 entries");
    await waitFor(() => expect(cardTexts().filter((text) => !text.startsWith("Loading"))).toHaveLength(2));
    const cards = cardTexts();
    expect(cards[0]).toMatch(/^Document generated.+ \| {3}dana REYES {2}\| — \| Template v2 \| 5 clauses$/);
    expect(cards[1]).toMatch(/^Case updated.+ \| Dana Reyes \| —$/);

    // Their export holds their entries only.
    const csv = new TextDecoder().decode(await bytesOf(await exported("Export CSV")));
    const records = parse(csv) as string[][];
    expect(records.slice(1).map((record) => [record[1], record[2], record[5], record[6]])).toEqual([
      ["  dana REYES ", "Document generated", "2", "5"],
      ["Dana Reyes", "Case updated", "", "0"],
    ]);
  });
});

describe("for an administrator", () => {
  it("filters, counts, clears, and exports exactly what is shown", async () => {
    await openAudit(admin);
    expect(screen.queryByText(/Your role can view only/)).toBeNull();
    screen.getByText("Tracked actions across cases, drafts, and document generation.");
    screen.getByText("Showing 4 of 4 entries (4 loaded)");
    const clear = screen.getByRole("button", { name: "Clear filters" });
    expect(clear).toHaveProperty("disabled", true);

    const person = screen.getByLabelText("Person");
    expect(
      within(person)
        .getAllByRole("option")
        .map((option) => option.textContent),
    ).toEqual(["All people", "Dana Reyes", "Lee Park", "System", "dana REYES"]);
    const eventType = screen.getByLabelText("Event type");
    expect(within(eventType).getAllByRole("option")).toHaveLength(13);

    const search = screen.getByLabelText("Case (search title or ID)");
    fireEvent.change(search, { target: { value: "   " } });
    expect(clear).toHaveProperty("disabled", true);
    await screen.findByText("Showing 4 of 4 entries (4 loaded)");

    // The deleted case, found through its details by its former id.
    fireEvent.change(search, { target: { value: DELETED_CASE_ID.slice(0, 8).toUpperCase() } });
    expect(clear).toHaveProperty("disabled", false);
    await screen.findByText("Showing 1 of 4 entries (4 loaded)");
    await waitFor(() =>
      expect(cardTexts()).toEqual([expect.stringMatching(/^Case deleted.+ \| Lee Park \| —$/)]),
    );

    const csvBlob = await exported("Export CSV");
    expect(csvBlob.type).toBe("text/csv;charset=utf-8");
    const csv = new TextDecoder().decode(await bytesOf(csvBlob));
    expect(csv.split("\n")).toHaveLength(2);
    const [, row] = parse(csv) as string[][];
    expect(row).toEqual([
      "2025-03-04T10:00:00.000Z",
      "Lee Park",
      "Case deleted",
      "—",
      "",
      "",
      "0",
      JSON.stringify({ caseId: DELETED_CASE_ID, caseTitle: 'Ana "Annie" Ruiz v. Tom Ruiz' }),
    ]);
    const link = document.querySelector("a[download]");
    expect(link).toBeNull(); // the temporary link is gone again

    const xlsx = await exported("Export Excel");
    expect(xlsx.type).toBe("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
    expect(Array.from((await bytesOf(xlsx)).slice(0, 2))).toEqual([0x50, 0x4b]); // a ZIP package
    const pdf = await exported("Export PDF");
    expect(new TextDecoder().decode((await bytesOf(pdf)).slice(0, 5))).toBe("%PDF-");

    // A filter that leaves nothing, then Clear filters empties every field.
    fireEvent.change(eventType, { target: { value: "case_archived" } });
    await screen.findByText("No entries match the current filters.");
    screen.getByText("Showing 0 of 4 entries (4 loaded)");
    fireEvent.click(clear);
    await screen.findByText("Showing 4 of 4 entries (4 loaded)");
    expect(search).toHaveProperty("value", "");
    expect(eventType).toHaveProperty("value", "");
    expect(clear).toHaveProperty("disabled", true);
    await waitFor(() => expect(cardTexts().filter((text) => !text.startsWith("Loading"))).toHaveLength(4));
  });

  it("finds and exports entries older than the newest 2,000, drawing only the cards in view", async () => {
    // A busy year: 2,500 newer entries written after last spring's.
    const db = await requireDatabase();
    const newer = Array.from({ length: 2500 }, (_, index) => [
      new Date(Date.UTC(2025, 5, 1) + index * 60_000).toISOString(),
      "Margaret Hollis",
      "workspace_save",
      JSON.stringify({ templateId: `t-${index}` }),
    ]);
    await insertRows(db, "audit_log", ["timestamp", "person_name", "action", "details_json"], newer);
    await openAudit(admin);
    screen.getByText("Showing 2504 of 2504 entries (2504 loaded)");
    // Only a screenful of cards exists, however long the log.
    expect(document.querySelectorAll(".sv-audit-item").length).toBeLessThan(40);
    expect(document.querySelector(".sv-audit-item")?.getAttribute("aria-setsize")).toBe("2504");

    fireEvent.change(screen.getByLabelText("Case (search title or ID)"), { target: { value: "annie" } });
    await screen.findByText("Showing 1 of 2504 entries (2504 loaded)");
    await waitFor(() =>
      expect(cardTexts()).toEqual([expect.stringMatching(/^Case deleted.+2025.+ \| Lee Park \| —$/)]),
    );

    fireEvent.click(screen.getByRole("button", { name: "Clear filters" }));
    await screen.findByText("Showing 2504 of 2504 entries (2504 loaded)");
    const csv = new TextDecoder().decode(await bytesOf(await exported("Export CSV")));
    const records = (parse(csv) as string[][]).slice(1);
    expect(records).toHaveLength(2504);
    expect(records[0]?.[0]).toBe(newer[2499]?.[0]);
    expect(records.at(-1)?.slice(0, 3)).toEqual(["2025-03-01T10:00:00.000Z", "Dana Reyes", "Case updated"]);
  }, 60_000);

  it("narrows by date and person together", async () => {
    await openAudit(admin);
    fireEvent.change(screen.getByLabelText("From date"), { target: { value: "2025-03-02" } });
    fireEvent.change(screen.getByLabelText("To date"), { target: { value: "2025-03-03" } });
    // Busy while the list still shows the answer to the earlier filters.
    expect(document.querySelector("main")?.getAttribute("aria-busy")).toBe("true");
    await screen.findByText("Showing 2 of 4 entries (4 loaded)");
    expect(document.querySelector("main")?.hasAttribute("aria-busy")).toBe(false);
    fireEvent.change(screen.getByLabelText("Person"), { target: { value: "System" } });
    await waitFor(() =>
      expect(cardTexts()).toEqual([expect.stringMatching(/^Case created.+ \| System \| —$/)]),
    );
  });

  it("says why an export was not made instead of failing silently", async () => {
    await openAudit(admin);
    // The web view refusing the file (out of memory, say) at the moment it is handed over.
    URL.createObjectURL = () => {
      throw new Error("Out of memory.");
    };
    fireEvent.click(screen.getByRole("button", { name: "Export Excel" }));
    expect((await screen.findByRole("alert")).textContent).toBe(
      "Could not create audit-log.xlsx: Out of memory.",
    );
    expect(downloads).toEqual([]);
  });

  it("says so when the log cannot be read, and exports no entries", async () => {
    vi.spyOn(DataStore, "openAuditLog").mockRejectedValue("database is locked");
    mountWindow("/audit", admin);
    await settledScreen("audit");
    expect((await screen.findByRole("alert")).textContent).toBe("Could not load audit log.");
    screen.getByText("Showing 0 of 0 entries (0 loaded)");
    const csv = new TextDecoder().decode(await bytesOf(await exported("Export CSV")));
    expect(csv).toBe(
      "timestamp,actor,action,case_title,case_id,template_version,clause_use_count,details_json",
    );
  });
});
