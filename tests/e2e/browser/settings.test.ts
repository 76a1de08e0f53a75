// The firm settings screen in Chromium over the real core, as an
// administrator uses it: new-case defaults that prefill "/case/new", the firm
// logo behind every screen (and a GIF refused), telemetry consent with its
// queue, a copy of the database written where the save dialog says, and the
// update check against a release channel of the test's own.
import { execFile } from "node:child_process";
import { chmod, copyFile, mkdir, mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { createServer, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { ipcBinaryPath } from "../../support/ipcClient";
import { openDesktopPage } from "../support/browserApp";
import { useBrowserApp } from "../support/browserSession";
import {
  ARTIFACTS,
  animationsSettled,
  field,
  selectRows,
  signIn,
  tab,
  waitForScreen,
} from "../support/screenFlows";

const run = promisify(execFile);

const app = useBrowserApp();

// A 1 × 1 PNG and a 1 × 1 GIF.
const PNG = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==",
  "base64",
);
const GIF = Buffer.from("R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==", "base64");

async function openSettings(page: Page): Promise<void> {
  await page.goto(new URL("/settings", app.url).href);
  await waitForScreen(page, "settings");
  await page.locator('main[data-screen="settings"][data-config="ready"]').waitFor();
}

const statusLine = (page: Page, name: string) => page.getByRole("status", { name });

async function sidewaysOverflow(page: Page): Promise<number> {
  return page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);
}

