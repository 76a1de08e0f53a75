// Small steps that browser tests of the signed-in screens share: signing in
// with the sample PIN, waiting for a screen to be shown, reaching the
// workspace's fields and reading what the core stored.
import path from "node:path";
import type { Page } from "playwright-core";
import { appBuildSettings, readBuildSettings } from "../../../build-settings";
import { REPO_ROOT, type IpcClient } from "../../support/ipcClient";

export const SAMPLE_PIN = appBuildSettings(readBuildSettings()).initialSamplePin;
export const ARTIFACTS = path.join(REPO_ROOT, "test-artifacts");

/** Waits until `screen` is the routed screen and its page transition has begun. */
export async function waitForScreen(page: Page, screen: string): Promise<void> {
  await page.locator(`main[data-screen="${screen}"]`).waitFor();
  await page.waitForFunction(
    () => document.querySelector('.page-transition[data-phase="entering"]') !== null,
  );
}

/** Waits until no finite animation is running, so a screenshot shows the settled screen. */
export async function animationsSettled(page: Page): Promise<void> {
  await page.waitForFunction(() =>
    document
      .getAnimations()
      .every(
        (animation) =>
          animation.playState !== "running" || animation.effect?.getComputedTiming().iterations === Infinity,
      ),
  );
}

/**
 * Signs in as the sample profile at `index` of the sign-in list and waits for
 * the home screen's lists; answers the profile's name.
 */
export async function signIn(page: Page, index: number): Promise<string> {
  const select = page.locator("select#login-profile");
  // The roster arrives after the screen: seeding hashes PINs, which takes a while on a busy machine.
  const option = select.locator("option").nth(index);
  await option.waitFor({ state: "attached" });
  const label = (await option.textContent()) ?? "";
  await select.selectOption((await option.getAttribute("value")) ?? "");
  await page.locator("input#login-pin").fill(SAMPLE_PIN);
  await page.getByRole("button", { name: "Sign in" }).click();
  await waitForScreen(page, "home");
  await page.locator('main[data-screen="home"][data-lists="loaded"]').waitFor();
  return label.replace(/ \([^)]*\)$/, "");
}

export const field = (page: Page, key: string) => page.locator(`#case-ws-field-${key}`);
export const tab = (page: Page, name: string) => page.getByRole("tab", { name });
export const generateBar = (page: Page) => page.getByRole("region", { name: "Generate actions" });

/**
 * On the new-case screen: enters what a notice needs (Pima county, the
 * parties, the client as petitioner, her pronouns, the case number when
 * given and the first attorney of the list as lead), without saving.
 */
export async function enterNoticeReadyCase(
  page: Page,
  parties: { petitioner: string; respondent: string; caseNumber?: string },
): Promise<void> {
  await field(page, "county").selectOption("Pima");
  await field(page, "petitioner").fill(parties.petitioner);
  await field(page, "respondent").fill(parties.respondent);
  await field(page, "clientRole").selectOption("Petitioner");
  await field(page, "pronouns").selectOption("She/Her");
  if (parties.caseNumber !== undefined) await field(page, "caseNumber").fill(parties.caseNumber);
  await tab(page, "Attorneys").click();
  const lead = await field(page, "leadAttorney").locator("option").nth(1).getAttribute("value");
  await field(page, "leadAttorney").selectOption(lead ?? "");
}

/** `enterNoticeReadyCase`, then stored with Save Draft. */
export async function saveNoticeReadyCase(
  page: Page,
  parties: { petitioner: string; respondent: string; caseNumber: string },
): Promise<void> {
  await enterNoticeReadyCase(page, parties);
  await page.getByRole("button", { name: "Save Draft" }).click();
  await waitForScreen(page, "caseWorkspace");
  await generateBar(page).getByText("Saved.").waitFor();
}

/** The home list's card of the case titled `title`. */
export const caseCard = (page: Page, title: string) =>
  page.locator("li").filter({ has: page.getByRole("button", { name: `Open case ${title}`, exact: true }) });

/** Rows of a read-only query on the page's database, through the core the page talks to. */
export async function selectRows<Row>(
  client: IpcClient,
  query: string,
  values: readonly unknown[] = [],
): Promise<Row[]> {
  return (await client.invoke("sql:select", { db: "sqlite:scrivane.db", query, values })) as Row[];
}
