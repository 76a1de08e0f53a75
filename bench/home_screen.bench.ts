// The home screen at firm scale, in Chromium over the real core: a firm of
// 10,000 cases (each with a saved draft) against a reference measured in the
// same run.
//   - first paint: from the start of a page load (signed in, at "/") to the
//     first frame painted after both lists are on screen; reference: a firm
//     with no cases (the empty state).
//   - the same first paint for the firm with every case's key dates and the
//     deadlines they come to (the upcoming list and the cards' next dates);
//     reference: the same firm without them.
//   - keystroke: from a key pressed in "Search cases" to the first frame
//     painted (the field shows the key) and to the first frame painted with
//     the list following it; reference: a firm with a single case (the
//     smallest list that has a search field), same keys.
//
//   SCRIVANE_IPC_BIN=build/bench/scrivane-ipc SCRIVANE_APP_DIST=build/test/app-dist \
//     npx --no-install vite-node bench/home_screen.bench.ts
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import type { Browser, Page } from "playwright-core";
import { appBuildSettings, readBuildSettings } from "../build-settings";
import { launchChromium, openDesktopPage, serveApp, type DesktopPage } from "../tests/e2e/support/browserApp";
import { IpcClient } from "../tests/support/ipcClient";
import { reportRatio } from "./support/figures";
import { todayCalendarDate } from "../app/data/courtCalendar";
import { DATABASE, caseDateStatements, caseStatements } from "./support/firm";
import {
  FILTER_KEYS,
  SEARCH_CASES_FIELD,
  watchNextKeystroke,
  type KeySample,
  type KeystrokeWindow,
} from "./support/keystroke";

const LOAD_ROUNDS = 9;
const KEY_ROUNDS = 6;
const SAMPLE_PIN = appBuildSettings(readBuildSettings()).initialSamplePin;

interface Firm {
  label: string;
  cases: number;
  /** Whether every case has its key dates and the deadlines they come to. */
  deadlines?: boolean;
}

interface PaintWindow {
  __homePainted?: Promise<number>;
}

async function fillFirm(configDir: string, firm: Firm): Promise<void> {
  const client = new IpcClient({ configDir });
  try {
    await client.invoke("sql:load", { db: DATABASE });
    const dates = firm.deadlines === true ? await caseDateStatements(firm.cases, todayCalendarDate()) : [];
    for (const statement of [...caseStatements(firm.cases), ...dates])
      await client.invoke("sql:execute", { db: DATABASE, ...statement });
  } finally {
    await client.close();
  }
}

// Installed before every load: resolves with the time of the first frame
// painted after the home screen reports both lists loaded.
function watchHomePaint(): void {
  const target = window as unknown as PaintWindow;
  target.__homePainted = new Promise<number>((resolve) => {
    const observer = new MutationObserver(() => {
      if (document.querySelector('main[data-screen="home"][data-lists="loaded"]') === null) return;
      observer.disconnect();
      requestAnimationFrame(() => setTimeout(() => resolve(performance.now()), 0));
    });
    observer.observe(document, { subtree: true, childList: true, attributes: true });
  });
}

async function signIn(page: Page): Promise<void> {
  const select = page.locator("select#login-profile");
  await select.locator("option").first().waitFor({ state: "attached" });
  await select.selectOption({ index: 0 });
  await page.locator("input#login-pin").fill(SAMPLE_PIN);
  await page.getByRole("button", { name: "Sign in" }).click();
  await page.locator('main[data-screen="home"][data-lists="loaded"]').waitFor();
}

async function firstPaintMs(page: Page): Promise<number[]> {
  const samples: number[] = [];
  for (let round = 0; round <= LOAD_ROUNDS; round++) {
    await page.reload();
    const painted = await page.evaluate(() => (window as unknown as PaintWindow).__homePainted);
    if (painted === undefined) throw new Error("the paint watcher was not installed");
    if (round > 0) samples.push(painted); // the first load warms the caches
  }
  return samples;
}

async function keystrokeSamples(page: Page): Promise<KeySample[]> {
  const search = page.locator(SEARCH_CASES_FIELD);
  await search.waitFor();
  await search.focus();
  const samples: KeySample[] = [];
  for (let round = 0; round <= KEY_ROUNDS; round++) {
    for (const key of FILTER_KEYS) {
      await page.evaluate(watchNextKeystroke, SEARCH_CASES_FIELD);
      await page.keyboard.press(key);
      const sample = await page.evaluate(() => (window as unknown as KeystrokeWindow).__keyPainted);
      if (sample === undefined) throw new Error("the key watcher was not installed");
      if (round > 0) samples.push(sample);
    }
  }
  return samples;
}

async function measureFirm<Sample>(
  browser: Browser,
  url: string,
  firm: Firm,
  measure: (page: Page) => Promise<Sample[]>,
): Promise<Sample[]> {
  const tempDir = await mkdtemp(path.join(tmpdir(), "scrivane-bench-home-"));
  const configDir = path.join(tempDir, "config");
  let desktop: DesktopPage | undefined;
  try {
    await fillFirm(configDir, firm);
    desktop = await openDesktopPage(browser, url, { configDir });
    await desktop.page.setViewportSize({ width: 800, height: 600 });
    await desktop.page.context().addInitScript(watchHomePaint);
    await signIn(desktop.page);
    const expected = firm.cases === 0 ? "No cases yet" : `Showing ${firm.cases} matters`;
    await desktop.page.getByText(expected, { exact: true }).waitFor();
    return await measure(desktop.page);
  } finally {
    await desktop?.close();
    await rm(tempDir, { recursive: true, force: true });
  }
}

function report(name: string, reference: Firm, referenceMs: number[], firm: Firm, firmMs: number[]): void {
  reportRatio(name, { label: reference.label, samples: referenceMs }, { label: firm.label, samples: firmMs });
}

async function main(): Promise<void> {
  const app = await serveApp();
  const browser = await launchChromium();
  try {
    const empty: Firm = { label: "no cases", cases: 0 };
    const single: Firm = { label: "1 case", cases: 1 };
    const large: Firm = { label: "10,000 cases + drafts", cases: 10_000 };
    const dated: Firm = { label: "10,000 cases + drafts + deadlines", cases: 10_000, deadlines: true };

    const emptyLoad = await measureFirm(browser, app.url, empty, firstPaintMs);
    const largeLoad = await measureFirm(browser, app.url, large, firstPaintMs);
    const datedLoad = await measureFirm(browser, app.url, dated, firstPaintMs);
    report("first paint of the home screen (page load to lists painted)", empty, emptyLoad, large, largeLoad);
    report(
      "first paint of the home screen, the same firm with every case's deadlines (upcoming list and next dates)",
      large,
      largeLoad,
      dated,
      datedLoad,
    );

    const singleKeys = await measureFirm(browser, app.url, single, keystrokeSamples);
    const largeKeys = await measureFirm(browser, app.url, large, keystrokeSamples);
    const fieldOf = (samples: KeySample[]) => samples.map((sample) => sample.field);
    const listOf = (samples: KeySample[]) => samples.map((sample) => sample.list);
    report(
      `keystroke in "Search cases" to the field painted`,
      single,
      fieldOf(singleKeys),
      large,
      fieldOf(largeKeys),
    );
    report(
      `keystroke in "Search cases" to the list painted`,
      single,
      listOf(singleKeys),
      large,
      listOf(largeKeys),
    );
  } finally {
    await browser.close();
    await app.close();
  }
}

await main();