describe("the settings screen on the desktop", () => {
  it("saves new-case defaults that prefill the next new case", async () => {
    const desktop = await openDesktopPage(app.browser, app.url);
    const { page } = desktop;
    try {
      await signIn(page, 0);
      await openSettings(page);
      await page.getByLabel("Default county").selectOption("Cochise");
      await page.getByLabel("Default firm name").fill("  Saguaro Family Law PLLC ");
      await page.getByLabel("Default firm address").fill("400 N Main St, Bisbee, AZ 85603");
      await page.getByLabel("Default firm phone").fill("(520) 555-0140");
      await page.getByLabel("Default firm fax").fill("(520) 555-0141");
      await page.getByLabel("Default submission month").selectOption("October");
      await page.getByLabel("Default submission year").fill("2027");
      await page.getByRole("button", { name: "Save new case defaults" }).click();
      await statusLine(page, "Defaults status")
        .getByText("New case and document defaults saved. Firm appearance was not changed.")
        .waitFor();

      // The whole screen fits an 800 by 600 window.
      await page.setViewportSize({ width: 800, height: 600 });
      await page.waitForTimeout(300);
      expect(await sidewaysOverflow(page)).toBeLessThanOrEqual(0);
      await page.screenshot({ path: path.join(ARTIFACTS, "settings.png"), fullPage: true });

      await page.goto(new URL("/case/new", app.url).href);
      await waitForScreen(page, "newCase");
      expect(await field(page, "county").inputValue()).toBe("Cochise");
      expect(await field(page, "submissionMonth").inputValue()).toBe("October");
      expect(await field(page, "submissionYear").inputValue()).toBe("2027");
      await tab(page, "Firm Details").click();
      expect(await field(page, "firmName").inputValue()).toBe("Saguaro Family Law PLLC");
      expect(await field(page, "firmAddress").inputValue()).toBe("400 N Main St, Bisbee, AZ 85603");
      expect(await field(page, "firmPhone").inputValue()).toBe("(520) 555-0140");
      expect(await field(page, "firmFax").inputValue()).toBe("(520) 555-0141");
    } finally {
      await desktop.close();
    }
  });

  it("puts an uploaded PNG behind every screen and on the home screen, and refuses a GIF", async () => {
    const desktop = await openDesktopPage(app.browser, app.url);
    const { page, client } = desktop;
    try {
      await signIn(page, 0);
      await openSettings(page);
      const chooser = page.getByLabel("Firm logo file");
      const remove = page.getByRole("button", { name: "Remove stored logo" });
      expect(await remove.isDisabled()).toBe(true);

      await chooser.setInputFiles({ name: "saguaro.png", mimeType: "image/png", buffer: PNG });
      await statusLine(page, "Logo status")
        .getByText("Firm logo saved. It appears as a light watermark behind the workspace.")
        .waitFor();
      // Emptied, so choosing the same file again is a change the page hears.
      expect(await chooser.inputValue()).toBe("");
      const dataUrl = `data:image/png;base64,${PNG.toString("base64")}`;
      await expect.poll(() => page.locator(".watermark-image").getAttribute("src")).toBe(dataUrl);
      expect(await remove.isDisabled()).toBe(false);

      await chooser.setInputFiles({ name: "animated.gif", mimeType: "image/gif", buffer: GIF });
      await statusLine(page, "Logo status").getByText("Use PNG, JPEG, WebP, or SVG under 512 KB.").waitFor();
      expect(
        await selectRows<{ file_name: string }>(
          client,
          "SELECT file_name FROM firm_assets WHERE asset_type = 'logo'",
        ),
      ).toEqual([{ file_name: "saguaro.png" }]);

      await page.getByRole("navigation", { name: "Breadcrumb" }).getByRole("link", { name: "Home" }).click();
      await waitForScreen(page, "home");
      expect(await page.locator(".sv-home-logo").getAttribute("src")).toBe(dataUrl);
      expect(await page.locator(".watermark-image").getAttribute("src")).toBe(dataUrl);
    } finally {
      await desktop.close();
    }
  });

  it("turns telemetry on and off, keeping the queue counted, and previews it", async () => {
    const desktop = await openDesktopPage(app.browser, app.url);
    const { page, client } = desktop;
    try {
      await signIn(page, 0);
      await openSettings(page);
      const consent = page.getByRole("combobox", { name: "Toggle telemetry" });
      await expect.poll(() => consent.isEnabled()).toBe(true);
      expect(await consent.inputValue()).toBe("off");
      await consent.selectOption("on");
      await statusLine(page, "Telemetry status").getByText("Telemetry collection is on.").waitFor();

      // Opening the screen again is an event worth queuing now.
      await openSettings(page);
      await page.getByRole("button", { name: "View queued payload preview" }).click();
      const preview = page.getByRole("dialog", { name: "Telemetry queue preview" });
      await preview.waitFor();
      const events = JSON.parse((await preview.locator("pre").textContent()) ?? "") as {
        payloadJson: string;
      }[];
      expect(events.map((event) => JSON.parse(event.payloadJson) as unknown)).toContainEqual({
        kind: "admin_page_opened",
        page: "settings",
      });
      const queued = async () =>
        (await selectRows<{ n: number }>(client, "SELECT COUNT(*) AS n FROM telemetry_events"))[0]?.n;
      const count = await queued();
      expect(count).toBe(events.length);
      await page.getByText(`Pending events queued: ${count}`, { exact: true }).waitFor();

      await page.setViewportSize({ width: 800, height: 600 });
      await page.waitForTimeout(300);
      expect(await sidewaysOverflow(page)).toBeLessThanOrEqual(0);
      // Long lines scroll inside the JSON block; the card itself stays put and at most 680 px wide.
      const card = page.locator(".sv-telemetry-preview .modal-card");
      expect(await card.evaluate((element) => element.scrollWidth - element.clientWidth)).toBeLessThanOrEqual(
        0,
      );
      expect((await card.boundingBox())?.width).toBeLessThanOrEqual(680);
      expect(await page.locator(".modal-root").evaluate((root) => root.parentElement === document.body)).toBe(
        true,
      );
      await page.screenshot({ path: path.join(ARTIFACTS, "settings-telemetry-preview.png") });
      // The backdrop is a button: Space on it closes the preview.
      await page.getByRole("button", { name: "Close telemetry preview" }).focus();
      await page.keyboard.press("Space");
      await preview.waitFor({ state: "detached" });

      await consent.selectOption("off");
      await statusLine(page, "Telemetry status")
        .getByText("Telemetry collection is paused — events are not stored.")
        .waitFor();
      await page.getByText(`Pending events queued: ${count}`, { exact: true }).waitFor();
      expect(await queued()).toBe(count);
    } finally {
      await desktop.close();
    }
  });

  it("copies the database to the file the save dialog names, with the same cases", async () => {
    const folder = await mkdtemp(path.join(tmpdir(), "scrivane-backup-"));
    const target = path.join(folder, "firm-backup.db");
    const desktop = await openDesktopPage(app.browser, app.url, { saveDialogPath: target });
    const { page, client } = desktop;
    try {
      await signIn(page, 0);
      await page.getByRole("button", { name: "Load sample cases" }).click();
      await page.getByText("Showing 3 matters").waitFor();

      await openSettings(page);
      await page.getByText(path.join(desktop.configDir, "scrivane.db"), { exact: true }).waitFor();
      await page.getByRole("button", { name: "Copy database to file…" }).click();
      await statusLine(page, "Export status").getByText(`Database copied to ${target}`).waitFor();

      const query = "SELECT id, petitioner_name, respondent_name, county FROM cases ORDER BY id";
      const live = await selectRows<Record<string, unknown>>(client, query);
      expect(live).toHaveLength(3);
      const { stdout } = await run("sqlite3", ["-json", target, query]);
      expect(JSON.parse(stdout) as unknown).toEqual(live);
    } finally {
      await desktop.close();
      await rm(folder, { recursive: true, force: true });
    }
  });
});

