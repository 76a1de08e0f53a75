// @vitest-environment jsdom
// The diagnostics screen over the real native core: the checks, size, timings
// and self-test of a fresh database, the copied report, and the review of
// crash reports changing the store, with sending refused as this build must.
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { CrashRecord } from "../../../../app/data/crashReports";
import { DataStore } from "../../../../app/data/dataStore";
import type { Profile } from "../../../../app/data/roster";
import { formatDisplayDateTime } from "../../../../app/data/time";
import { CrashReportReview } from "../../../../app/ui/diagnostics/CrashReportReview";
import type * as TelemetryModule from "../../../../app/reliability/telemetry";
import { installNativeBridge, type NativeBridgeSession } from "../../support/nativeBridge";
import { addRosterMember, mountWindow, settledScreen } from "../support/signedInHarness";

const queued = vi.hoisted((): unknown[] => []);
vi.mock("../../../../app/reliability/telemetry", async (importOriginal) => ({
  ...(await importOriginal<typeof TelemetryModule>()),
  recordTelemetryEvent: (event: unknown) => {
    queued.push(event);
    return Promise.resolve();
  },
}));

let bridge: NativeBridgeSession | undefined;
let administrator: Profile;

const DAY = 24 * 60 * 60 * 1000;
const daysAgo = (days: number): string => new Date(Date.now() - days * DAY).toISOString();

function crashRecord(id: string, occurredAt: string, errorType = "js_unhandled_error"): CrashRecord {
  return {
    id,
    occurredAt,
    appVersion: "1.0.3",
    osInfo: "Linux x86_64 | Mozilla/5.0 (X11; Linux x86_64)",
    errorType,
    scrubbedMessage: `Lookup of <redacted> failed in ${id}`,
    scrubbedStackTrace: `Error: Lookup\n    at loadCase (x.js:<redacted-number>:<redacted-number>)\n    at ${id}`,
    codePath: "loadCase -> openWorkspace",
    userActionAtCrash: null,
    fingerprint: `fp-${id.length}1426`,
  };
}

beforeEach(async () => {
  bridge = await installNativeBridge();
  administrator = await addRosterMember("Margaret Hollis", "attorney", true, "1357");
  queued.length = 0;
});

afterEach(async () => {
  cleanup();
  Reflect.deleteProperty(navigator, "clipboard");
  expect(await bridge?.dispose()).toBe(0);
  bridge = undefined;
});

async function openDiagnostics(): Promise<void> {
  mountWindow("/diagnostics", administrator);
  await settledScreen("diagnostics");
  await waitFor(() => expect(document.querySelector("main")?.getAttribute("data-checks")).toBe("done"), {
    timeout: 10_000,
  });
  await waitFor(() =>
    expect(document.querySelector("[data-crash-reports]")?.getAttribute("data-crash-reports")).toBe("ready"),
  );
}

function checkRows(): [string | null, string | null, string][] {
  return Array.from(document.querySelectorAll("[data-check]"), (row) => [
    row.getAttribute("data-check"),
    row.getAttribute("data-status"),
    row.querySelector(".sv-diagnostics-card-detail")?.textContent ?? "",
  ]);
}

function stubClipboard(writeText: (text: string) => Promise<void>): void {
  Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
}

const crashCards = (): HTMLElement[] =>
  screen.queryAllByRole("listitem").filter((item) => item.closest(".sv-crash-list"));

async function storedReport(id: string) {
  return (await DataStore.listCrashReports({ limit: 500 })).find((report) => report.id === id);
}

