// The home screen in Chromium over the real core: a fresh desktop install,
// signed in with the sample PIN, loading the sample cases, filtering them,
// archiving and restoring one, and opening another through the case picker.
import path from "node:path";
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { openDesktopPage } from "../support/browserApp";
import { useBrowserApp } from "../support/browserSession";
import { ARTIFACTS, caseCard, signIn } from "../support/screenFlows";

const app = useBrowserApp();

/** Nothing on the page may stick out sideways; a wider document would scroll. */
async function horizontalOverflow(page: Page): Promise<number> {
  return page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);
}

describe("the home screen on the desktop", () => {
  it("loads samples, filters, archives and restores, and opens a case from the picker", async () => {
    const desktop = await openDesktopPage(app.browser, app.url);
    const { page } = desktop;
    try {
      await signIn(page, 0);
      await page.getByText("No cases yet", { exact: true }).waitFor();
      expect(await page.getByRole("heading", { name: "Recent cases" }).count()).toBe(0);

      await page.getByRole("button", { name: "Load sample cases" }).click();
      await page.getByText("Showing 3 matters").waitFor();
      expect(await page.getByText("Showing 0 drafts").count()).toBe(1);

      // The screen fits an 800 by 600 window: nothing is cut off sideways.
      await page.setViewportSize({ width: 800, height: 600 });
      await page.waitForTimeout(500);
      expect(await horizontalOverflow(page)).toBeLessThanOrEqual(0);
      await page.screenshot({ path: path.join(ARTIFACTS, "home.png") });

      const search = page.getByLabel("Search cases");
      await search.fill("fc2024");
      await page.getByText("Showing 1 matters").waitFor();
      await search.fill(" V. ");
      await page.getByText("Showing 2 matters").waitFor();
      await page.getByLabel("Status").selectOption("archived");
      await page.getByText("Showing 1 matters").waitFor();
      expect(await page.getByRole("button", { name: /^Open case / }).getAttribute("aria-label")).toBe(
        "Open case Dept. of Revenue v. Saguaro Ridge Holdings LLC",
      );
      await page.getByLabel("County").selectOption("Pima");
      await page.getByText("No cases match your search or filters.").waitFor();
      await search.fill("");
      await page.getByLabel("County").selectOption("");
      await page.getByLabel("Status").selectOption("");
      await page.getByText("Showing 3 matters").waitFor();

      const title = "Maria Delgado v. Ruben Delgado";
      await caseCard(page, title).getByRole("button", { name: "Archive" }).click();
      const confirm = page.getByRole("dialog", { name: "Archive case?" });
      await confirm.getByRole("button", { name: "Archive" }).click();
      await page.getByText("Case archived.").waitFor();
      await caseCard(page, title).getByRole("button", { name: "Unarchive" }).waitFor();
      expect(await caseCard(page, title).locator(".badge").textContent()).toBe("Archived");

      await caseCard(page, title).getByRole("button", { name: "Unarchive" }).click();
      await page
        .getByRole("dialog", { name: "Restore case?" })
        .getByRole("button", { name: "Restore" })
        .click();
      await page.getByText("Case restored.").waitFor();
      await caseCard(page, title).getByRole("button", { name: "Archive" }).waitFor();
      // Both status changes reached the database and its audit trail.
      const audit = (await desktop.client.invoke("sql:select", {
        db: "sqlite:scrivane.db",
        query: "SELECT action FROM audit_log WHERE case_id = $1 ORDER BY id",
        values: ["sv-sample-1"],
      })) as { action: string }[];
      expect(audit.map((row) => row.action)).toEqual(["case_archived", "case_restored"]);

      await page.getByRole("button", { name: "Generate documents for a case" }).click();
      const picker = page.getByRole("dialog", { name: "Pick case to generate" });
      await picker.waitFor();
      // The picker fits the small window without its card growing past it.
      const box = await page.locator(".sv-case-picker .modal-card").boundingBox();
      expect(box).not.toBeNull();
      expect((box?.y ?? -1) >= 0 && (box?.y ?? 0) + (box?.height ?? 0) <= 600).toBe(true);
      await picker.getByLabel("Search cases").fill("hollister");
      await picker.getByRole("button", { name: "Open In re Estate of Hollister" }).click();
      await expect.poll(() => page.evaluate(() => location.pathname)).toBe("/case/sv-sample-2");
      await picker.waitFor({ state: "detached" });
    } finally {
      await desktop.close();
    }
  });
});
