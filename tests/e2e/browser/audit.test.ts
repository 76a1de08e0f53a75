// The audit log in Chromium over the real core: a staff member sees only the
// entries under their own name, with the banner; the administrator filters
// the firm log and downloads each export of the filtered entries.
import { readFile } from "node:fs/promises";
import path from "node:path";
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import type { IpcClient } from "../../support/ipcClient";
import { openDesktopPage } from "../support/browserApp";
import { useBrowserApp } from "../support/browserSession";
import { ARTIFACTS, signIn, waitForScreen } from "../support/screenFlows";

const app = useBrowserApp();

const DELETED_CASE_ID = "6c1d2e3f-4a5b-4c6d-8e9f-0a1b2c3d4e5f";

/** The roster index and name of the first profile whose label ends in the given role. */
async function profileWithRole(page: Page, role: string): Promise<{ index: number; name: string }> {
  const options = page.locator("select#login-profile option");
  await options.nth(1).waitFor({ state: "attached" });
  const labels = await options.allTextContents();
  const index = labels.findIndex((label) => label.endsWith(` (${role})`));
  expect(index).toBeGreaterThanOrEqual(0);
  return { index, name: (labels[index] ?? "").replace(/ \([^)]*\)$/, "") };
}

async function insertEntry(
  client: IpcClient,
  timestamp: string,
  personName: string,
  action: string,
  details: Record<string, unknown>,
): Promise<void> {
  await client.invoke("sql:execute", {
    db: "sqlite:scrivane.db",
    query:
      "INSERT INTO audit_log (timestamp, person_id, person_name, action, case_id, details_json) VALUES ($1, NULL, $2, $3, NULL, $4)",
    values: [timestamp, personName, action, JSON.stringify(details)],
  });
}

async function openAudit(page: Page): Promise<void> {
  await page.goto(new URL("/audit", app.url).href);
  await waitForScreen(page, "audit");
  await page.locator('main[data-screen="audit"][data-entries="ready"]').waitFor();
}

async function seed(client: IpcClient, staffName: string, attorneyName: string): Promise<void> {
  await insertEntry(client, "2025-03-01T10:00:00.000Z", ` ${staffName.toUpperCase()} `, "workspace_save", {});
  await insertEntry(client, "2025-03-02T10:00:00.000Z", attorneyName, "document_generated", {
    templateVersion: 2,
    clauseUseCount: 6,
  });
  await insertEntry(client, "2025-03-03T10:00:00.000Z", attorneyName, "case_deleted", {
    caseId: DELETED_CASE_ID,
    caseTitle: "Ortiz v. Ortiz",
  });
}

