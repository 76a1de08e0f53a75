// Generate in the case workspace, in Chromium over the real core: from the
// click on "Generate Petition for Dissolution ->" to the moment the file is
// handed to the browser as a download (the link with the download attribute
// clicked), against building the same document alone (generation model,
// builder and package, the work inside that span) measured in the same run.
// The difference is what the workspace adds: the readiness check, the
// change-stamp read through the bridge, the file name and the hand-off.
//
//   SCRIVANE_IPC_BIN=build/bench/scrivane-ipc SCRIVANE_APP_DIST=build/bench/app-dist \
//     npx --no-install vite-node bench/workspace_generate.bench.ts
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { workspaceColumnValues, workspaceDraftObject } from "../app/data/cases";
import { toJsonText } from "../app/data/json";
import { buildDocument } from "../app/docgen/generate";
import { appBuildSettings, readBuildSettings } from "../build-settings";
import { LONGEST_PETITION_DRAFT, ROSTER, form } from "../tests/app/docgen/fixtures";
import { launchChromium, openDesktopPage, serveApp } from "../tests/e2e/support/browserApp";
import { IpcClient } from "../tests/support/ipcClient";

const DATABASE = "sqlite:scrivane.db";
const CASE_ID = "bench-petition-case";
const ROUNDS = 15;
const SAMPLE_PIN = appBuildSettings(readBuildSettings()).initialSamplePin;

// The longest petition the document tests build.
const FORM = form({ petitionDraftJson: JSON.stringify(LONGEST_PETITION_DRAFT) });

interface DownloadWindow {
  __downloadHandedOver?: Promise<number>;
  __pressed?: Promise<number>;
}

function median(samples: readonly number[]): number {
  const sorted = [...samples].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)] ?? NaN;
}

/** Stores the fixture's form as a case, the way a save of the workspace would. */
async function storeCase(configDir: string): Promise<void> {
  const client = new IpcClient({ configDir });
  try {
    await client.invoke("sql:load", { db: DATABASE });
    const columns = workspaceColumnValues(FORM);
    const now = new Date().toISOString();
    await client.invoke("sql:execute", {
      db: DATABASE,
      query: `INSERT INTO cases (id, ${columns.map(([column]) => column).join(", ")}, status, is_new_case, created_at, updated_at)
              VALUES ($1, ${columns.map((_, index) => `$${index + 3}`).join(", ")}, 'active', 0, $2, $2)`,
      values: [CASE_ID, now, ...columns.map(([, value]) => value)],
    });
    await client.invoke("sql:execute", {
      db: DATABASE,
      query: `INSERT INTO drafts (id, case_id, template_type, form_data_json, label, saved_at)
              VALUES ($1 || ':workspace', $1, 'petition', $2, 'workspace', $3)`,
      values: [CASE_ID, toJsonText(workspaceDraftObject(FORM, "petition")), now],
    });
  } finally {
    await client.close();
  }
}

/** Build alone: the same document from the same form, nothing else. */
function buildAloneMs(): number[] {
  const samples: number[] = [];
  for (let round = 0; round <= ROUNDS; round++) {
    const started = performance.now();
    buildDocument({ templateType: "petition", form: FORM, roster: ROSTER });
    if (round > 0) samples.push(performance.now() - started);
  }
  return samples;
}

async function main(): Promise<void> {
  const app = await serveApp();
  const browser = await launchChromium();
  const tempDir = await mkdtemp(path.join(tmpdir(), "scrivane-bench-generate-"));
  try {
    const configDir = path.join(tempDir, "config");
    await storeCase(configDir);
    const desktop = await openDesktopPage(browser, app.url, { configDir });
    const { page } = desktop;
    try {
      await page.setViewportSize({ width: 800, height: 600 });
      await page.locator("select#login-profile option").first().waitFor({ state: "attached" });
      await page.locator("input#login-pin").fill(SAMPLE_PIN);
      await page.getByRole("button", { name: "Sign in" }).click();
      await page.goto(`${app.url}/case/${CASE_ID}`);
      const generate = page.getByRole("button", { name: "Generate Petition for Dissolution ->" });
      await generate.waitFor();

      const samples: number[] = [];
      for (let round = 0; round <= ROUNDS; round++) {
        // The next download link the page clicks marks the hand-over.
        await page.evaluate(() => {
          const target = window as unknown as DownloadWindow;
          target.__downloadHandedOver = new Promise<number>((resolve) => {
            const original = HTMLAnchorElement.prototype.click;
            HTMLAnchorElement.prototype.click = function click(this: HTMLAnchorElement) {
              if (this.download !== "") {
                HTMLAnchorElement.prototype.click = original;
                resolve(performance.now());
              }
              original.call(this);
            };
          });
        });
        // Without a download, say what the generate bar shows instead of only timing out.
        const downloaded = page.waitForEvent("download").catch(async (error: unknown) => {
          const shown = await page
            .locator(".sv-generate-status, .sv-generate-success, .sv-generate-error")
            .allTextContents()
            .catch(() => []);
          throw new Error(`no download in round ${round}; the generate bar shows ${JSON.stringify(shown)}`, {
            cause: error,
          });
        });
        // A real press (Chromium holds back automatic downloads a page starts
        // without one after the first few); the page notes when the press arrives.
        await page.evaluate(() => {
          const target = window as unknown as DownloadWindow;
          target.__pressed = new Promise<number>((resolve) => {
            document.addEventListener("click", () => resolve(performance.now()), {
              capture: true,
              once: true,
            });
          });
        });
        await generate.click();
        const elapsed = await page.evaluate(async () => {
          const target = window as unknown as DownloadWindow;
          const pressed = await target.__pressed;
          const handed = await target.__downloadHandedOver;
          return (handed ?? NaN) - (pressed ?? NaN);
        });
        await (await downloaded).delete();
        // Let the record step finish before the next press.
        await page.getByText("Document generated and downloaded.").waitFor();
        await page.waitForFunction(
          () =>
            !Array.from(document.querySelectorAll("button")).some(
              (b) => b.getAttribute("aria-busy") === "true",
            ),
        );
        if (round > 0) samples.push(elapsed);
      }

      const alone = buildAloneMs();
      const clickMedian = median(samples);
      const aloneMedian = median(alone);
      console.log("\nGenerate, petition (longest draft)");
      console.log(`  build alone (Node)               median ${aloneMedian.toFixed(1).padStart(7)} ms`);
      console.log(`  click to download (workspace)    median ${clickMedian.toFixed(1).padStart(7)} ms`);
      console.log(`  ratio ${(clickMedian / aloneMedian).toFixed(2)}x   (${samples.length} presses)`);
    } finally {
      await desktop.close();
    }
  } finally {
    await browser.close();
    await app.close();
    await rm(tempDir, { recursive: true, force: true });
  }
}

await main();
