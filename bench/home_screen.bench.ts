// The home screen at firm scale, in Chromium over the real core: a firm of
// 10,000 cases (each with a saved draft) against a reference measured in the
// same run.
//   - first paint: from the start of a page load (signed in, at "/") to the
//     first frame painted after both lists are on screen; reference: a firm
//     with no cases (the empty state).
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

const DATABASE = "sqlite:scrivane.db";
const LOAD_ROUNDS = 9;
const KEY_ROUNDS = 6;
// Each round narrows the list three times and widens it back three times.
const KEYS = ["1", "2", "3", "Backspace", "Backspace", "Backspace"] as const;
const SAMPLE_PIN = appBuildSettings(readBuildSettings()).initialSamplePin;

interface Firm {
  label: string;
  cases: number;
}

interface PaintWindow {
  __homePainted?: Promise<number>;
  __keyPainted?: Promise<KeySample>;
}

function median(samples: readonly number[]): number {
  const sorted = [...samples].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)] ?? NaN;
}

function percentile(samples: readonly number[], share: number): number {
  const sorted = [...samples].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * share))] ?? NaN;
}

async function fillFirm(configDir: string, cases: number): Promise<void> {
  const client = new IpcClient({ configDir });
  try {
    await client.invoke("sql:load", { db: DATABASE });
    if (cases === 0) return;
    await client.invoke("sql:execute", {
      db: DATABASE,
      query: `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $1)
        INSERT INTO cases (id, county, petitioner_name, respondent_name, case_no, status, is_new_case,
                           created_at, updated_at, updated_by_name)
        SELECT 'bench-' || i,
               CASE i % 3 WHEN 0 THEN 'Maricopa' WHEN 1 THEN 'Pima' ELSE 'Pinal' END,
               'Petitioner ' || i, 'Respondent ' || i, 'FC2024-' || i,
               CASE WHEN i % 7 = 0 THEN 'archived' ELSE 'active' END, 0,
               strftime('%Y-%m-%dT%H:%M:%fZ', '2020-01-01', '+' || i || ' minutes'),
               strftime('%Y-%m-%dT%H:%M:%fZ', '2020-01-01', '+' || i || ' minutes'),
               'Ana Reyes'
          FROM n`,
      values: [cases],
    });
    await client.invoke("sql:execute", {
      db: DATABASE,
      query: `INSERT INTO drafts (id, case_id, template_type, form_data_json, label, saved_at)
        SELECT id || ':workspace', id, 'noa', '{}', 'workspace', updated_at FROM cases`,
      values: [],
    });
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

interface KeySample {
  /** Key down to the first frame painted after it: the field shows the key. */
  field: number;
  /** Key down to the first frame painted with the list following the new search. */
  list: number;
}

async function keystrokeSamples(page: Page): Promise<KeySample[]> {
  const search = page.getByLabel("Search cases");
  await search.waitFor();
  await search.focus();
  const samples: KeySample[] = [];
  for (let round = 0; round <= KEY_ROUNDS; round++) {
    for (const key of KEYS) {
      await page.evaluate(() => {
        const input = document.activeElement;
        if (!(input instanceof HTMLInputElement)) throw new Error("the search field lost the focus");
        (window as unknown as PaintWindow).__keyPainted = new Promise<KeySample>((resolve) => {
          input.addEventListener(
            "keydown",
            () => {
              const pressed = performance.now();
              let field: number | undefined;
              // The cases list says it is busy while it still shows the search before this key.
              const listFollows = (): boolean =>
                document.querySelector('.sv-home-list[aria-busy="true"]') === null;
              const onFrame = (): void => {
                setTimeout(() => {
                  const now = performance.now() - pressed;
                  field ??= now;
                  if (listFollows()) resolve({ field, list: now });
                  else requestAnimationFrame(onFrame);
                }, 0);
              };
              requestAnimationFrame(onFrame);
            },
            { once: true, capture: true },
          );
        });
      });
      await page.keyboard.press(key);
      const sample = await page.evaluate(() => (window as unknown as PaintWindow).__keyPainted);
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
    await fillFirm(configDir, firm.cases);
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
  const referenceMedian = median(referenceMs);
  const firmMedian = median(firmMs);
  console.log(`\n${name}`);
  for (const [label, samples, middle] of [
    [reference.label, referenceMs, referenceMedian],
    [firm.label, firmMs, firmMedian],
  ] as const) {
    console.log(
      `  ${label.padEnd(26)} median ${middle.toFixed(1).padStart(7)} ms   p90 ${percentile(samples, 0.9)
        .toFixed(1)
        .padStart(7)} ms   (${samples.length} samples)`,
    );
  }
  console.log(`  ratio ${(firmMedian / referenceMedian).toFixed(2)}x`);
}

async function main(): Promise<void> {
  const app = await serveApp();
  const browser = await launchChromium();
  try {
    const empty: Firm = { label: "no cases", cases: 0 };
    const single: Firm = { label: "1 case", cases: 1 };
    const large: Firm = { label: "10,000 cases + drafts", cases: 10_000 };

    const emptyLoad = await measureFirm(browser, app.url, empty, firstPaintMs);
    const largeLoad = await measureFirm(browser, app.url, large, firstPaintMs);
    report("first paint of the home screen (page load to lists painted)", empty, emptyLoad, large, largeLoad);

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
