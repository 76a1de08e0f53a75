// A person's second press on the case workspace, in Chromium over the real
// core: the press that lands on the new-case screen while it leaves for the
// stored case (the leave animation still draws it), and a double click on a
// stored case's Save Draft. Each must come out as one case, one download and
// no conflict with the screen's own write.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { openDesktopPage } from "../support/browserApp";
import { useBrowserApp } from "../support/browserSession";
import {
  enterNoticeReadyCase,
  field,
  generateBar,
  selectRows,
  signIn,
  tab,
  waitForScreen,
} from "../support/screenFlows";

const app = useBrowserApp();

/** The centre of `name`'s button in the generate bar, where a person's pointer rests. */
async function pointerOn(page: Page, name: string): Promise<{ x: number; y: number }> {
  const button = generateBar(page).getByRole("button", { name });
  await button.scrollIntoViewIfNeeded();
  const box = await button.boundingBox();
  if (box === null) throw new Error(`${name} is not on screen`);
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

describe("a second press on the case workspace", () => {
  it.each([
    { button: "Save Draft", downloads: 0 },
    { button: "Generate Notice of Appearance ->", downloads: 1 },
  ])(
    "stores a new case once when $button is pressed again while the screen leaves",
    async ({ button, downloads: expectedDownloads }) => {
      const desktop = await openDesktopPage(app.browser, app.url);
      const { page } = desktop;
      try {
        await signIn(page, 0);
        await page.goto(`${app.url}/case/new`);
        await waitForScreen(page, "newCase");
        await enterNoticeReadyCase(page, { petitioner: "Ana Ruiz", respondent: "Ben Ruiz" });
        let downloads = 0;
        page.on("download", () => {
          downloads += 1;
        });

        const pointer = await pointerOn(page, button);
        await page.mouse.click(pointer.x, pointer.y);
        const leaving = page.locator('.page-transition[data-phase="leaving"]');
        await leaving.waitFor({ state: "attached" });
        // Two frames: whatever the first write's end does to the old screen is drawn by now. On a
        // busy machine the old screen may be gone by then, and then it takes no input either.
        const leavingTakesInput = await page.evaluate(
          () =>
            new Promise<boolean>((done) =>
              requestAnimationFrame(() =>
                requestAnimationFrame(() => {
                  const old = document.querySelector<HTMLElement>('.page-transition[data-phase="leaving"]');
                  done(old !== null && !old.inert);
                }),
              ),
            ),
        );
        await page.mouse.click(pointer.x, pointer.y);

        await waitForScreen(page, "caseWorkspace");
        const caseId = new URL(page.url()).pathname.replace("/case/", "");
        await expect
          .poll(() => selectRows<{ id: string }>(desktop.client, "SELECT id FROM cases"))
          .toEqual([{ id: caseId }]);
        await expect.poll(() => downloads).toBe(expectedDownloads);
        const documents = await selectRows<{ n: number }>(
          desktop.client,
          "SELECT count(*) AS n FROM documents",
        );
        expect(documents).toEqual([{ n: expectedDownloads }]);
        expect(leavingTakesInput).toBe(false);
      } finally {
        await desktop.close();
      }
    },
  );

  it("saves a stored case once on a double click of Save Draft followed by Generate, without a conflict", async () => {
    const desktop = await openDesktopPage(app.browser, app.url);
    const { page } = desktop;
    try {
      await signIn(page, 0);
      await page.goto(`${app.url}/case/new`);
      await waitForScreen(page, "newCase");
      await enterNoticeReadyCase(page, { petitioner: "Ana Ruiz", respondent: "Ben Ruiz" });
      await page.getByRole("button", { name: "Save Draft" }).click();
      await waitForScreen(page, "caseWorkspace");
      await generateBar(page).getByText("Saved.").waitFor();
      // The arrival's "Saved." goes first, so the next one is the double click's.
      await generateBar(page).getByText("Saved.").waitFor({ state: "detached" });
      const caseId = new URL(page.url()).pathname.replace("/case/", "");

      // A firm field: a generation records it without asking first.
      await tab(page, "Firm Details").click();
      await field(page, "firmName").fill("Hollis & Park");
      const save = await pointerOn(page, "Save Draft");
      const generate = await pointerOn(page, "Generate Notice of Appearance ->");
      await page.mouse.dblclick(save.x, save.y);
      await page.mouse.click(generate.x, generate.y);
      await generateBar(page).getByText("Saved.").waitFor();
      const buttons = generateBar(page).getByRole("button");
      await expect
        .poll(async () => (await buttons.first().isEnabled()) && (await buttons.last().isEnabled()))
        .toBe(true);

      expect(await page.getByRole("dialog", { name: "Case was updated elsewhere" }).count()).toBe(0);
      const actions = await selectRows<{ action: string }>(
        desktop.client,
        "SELECT action FROM audit_log WHERE case_id = $1 ORDER BY id",
        [caseId],
      );
      // The press on Generate came while the save ran and is dropped; had it
      // come after, it would have recorded the document on the saved case.
      expect(actions.map((row) => row.action).filter((action) => action === "workspace_save")).toEqual([
        "workspace_save",
      ]);
      expect(await field(page, "firmName").inputValue()).toBe("Hollis & Park");
    } finally {
      await desktop.close();
    }
  });
});