// The test build of the core reads its update channel from the environment; a
// loopback host of the test's own serves the manifest, signed with a key made
// for this run. The check only reads the manifest: nothing is downloaded. The
// core runs from a per-user installation of itself, as only such a copy is
// offered updates it could install.
describe("application updates on the desktop", () => {
  it("checks the firm's channel through the real core: current, offered and declined, unreachable", async () => {
    const folder = await mkdtemp(path.join(tmpdir(), "scrivane-channel-"));
    let latest: { status: number; body: string } = { status: 404, body: "Not Found" };
    const host = createServer((request, response: ServerResponse) => {
      if (request.url !== "/latest.json") {
        response.writeHead(404).end("Not Found");
        return;
      }
      response.writeHead(latest.status, { "Content-Type": "application/json" }).end(latest.body);
    });
    await new Promise<void>((resolve) => host.listen(0, "127.0.0.1", resolve));
    const channel = `http://127.0.0.1:${(host.address() as AddressInfo).port}/latest.json`;

    const keys = { secret: path.join(folder, "release.key"), public: path.join(folder, "release.pub") };
    await run("minisign", ["-G", "-W", "-p", keys.public, "-s", keys.secret]);
    const archive = path.join(folder, "scrivane-9.9.9.tar.gz");
    await writeFile(archive, "not installed by this test");
    await run("minisign", ["-S", "-s", keys.secret, "-m", archive, "-x", `${archive}.minisig`]);
    const publish = async (version: string, notes: string) => {
      const platform = process.arch === "arm64" ? "linux-aarch64" : "linux-x86_64";
      latest = {
        status: 200,
        body: JSON.stringify({
          version,
          notes,
          pub_date: "2026-12-01T00:00:00Z",
          platforms: {
            [platform]: {
              url: channel.replace("latest.json", "scrivane-9.9.9.tar.gz"),
              signature: (await readFile(`${archive}.minisig`)).toString("base64"),
              size: (await readFile(archive)).length,
            },
          },
        }),
      };
    };

    const installed = path.join(folder, "lib", "scrivane");
    await mkdir(installed, { recursive: true });
    const binary = path.join(installed, path.basename(ipcBinaryPath()));
    await copyFile(ipcBinaryPath(), binary);
    await chmod(binary, 0o755);
    await writeFile(
      path.join(installed, "scrivane-install.json"),
      JSON.stringify({ product: "Scrivane", version: "1.0.3" }),
    );

    const desktop = await openDesktopPage(app.browser, app.url, {
      binary,
      env: {
        SCRIVANE_UPDATE_MANIFEST_URL: channel,
        SCRIVANE_UPDATE_PUBKEY: (await readFile(keys.public)).toString("base64"),
      },
    });
    const { page, client } = desktop;
    const check = page.getByRole("button", { name: "Check for updates" });
    // Hidden while empty, so it is found whether it shows a message or not.
    const updateStatus = page.getByRole("status", { name: "Update status", includeHidden: true });
    try {
      await signIn(page, 0);
      await openSettings(page);
      const consent = page.getByRole("combobox", { name: "Toggle telemetry" });
      await expect.poll(() => consent.isEnabled()).toBe(true);
      await consent.selectOption("on");
      await statusLine(page, "Telemetry status").getByText("Telemetry collection is on.").waitFor();

      await publish("1.0.3", "");
      await check.click();
      await updateStatus.getByText("You are on the latest available version.", { exact: true }).waitFor();

      await publish("9.9.9", "Letters to the client carry the firm's new address.");
      await check.click();
      const offer = page.getByRole("dialog", { name: "Install version 9.9.9?" });
      await offer.waitFor();
      expect(await offer.locator(".modal-message").innerText()).toBe(
        "Letters to the client carry the firm's new address.\n\nThe app will restart after installation.",
      );
      await animationsSettled(page);
      await page.screenshot({ path: path.join(ARTIFACTS, "settings-update-offer.png") });
      await offer.getByRole("button", { name: "Not now" }).click();
      await offer.waitFor({ state: "detached" });
      expect(await updateStatus.textContent()).toBe("");

      latest = { status: 404, body: "Not Found" };
      await check.click();
      await updateStatus.getByText(/^Update check failed: ./).waitFor();
      expect(await check.isEnabled()).toBe(true);

      const failure = (await updateStatus.textContent())?.replace("Update check failed: ", "") ?? "";
      // Usage events are stored a moment after what they record.
      const updateEvents = async () =>
        (
          await selectRows<{ payload_json: string }>(
            client,
            "SELECT payload_json FROM telemetry_events WHERE event_type IN ('update_check', 'update_deferred') ORDER BY id",
          )
        ).map((event) => JSON.parse(event.payload_json) as unknown);
      await expect.poll(updateEvents).toEqual([
        { kind: "update_check", outcome: "current" },
        { kind: "update_check", outcome: "available", version: "9.9.9" },
        { kind: "update_deferred", version: "9.9.9" },
        { kind: "update_check", outcome: "error", detail: failure.slice(0, 240) },
      ]);
    } finally {
      await desktop.close();
      host.closeAllConnections();
      await new Promise((resolve) => host.close(resolve));
      await rm(folder, { recursive: true, force: true });
    }
  });
});