describe("on a fresh database", () => {
  it("passes every check, with the three reads at 0, and shows size, timings and the self-test", async () => {
    await openDiagnostics();
    const header = screen.getByRole("region", { name: "Diagnostics header" });
    within(header).getByRole("heading", { level: 1, name: "Diagnostics" });
    within(header).getByText("Quick health checks for database, templates, and local runtime.");

    const rows = checkRows();
    expect(rows.map(([key, status]) => [key, status])).toEqual([
      ["runtime", "pass"],
      ["db-ping", "pass"],
      ["cases-read", "pass"],
      ["drafts-read", "pass"],
      ["audit-read", "pass"],
      ["templates", "pass"],
      ["db-size", "pass"],
      ["local-storage", "pass"],
    ]);
    expect(rows.slice(2, 6).map(([, , detail]) => detail)).toEqual([
      "Loaded 0 case summaries.",
      "Loaded 0 workspace drafts.",
      "Audit query returned 0 row(s).",
      "All 5 templates loaded.",
    ]);
    expect(rows[0]?.[2]).toMatch(/^.* \| .{0,80}\.\.\.$/);
    expect(rows[6]?.[2]).toMatch(/^Approx\. \d+\.\d{2} MiB \(page_count × page_size\)\.$/);
    expect(document.querySelector('[data-check="runtime"] .sv-diagnostics-card-title')?.textContent).toBe(
      "Runtime ✓",
    );

    const bytes = await DataStore.getDatabaseFootprintBytes();
    screen.getByText(`Local database (approx.): ${((bytes ?? 0) / 1_048_576).toFixed(2)} MiB`);

    const timings = await screen.findByRole("region", { name: "Query timings" });
    within(timings).getByRole("heading", { name: "SQLite query timings" });
    expect(Array.from(timings.querySelectorAll("code"), (name) => name.textContent)).toEqual([
      "listCaseSummaries()",
      "listAuditLog({ limit: 500 })",
      "listWorkspaceDrafts()",
      "listCrashReports({ limit: 50 })",
    ]);
    expect(within(timings).getAllByText(/^\d+ ms$/)).toHaveLength(4);

    fireEvent.click(screen.getByRole("button", { name: "Run self-test" }));
    expect((await screen.findByLabelText("Self-test result")).textContent).toBe(
      [
        "SQLite ping: PASS",
        "Templates registered: 5",
        "Template assets: PASS",
        "Case read: 0 row(s) — PASS",
        "Telemetry pending: 0 event(s)",
      ].join("\n"),
    );
    expect(queued).toContainEqual({ kind: "admin_page_opened", page: "diagnostics" });
    expect(queued).toContainEqual({ kind: "major_action_clicked", action: "diagnostics_run_self_test" });
    await waitFor(() =>
      expect(queued).toContainEqual(
        expect.objectContaining({ kind: "performance_metric", operation: "diagnostics_run_self_test" }),
      ),
    );
  });

  it("copies the report with every check and the timings, and says when the clipboard refuses", async () => {
    const copied: string[] = [];
    stubClipboard((text) => {
      copied.push(text);
      return Promise.resolve();
    });
    await openDiagnostics();
    await screen.findByRole("region", { name: "Query timings" });
    fireEvent.click(screen.getByRole("button", { name: "Copy Diagnostic Report" }));
    await screen.findByText("Report copied.");

    expect(copied).toHaveLength(1);
    const lines = (copied[0] ?? "").split("\n");
    expect(lines.slice(0, 4)).toEqual([
      "Scrivane Diagnostics Report",
      expect.stringMatching(/^Timestamp: \d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/),
      "Practice profile: Family Law",
      "",
    ]);
    expect(lines.slice(4, 12)).toEqual([
      expect.stringMatching(/^- \[PASS\] Runtime: .* \| .*\.\.\.$/),
      "- [PASS] Database connection: SQLite is reachable through the desktop shell's SQL bridge.",
      "- [PASS] Case read check: Loaded 0 case summaries.",
      "- [PASS] Draft read check: Loaded 0 workspace drafts.",
      "- [PASS] Audit read check: Audit query returned 0 row(s).",
      "- [PASS] Template assets: All 5 templates loaded.",
      expect.stringMatching(/^- \[PASS\] Database footprint \(SQLite\): Approx\. \d+\.\d{2} MiB/),
      "- [PASS] Local settings storage: Read/write localStorage is available.",
    ]);
    expect(lines.slice(12)).toEqual([
      "",
      "SQLite query timings (round-trip, ms):",
      expect.stringMatching(/^ {2}listCaseSummaries\(\): \d+ ms$/),
      expect.stringMatching(/^ {2}listAuditLog\(\{ limit: 500 \}\): \d+ ms$/),
      expect.stringMatching(/^ {2}listWorkspaceDrafts\(\): \d+ ms$/),
      expect.stringMatching(/^ {2}listCrashReports\(\{ limit: 50 \}\): \d+ ms$/),
      "",
    ]);

    stubClipboard(() => Promise.reject(new DOMException("Document is not focused.", "NotAllowedError")));
    fireEvent.click(screen.getByRole("button", { name: "Copy Diagnostic Report" }));
    await screen.findByText("Could not copy report.");
    expect(queued).toContainEqual({ kind: "error_category", category: "diagnostics_copy_failed" });
    expect(
      queued.filter((event) => JSON.stringify(event).includes('"action":"diagnostics_copy_report"')),
    ).toHaveLength(2);
  });
});

