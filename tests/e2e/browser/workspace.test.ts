// The case workspace in Chromium against the real core: a case entered on
// "/case/new", saved and read back after a reload; each of the five documents
// generated and caught as a real download; and two editors on one database.
import { mkdir } from "node:fs/promises";
import path from "node:path";
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { launchChromium, openDesktopPage, serveApp } from "../support/browserApp";
import {
  ARTIFACTS,
  field,
  generateBar,
  saveNoticeReadyCase,
  signIn,
  tab,
  waitForScreen,
} from "../support/screenFlows";

let browser: Browser;
let app: Awaited<ReturnType<typeof serveApp>>;

beforeAll(async () => {
  await mkdir(ARTIFACTS, { recursive: true });
  app = await serveApp();
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
  await app?.close();
});

async function noSidewaysOverflow(page: Page): Promise<void> {
  const overflow = await page.evaluate(
    () => document.documentElement.scrollWidth - document.documentElement.clientWidth,
  );
  expect(overflow).toBeLessThanOrEqual(0);
}

const DOCUMENTS = [
  // The pleadings carry the layout on the numbered lines (1.1.0); the letter its first version.
  { name: "Notice of Appearance", file: "NOA_DIAZ_MORALES.docx", version: "1.1.0" },
  { name: "Notice of Withdrawal", file: "WD_DIAZ_MORALES.docx", version: "1.1.0" },
  { name: "Notice of Strict Compliance", file: "NSC_DIAZ_MORALES.docx", version: "1.1.0" },
  { name: "Petition for Dissolution", file: "PET_DISS_DIAZ_MORALES.docx", version: "1.1.0" },
  { name: "Withdrawal Letter", file: "WD_LETTER_DIAZ_MORALES.docx", version: "1.0.0" },
];

describe("the case workspace on the desktop", () => {
  it("saves a new case, shows it after a reload, and generates and downloads each document", async () => {
    const desktop = await openDesktopPage(browser, app.url);
    const { page } = desktop;
    try {
      await page.setViewportSize({ width: 800, height: 600 });
      const userName = await signIn(page, 0);
      await page.goto(`${app.url}/case/new`);
      await waitForScreen(page, "newCase");

      await saveNoticeReadyCase(page, {
        petitioner: "Cleo Diaz",
        respondent: "Rafael Morales",
        caseNumber: "FC2026-0420",
      });
      const caseUrl = page.url();
      await page.reload();
      await waitForScreen(page, "caseWorkspace");
      expect(await page.getByRole("heading", { level: 1 }).textContent()).toBe("Cleo Diaz v. Rafael Morales");
      expect(await page.getByText("Case No. FC2026-0420 | Pima County").count()).toBe(1);
      expect(await field(page, "county").inputValue()).toBe("Pima");
      expect(await field(page, "respondent").inputValue()).toBe("Rafael Morales");
      await tab(page, "Attorneys").click();
      const firstAttorney = await field(page, "leadAttorney").locator("option").nth(1).getAttribute("value");
      expect(await field(page, "leadAttorney").inputValue()).toBe(firstAttorney);
      await noSidewaysOverflow(page);
      await page.screenshot({ path: path.join(ARTIFACTS, "workspace.png") });

      for (const [index, document] of DOCUMENTS.entries()) {
        await page.getByRole("radio", { name: new RegExp(document.name) }).click();
        await page.getByRole("heading", { name: `${document.name} Fields` }).waitFor();
        if (document.name === "Petition for Dissolution") {
          await page.locator("#petition-marriageDate").fill("2012-05-19");
          await page.locator("#petition-marriageLocation").fill("Tucson, Arizona");
        }
        const downloadStarted = page.waitForEvent("download");
        await generateBar(page)
          .getByRole("button", { name: `Generate ${document.name} ->` })
          .click();
        const download = await downloadStarted;
        expect(download.suggestedFilename()).toBe(document.file);
        expect(await download.failure()).toBeNull();

        if (document.name === "Petition for Dissolution") {
          // The marriage facts are new to the stored case, so it asks first.
          const dialog = page.getByRole("dialog", { name: "Update case record?" });
          await dialog.waitFor();
          expect(await dialog.innerText()).toContain(
            '• Marriage date (petition): from "(empty)" to "2012-05-19"',
          );
          await page.waitForTimeout(300);
          await page.screenshot({ path: path.join(ARTIFACTS, "workspace-backfill.png") });
          await dialog.getByRole("button", { name: "Update case and record document" }).click();
        }
        await generateBar(page).getByText("Document generated and downloaded.").waitFor();
        await page.getByText(`Generated Documents | ${index + 1} documents`).waitFor();
        const newest = page.locator(".sv-document").first();
        expect(await newest.locator(".sv-document-name").textContent()).toBe(document.file);
        expect(await newest.locator(".sv-document-line").textContent()).toMatch(
          new RegExp(
            `\\| Generated by ${userName} \\| Template v${document.version.replaceAll(".", "\\.")} \\| [1-9]\\d* clauses$`,
          ),
        );
      }
      await noSidewaysOverflow(page);
      expect(page.url()).toBe(caseUrl);
    } finally {
      await desktop.close();
    }
  });

  it("refuses the second editor's save of a case the first one saved meanwhile, naming the first", async () => {
    const first = await openDesktopPage(browser, app.url);
    const second = await openDesktopPage(browser, app.url, { configDir: first.configDir });
    try {
      const firstName = await signIn(first.page, 0);
      await signIn(second.page, 1);
      await first.page.goto(`${app.url}/case/new`);
      await waitForScreen(first.page, "newCase");
      await field(first.page, "petitioner").fill("Nora Vance");
      await first.page.getByRole("button", { name: "Save Draft" }).click();
      await waitForScreen(first.page, "caseWorkspace");
      const caseUrl = first.page.url();

      await second.page.goto(caseUrl);
      await waitForScreen(second.page, "caseWorkspace");
      expect(await field(second.page, "petitioner").inputValue()).toBe("Nora Vance");

      await field(first.page, "respondent").fill("Owen Vance");
      await first.page.getByRole("button", { name: "Save Draft" }).click();
      await generateBar(first.page).getByText("Saved.").waitFor();

      await field(second.page, "caseNumber").fill("FC-SECOND");
      await second.page.getByRole("button", { name: "Save Draft" }).click();
      const dialog = second.page.getByRole("dialog", { name: "Case was updated elsewhere" });
      await dialog.waitFor();
      expect(await dialog.innerText()).toContain(
        `This case was updated by ${firstName} while you were editing. Review their changes and try again.`,
      );
      await generateBar(second.page).getByText("Save blocked: case was updated elsewhere.").waitFor();
      // The first editor's change is on the second screen now, the refused edit gone.
      await expect.poll(() => field(second.page, "respondent").inputValue()).toBe("Owen Vance");
      expect(await field(second.page, "caseNumber").inputValue()).toBe("");
      await dialog.getByRole("button", { name: "OK" }).click();
    } finally {
      await second.close();
      await first.close();
    }
  });
});
