// The built page in Chromium: with the desktop bridge it reaches the real
// database; without it (a plain browser) it says the database is absent.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Browser } from "playwright-core";
import { launchChromium, openDesktopPage, serveApp } from "../support/browserApp";

let browser: Browser;
let app: Awaited<ReturnType<typeof serveApp>>;

beforeAll(async () => {
  app = await serveApp();
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
  await app?.close();
});

describe("the first screen in a browser", () => {
  it("reaches the migrated database through the desktop bridge", async () => {
    const desktop = await openDesktopPage(browser, app.url);
    try {
      const status = desktop.page.getByTestId("db-status");
      await expect.poll(() => status.getAttribute("data-state")).toBe("ready");
      expect(await status.textContent()).toContain(`${desktop.configDir}/scrivane.db`);
      expect(desktop.client.countRequests("sql:load")).toBe(1);
    } finally {
      await desktop.close();
    }
  });

  it("tells a plain browser that the database is only in the desktop app", async () => {
    const page = await browser.newPage();
    try {
      await page.goto(`${app.url}/case/new`);
      const status = page.getByTestId("db-status");
      await expect.poll(() => status.getAttribute("data-state")).toBe("browser");
      expect(await status.textContent()).toBe("Database not available outside the desktop app.");
    } finally {
      await page.close();
    }
  });
});
