// The administration screens in Chromium over the real core: the admin
// overview and where its links lead, the bundled templates, and diagnostics
// on a fresh database with its copied report and the crash-report review.
import path from "node:path";
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { openDesktopPage, type DesktopPage } from "../support/browserApp";
import { useBrowserApp } from "../support/browserSession";
import { ARTIFACTS, animationsSettled, signIn, waitForScreen } from "../support/screenFlows";

const app = useBrowserApp();

const DAY_MS = 24 * 60 * 60 * 1000;

/** A fresh install, signed in as the sample attorney, who is the firm's administrator. */
async function signedInAdministrator(): Promise<DesktopPage> {
  const desktop = await openDesktopPage(app.browser, app.url);
  await signIn(desktop.page, 0);
  return desktop;
}

async function open(page: Page, route: string, screen: string): Promise<void> {
  await page.goto(new URL(route, app.url).href);
  await waitForScreen(page, screen);
}

/** Nothing on the page may stick out sideways at the smallest supported window. */
async function fitsNarrowWindow(page: Page, artifact: string): Promise<void> {
  await page.setViewportSize({ width: 800, height: 600 });
  await animationsSettled(page);
  expect(
    await page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth),
  ).toBeLessThanOrEqual(0);
  await page.screenshot({ path: path.join(ARTIFACTS, artifact), fullPage: true });
  await page.setViewportSize({ width: 1100, height: 760 });
}

/** Stores a crash report through the page's own bridge, as the capture would. */
async function insertCrashReport(
  page: Page,
  report: { id: string; occurredAt: string; errorType: string; sent?: boolean; resolved?: boolean },
): Promise<void> {
  const error = await page.evaluate(
    async ({ id, occurredAt, errorType, sent, resolved }) => {
      const bridge = (
        window as unknown as { __SCRIVANE__: { invoke(op: string, args: unknown): Promise<unknown> } }
      ).__SCRIVANE__;
      try {
        await bridge.invoke("sql:execute", {
          db: "sqlite:scrivane.db",
          query: `INSERT INTO crash_reports (id, occurred_at, app_version, os_info, error_type, scrubbed_message,
                    scrubbed_stack_trace, code_path, user_action_at_crash, fingerprint, reviewed_by_firm,
                    sent_to_ostrelle, sent_at, resolved_by_firm, resolved_at)
                  VALUES ($1, $2, '1.0.3', 'Linux x86_64 | Mozilla/5.0', $3, $4, $5, 'loadCase -> openWorkspace',
                    NULL, $6, $7, $8, $9, $10, $11)`,
          values: [
            id,
            occurredAt,
            errorType,
            `Lookup of <redacted> failed in ${id}`,
            `Error: Lookup of <redacted> failed\n    at loadCase (assets/index.js:<redacted-number>:<redacted-number>)\n    at ${"openWorkspaceWithAVeryLongGeneratedName".repeat(6)} (assets/index.js:<redacted-number>)`,
            `fp-${id.length}42`,
            sent || resolved ? 1 : 0,
            sent ? 1 : 0,
            sent ? occurredAt : null,
            resolved ? 1 : 0,
            resolved ? occurredAt : null,
          ],
        });
        return null;
      } catch (failure) {
        return String(failure);
      }
    },
    { sent: false, resolved: false, ...report },
  );
  expect(error).toBeNull();
}

describe("the admin overview", () => {
  it("shows the active roster and leads to the roster, settings, diagnostics and audit log", async () => {
    const desktop = await signedInAdministrator();
    const { page } = desktop;
    try {
      await open(page, "/admin", "adminOverview");
      const header = page.getByRole("region", { name: "Admin overview" });
      await header.getByRole("heading", { name: "Admin overview" }).waitFor();
      await header.getByText("Firm: Family Law.").waitFor();
      // The fresh install's two sample profiles.
      await page.getByText("2 profiles are in use on the active roster.").waitFor();
      expect(
        await page.getByRole("navigation", { name: "Breadcrumb" }).locator("li").allTextContents(),
      ).toEqual(["Home", "Admin overview"]);
      await fitsNarrowWindow(page, "admin-overview-browser.png");

      for (const link of [
        { button: "Firm settings", path: "/settings", screen: "settings" },
        { button: "Diagnostics", path: "/diagnostics", screen: "diagnostics" },
        { button: "Audit log", path: "/audit", screen: "audit" },
        { button: "Manage roster", path: "/profiles", screen: "profiles" },
      ]) {
        await page.getByRole("button", { name: link.button, exact: true }).click();
        await waitForScreen(page, link.screen);
        expect(new URL(page.url()).pathname).toBe(link.path);
        await page.goBack();
        await waitForScreen(page, "adminOverview");
      }
    } finally {
      await desktop.close();
    }
  });
});