describe("the audit log in the browser", () => {
  it("shows a staff member only their own entries, under the banner", async () => {
    const desktop = await openDesktopPage(app.browser, app.url);
    const { page, client } = desktop;
    try {
      const staff = await profileWithRole(page, "Staff");
      const attorney = await profileWithRole(page, "Attorney");
      await signIn(page, staff.index);
      await seed(client, staff.name, attorney.name);
      await openAudit(page);
      await page
        .getByText(
          "Your role can view only audit events attributed to your profile. Administrators and attorneys can see the full firm log.",
        )
        .waitFor();
      await page.getByText("Showing 1 of 1 entries", { exact: true }).waitFor();
      await page.locator(".sv-audit-card-action", { hasText: "Case updated" }).waitFor();
      expect(await page.locator(".sv-audit-card-action").allTextContents()).toEqual(["Case updated"]);
    } finally {
      await desktop.close();
    }
  });

  it("lets the administrator filter and download each export of the filtered entries", async () => {
    const desktop = await openDesktopPage(app.browser, app.url);
    const { page, client } = desktop;
    try {
      const staff = await profileWithRole(page, "Staff");
      const attorney = await profileWithRole(page, "Attorney");
      await signIn(page, attorney.index);
      await seed(client, staff.name, attorney.name);
      await openAudit(page);
      expect(await page.getByText(/Your role can view only/).count()).toBe(0);
      // Entries the sign-in and seeding wrote may come on top of the three here.
      const counter = page.locator(".sv-audit-counter");
      const total = Number(/of (\d+) entries/.exec((await counter.textContent()) ?? "")?.[1]);
      expect(total).toBeGreaterThanOrEqual(3);
      expect(await counter.textContent()).toBe(`Showing ${total} of ${total} entries (${total} loaded)`);

      await page.getByLabel("Case (search title or ID)").fill("ortiz v.");
      await counter.filter({ hasText: `Showing 1 of ${total} entries` }).waitFor();
      await page.getByLabel("Case (search title or ID)").fill("");
      await page.getByLabel("Event type").selectOption("document_generated");
      await counter.filter({ hasText: `Showing 1 of ${total} entries` }).waitFor();
      await page.locator(".sv-audit-card-action", { hasText: "Document generated" }).waitFor();
      expect(await page.locator(".sv-audit-card-line").textContent()).toMatch(
        / \| Template v2 \| 6 clauses$/,
      );

      await page.setViewportSize({ width: 800, height: 600 });
      await page.waitForTimeout(300);
      expect(
        await page.evaluate(
          () => document.documentElement.scrollWidth - document.documentElement.clientWidth,
        ),
      ).toBeLessThanOrEqual(0);
      await page.screenshot({ path: path.join(ARTIFACTS, "audit-browser.png") });

      const downloaded = async (button: string): Promise<{ name: string; bytes: Buffer }> => {
        const [download] = await Promise.all([
          page.waitForEvent("download"),
          page.getByRole("button", { name: button }).click(),
        ]);
        const file = await download.path();
        return { name: download.suggestedFilename(), bytes: await readFile(file) };
      };
      const csv = await downloaded("Export CSV");
      expect(csv.name).toBe("audit-log.csv");
      const lines = csv.bytes.toString("utf8").split("\n");
      expect(lines).toHaveLength(2);
      expect(lines[1]).toBe(
        `"2025-03-02T10:00:00.000Z","${attorney.name}","Document generated","—","","2","6","{""templateVersion"":2,""clauseUseCount"":6}"`,
      );
      const xlsx = await downloaded("Export Excel");
      expect(xlsx.name).toBe("audit-log.xlsx");
      expect(xlsx.bytes.subarray(0, 2).toString("latin1")).toBe("PK");
      const pdf = await downloaded("Export PDF");
      expect(pdf.name).toBe("audit-log.pdf");
      expect(pdf.bytes.subarray(0, 5).toString("latin1")).toBe("%PDF-");
    } finally {
      await desktop.close();
    }
  });

  it("scrolls through a log of thousands, drawing only the cards in view", async () => {
    const desktop = await openDesktopPage(app.browser, app.url);
    const { page, client } = desktop;
    try {
      const attorney = await profileWithRole(page, "Attorney");
      await signIn(page, attorney.index);
      // 3,000 entries a minute apart, the oldest first.
      for (let batch = 0; batch < 6; batch += 1) {
        const rows = Array.from({ length: 500 }, (_, at) => batch * 500 + at);
        await client.invoke("sql:execute", {
          db: "sqlite:scrivane.db",
          query: `INSERT INTO audit_log (timestamp, person_name, action, details_json) VALUES ${rows
            .map((_, at) => `($${at * 2 + 1}, 'Scroll Tester', 'workspace_save', $${at * 2 + 2})`)
            .join(", ")}`,
          values: rows.flatMap((index) => [
            new Date(Date.UTC(2024, 0, 1) + index * 60_000).toISOString(),
            JSON.stringify({ templateVersion: `${index}` }),
          ]),
        });
      }
      await page.setViewportSize({ width: 1100, height: 800 });
      await openAudit(page);
      await page.getByLabel("Person").selectOption("Scroll Tester");
      await page.locator(".sv-audit-counter", { hasText: /^Showing 3000 of / }).waitFor();
      await page.locator(".sv-audit-card-line", { hasText: "Template v2999" }).waitFor();
      expect(await page.locator(".sv-audit-item").count()).toBeLessThan(40);

      // To the end: the oldest entry, read from the store as it comes into view.
      await page.locator(".sv-audit-viewport").evaluate((viewport) => {
        viewport.scrollTop = viewport.scrollHeight;
      });
      await page.locator(".sv-audit-card-line", { hasText: /Template v0$/ }).waitFor();
      expect(await page.locator(".sv-audit-item").count()).toBeLessThan(40);
      // And part way, a few fast wheel turns: every card in view filled in, in order.
      await page.locator(".sv-audit-viewport").evaluate((viewport) => {
        viewport.scrollTop = viewport.scrollHeight / 2;
      });
      for (let turn = 0; turn < 5; turn += 1) await page.mouse.wheel(0, 900);
      await page.waitForFunction(() => document.querySelectorAll(".sv-audit-card--pending").length === 0);
      const versions = (await page.locator(".sv-audit-item").evaluateAll((items) =>
        items
          .map((item) => ({
            top: Number.parseFloat((item as HTMLElement).style.top),
            text: item.textContent ?? "",
          }))
          .sort((a, b) => a.top - b.top)
          .map((item) => Number(/Template v(\d+)/.exec(item.text)?.[1])),
      )) as number[];
      expect(versions.length).toBeGreaterThan(5);
      versions.forEach((version, at) => {
        if (at > 0) expect(version).toBe((versions[at - 1] ?? 0) - 1);
      });
      await page.screenshot({ path: path.join(ARTIFACTS, "audit-browser-scrolled.png") });
      // A new answer to the filters starts at its newest entry, not where the last one was scrolled to.
      await page.getByLabel("Event type").selectOption("workspace_save");
      await page.locator('main[data-screen="audit"]:not([aria-busy])').waitFor();
      await page.locator(".sv-audit-card-line", { hasText: /Template v2999$/ }).waitFor();
      expect(await page.locator(".sv-audit-viewport").evaluate((viewport) => viewport.scrollTop)).toBe(0);
    } finally {
      await desktop.close();
    }
  });
});