describe("the crash reports", () => {
  beforeEach(async () => {
    await DataStore.recordCrashReport(crashRecord("cr-today", daysAgo(0.1)));
    await DataStore.recordCrashReport(crashRecord("cr-ten-days", daysAgo(10), "js_unhandled_rejection"));
    await DataStore.recordCrashReport(crashRecord("cr-forty-days", daysAgo(40), "rust_panic"));
  });

  it("summarises the last 30 days, filters by date, and cannot be sent with the shipped settings", async () => {
    await openDiagnostics();
    screen.getByRole("heading", { name: "Crash Reports" });
    const summary = screen.getByText(/crash reports in last 30 days/);
    expect(summary.textContent).toBe(
      "2 crash reports in last 30 days, 0 sent to Ostrelle, 0 resolved by firm. Remote ingest is off until SV_CRASH_UPLOAD_URL is set at build time.",
    );
    expect(within(summary).getByText("SV_CRASH_UPLOAD_URL").tagName).toBe("CODE");

    const shownTypes = () => crashCards().map((card) => card.querySelector(".sv-crash-type")?.textContent);
    // Opens on the last 30 days.
    expect(shownTypes()).toEqual(["js_unhandled_error", "js_unhandled_rejection"]);
    fireEvent.change(screen.getByLabelText("Date range"), { target: { value: "7d" } });
    expect(shownTypes()).toEqual(["js_unhandled_error"]);
    fireEvent.change(screen.getByLabelText("Date range"), { target: { value: "all" } });
    expect(shownTypes()).toEqual(["js_unhandled_error", "js_unhandled_rejection", "rust_panic"]);

    const sendButtons = screen.getAllByRole("button", { name: "Send to Ostrelle" });
    expect(sendButtons).toHaveLength(3);
    for (const button of sendButtons) expect(button).toHaveProperty("disabled", true);

    fireEvent.change(screen.getByLabelText("Status"), { target: { value: "sent" } });
    screen.getByText("No local crash reports recorded.");
  });

  it("marks reviewed and resolved, deletes, and shows the store's state after each change", async () => {
    await openDiagnostics();
    fireEvent.change(screen.getByLabelText("Date range"), { target: { value: "all" } });
    const card = (type: string): HTMLElement => {
      const found = crashCards().find((item) => item.querySelector(".sv-crash-type")?.textContent === type);
      if (found === undefined) throw new Error(`no card for ${type}`);
      return found;
    };

    fireEvent.click(within(card("js_unhandled_rejection")).getByRole("button", { name: "Mark Reviewed" }));
    await waitFor(() =>
      expect(
        within(card("js_unhandled_rejection")).queryByRole("button", { name: "Mark Reviewed" }),
      ).toBeNull(),
    );
    expect(await storedReport("cr-ten-days")).toMatchObject({ reviewedByFirm: true, resolvedByFirm: false });

    fireEvent.click(within(card("rust_panic")).getByRole("button", { name: "Mark Resolved" }));
    await waitFor(() => within(card("rust_panic")).getByText(/^Resolved on /));
    const resolved = await storedReport("cr-forty-days");
    expect(resolved).toMatchObject({ reviewedByFirm: true, resolvedByFirm: true });
    within(card("rust_panic")).getByText(`Resolved on ${formatDisplayDateTime(resolved?.resolvedAt)}`);
    expect(within(card("rust_panic")).queryByRole("button", { name: "Mark Reviewed" })).toBeNull();
    expect(within(card("rust_panic")).queryByRole("button", { name: "Mark Resolved" })).toBeNull();

    fireEvent.change(screen.getByLabelText("Status"), { target: { value: "open" } });
    expect(crashCards()).toHaveLength(2);
    fireEvent.change(screen.getByLabelText("Status"), { target: { value: "resolved" } });
    expect(crashCards()).toHaveLength(1);
    fireEvent.change(screen.getByLabelText("Status"), { target: { value: "all" } });

    fireEvent.click(within(card("js_unhandled_error")).getByRole("button", { name: "Delete" }));
    await waitFor(() => expect(crashCards()).toHaveLength(2));
    expect(await storedReport("cr-today")).toBeUndefined();
    expect(screen.getByText(/crash reports in last 30 days/).textContent).toMatch(
      /^1 crash reports in last 30 days, 0 sent to Ostrelle, 0 resolved by firm\./,
    );
  });

  it("expands one report at a time with its fingerprint, code path and stack", async () => {
    await openDiagnostics();
    const [first, second] = crashCards();
    if (first === undefined || second === undefined) throw new Error("expected two reports");
    fireEvent.click(within(first).getByRole("button", { name: "View Details" }));
    within(first).getByText("Fingerprint:");
    within(first).getByText("loadCase -> openWorkspace");
    expect(first.querySelector("pre")?.textContent).toBe(crashRecord("cr-today", "").scrubbedStackTrace);

    fireEvent.click(within(second).getByRole("button", { name: "View Details" }));
    expect(within(first).queryByText("Fingerprint:")).toBeNull();
    within(first).getByRole("button", { name: "View Details" });
    fireEvent.click(within(second).getByRole("button", { name: "Hide Details" }));
    expect(within(second).queryByText("Stack trace:")).toBeNull();
  });
});