describe("the templates screen", () => {
  it("lists the five bundled templates for the administrator, with the way on to diagnostics", async () => {
    const desktop = await signedInAdministrator();
    const { page } = desktop;
    try {
      await open(page, "/admin/templates", "templates");
      expect(
        await page.getByRole("navigation", { name: "Breadcrumb" }).locator("li").allTextContents(),
      ).toEqual(["Home", "Admin", "Templates"]);
      expect(await page.getByRole("link", { name: "Go back" }).getAttribute("href")).toBe("/admin");
      const cards = page.locator("[data-template]");
      expect(
        await cards.evaluateAll((items) => items.map((item) => item.getAttribute("data-template"))),
      ).toEqual(["noa", "withdrawal", "nsc", "petition", "wdletter"]);
      expect(await page.locator(".sv-template-name").allTextContents()).toEqual([
        "Notice of Appearance (NOA)",
        "Notice of Withdrawal (Withdrawal)",
        "Notice of Strict Compliance (NSC)",
        "Petition for Dissolution (Petition)",
        "Withdrawal Letter (WD Letter)",
      ]);
      // The four pleadings carry the layout on the numbered lines; the letter its first version.
      expect(await page.getByText("Version: 1.1.0", { exact: true }).count()).toBe(4);
      expect(await page.getByText("Version: 1.0.0", { exact: true }).count()).toBe(1);
      expect(await page.getByText("Service branches: all", { exact: true }).count()).toBe(5);
      await fitsNarrowWindow(page, "templates-browser.png");

      await page.getByRole("button", { name: "Open Diagnostics" }).click();
      await waitForScreen(page, "diagnostics");
      expect(new URL(page.url()).pathname).toBe("/diagnostics");
    } finally {
      await desktop.close();
    }
  });
});

describe("the diagnostics screen", () => {
  it("passes its checks on a fresh database and copies the report in its fixed layout", async () => {
    const desktop = await signedInAdministrator();
    const { page } = desktop;
    try {
      await page.context().grantPermissions(["clipboard-read", "clipboard-write"], { origin: app.url });
      await open(page, "/diagnostics", "diagnostics");
      await page.locator('main[data-checks="done"]').waitFor();
      await page.getByRole("region", { name: "Query timings" }).waitFor();

      const checks = await page.locator("[data-check]").evaluateAll((rows) =>
        rows.map((row) => ({
          key: row.getAttribute("data-check"),
          status: row.getAttribute("data-status"),
          detail: row.querySelector(".sv-diagnostics-card-detail")?.textContent,
        })),
      );
      expect(checks.map((check) => `${check.key} ${check.status}`)).toEqual([
        "runtime pass",
        "db-ping pass",
        "cases-read pass",
        "drafts-read pass",
        "audit-read pass",
        "templates pass",
        "db-size pass",
        "local-storage pass",
      ]);
      expect(checks.slice(2, 4).map((check) => check.detail)).toEqual([
        "Loaded 0 case summaries.",
        "Loaded 0 workspace drafts.",
      ]);
      await page.getByText(/^Local database \(approx\.\): \d+\.\d{2} MiB$/).waitFor();
      expect(await page.getByText(/^\d+ ms$/).count()).toBe(4);

      await page.getByRole("button", { name: "Copy Diagnostic Report" }).click();
      await page.getByText("Report copied.", { exact: true }).waitFor();
      const report = await page.evaluate(() => navigator.clipboard.readText());
      const lines = report.split("\n");
      expect(lines.slice(0, 4)).toEqual([
        "Scrivane Diagnostics Report",
        expect.stringMatching(/^Timestamp: \d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/),
        "Practice profile: Family Law",
        "",
      ]);
      const runtime = await page.evaluate(
        () => `${navigator.platform} | ${navigator.userAgent.slice(0, 80)}...`,
      );
      expect(lines.slice(4, 12)).toEqual([
        `- [PASS] Runtime: ${runtime}`,
        "- [PASS] Database connection: SQLite is reachable through the desktop shell's SQL bridge.",
        "- [PASS] Case read check: Loaded 0 case summaries.",
        "- [PASS] Draft read check: Loaded 0 workspace drafts.",
        expect.stringMatching(/^- \[PASS\] Audit read check: Audit query returned [01] row\(s\)\.$/),
        "- [PASS] Template assets: All 5 templates loaded.",
        expect.stringMatching(
          /^- \[PASS\] Database footprint \(SQLite\): Approx\. \d+\.\d{2} MiB \(page_count × page_size\)\.$/,
        ),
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
      // The message goes away by itself.
      await page.getByText("Report copied.", { exact: true }).waitFor({ state: "detached", timeout: 5000 });

      await page.getByRole("button", { name: "Run self-test" }).click();
      expect(await page.getByLabel("Self-test result").textContent()).toBe(
        "SQLite ping: PASS\nTemplates registered: 5\nTemplate assets: PASS\nCase read: 0 row(s) — PASS\nTelemetry pending: 0 event(s)",
      );
    } finally {
      await desktop.close();
    }
  });

  it("filters crash reports of 10 and 40 days ago by date and status, and cannot send them", async () => {
    const desktop = await signedInAdministrator();
    const { page } = desktop;
    try {
      const now = Date.now();
      await insertCrashReport(page, {
        id: "cr-ten-days",
        occurredAt: new Date(now - 10 * DAY_MS).toISOString(),
        errorType: "js_unhandled_rejection",
      });
      await insertCrashReport(page, {
        id: "cr-forty-days",
        occurredAt: new Date(now - 40 * DAY_MS).toISOString(),
        errorType: "rust_panic",
      });
      await insertCrashReport(page, {
        id: "cr-sent-resolved",
        occurredAt: new Date(now - 50 * DAY_MS).toISOString(),
        errorType: "js_unhandled_error",
        sent: true,
        resolved: true,
      });
      await open(page, "/diagnostics", "diagnostics");
      await page.locator('[data-crash-reports="ready"]').waitFor();

      expect(await page.locator(".sv-crash-summary").textContent()).toBe(
        "1 crash reports in last 30 days, 0 sent to Ostrelle, 0 resolved by firm. Remote ingest is off until SV_CRASH_UPLOAD_URL is set at build time.",
      );
      const shown = () => page.locator(".sv-crash-list .sv-crash-type").allTextContents();
      const choose = async (label: string, value: string) => {
        await page.getByLabel(label, { exact: true }).selectOption(value);
      };
      expect(await shown()).toEqual(["js_unhandled_rejection"]);
      await choose("Date range", "7d");
      await page.getByText("No local crash reports recorded.", { exact: true }).waitFor();
      await choose("Date range", "all");
      expect(await shown()).toEqual(["js_unhandled_rejection", "rust_panic", "js_unhandled_error"]);
      await choose("Status", "open");
      expect(await shown()).toEqual(["js_unhandled_rejection", "rust_panic"]);
      await choose("Status", "sent");
      expect(await shown()).toEqual(["js_unhandled_error"]);
      await choose("Status", "resolved");
      expect(await shown()).toEqual(["js_unhandled_error"]);
      await choose("Status", "all");

      const sendButtons = page.getByRole("button", { name: "Send to Ostrelle" });
      expect(await sendButtons.count()).toBe(2);
      for (const button of await sendButtons.all()) expect(await button.isDisabled()).toBe(true);
      await page.locator(".sv-crash-list .badge").getByText("Sent", { exact: true }).waitFor();

      // A long stack line wraps inside its card.
      await page.getByRole("button", { name: "View Details" }).first().click();
      await page.getByText("Stack trace:", { exact: true }).waitFor();
      await fitsNarrowWindow(page, "diagnostics-crash-reports-browser.png");
    } finally {
      await desktop.close();
    }
  });
});