describe("sending a report where an upload endpoint is configured", () => {
  it("asks first, then shows the store's refusal and leaves the report unsent", async () => {
    const occurredAt = daysAgo(1);
    await DataStore.recordCrashReport(crashRecord("cr-send", occurredAt));
    render(<CrashReportReview store={DataStore} uploadConfigured uploadSettingName="SV_CRASH_UPLOAD_URL" />);
    expect(screen.getByText(/crash reports in last 30 days/).textContent).not.toContain("Remote ingest");
    const send = await screen.findByRole("button", { name: "Send to Ostrelle" });
    expect(send).toHaveProperty("disabled", false);
    fireEvent.click(send);

    const dialog = await screen.findByRole("dialog", { name: "Send crash report?" });
    within(dialog).getByText(
      `This will transmit a scrubbed payload (installation ID only, no firm identity) for js_unhandled_error (${formatDisplayDateTime(occurredAt)}). You can cancel if you prefer to keep this report local.`,
    );
    fireEvent.click(within(dialog).getByRole("button", { name: "Send" }));
    await screen.findByText("Remote crash upload is not configured (set SV_CRASH_UPLOAD_URL at build time).");
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(await storedReport("cr-send")).toMatchObject({ sentToOstrelle: false, sentAt: null });
    screen.getByRole("button", { name: "Send to Ostrelle" });
  });
});
