// A signed update in the real window, as an administrator takes it: the test
// build of the window, installed per user, checks a release channel of the
// test's own, shows the notes, downloads and verifies the package on
// "Download and install", swaps its folder and restarts as the new version.
// The package holds scrivane-next, the same window built as version 9.9.9.
import { spawnSync } from "node:child_process";
import { existsSync, readlinkSync, statSync } from "node:fs";
import { chmod, copyFile, mkdir, mkdtemp, readFile, readdir, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { appBuildSettings, readBuildSettings } from "../../build-settings";
import { REPO_ROOT } from "../support/ipcClient";
import { ARTIFACTS } from "./support/screenFlows";
import { SETTLE_ANIMATIONS } from "./support/windowProbes";
import {
  INSTALL_MARKER,
  makeSigningKey,
  packInstallFolder,
  ReleaseHost,
  serveBytes,
  serveJson,
  signFile,
  UPDATE_PLATFORM,
} from "../support/releaseChannel";
import { shownScreen, signIn, signInScreenReady } from "./support/desktopScreens";
import { DesktopSession } from "./support/webdriver";

const testBinary = process.env.SCRIVANE_BIN ?? path.join(REPO_ROOT, "build/test/scrivane");
const nextBinary = path.join(path.dirname(testBinary), "scrivane-next");
const SAMPLE_PIN = appBuildSettings(readBuildSettings()).initialSamplePin;
const NOTES = "Letters to the client carry the firm's new address.";
// Packing and signing two sanitizer builds of the window takes a while.
const SETUP_TIMEOUT_MS = 180_000;

let root: string;
let installFolder: string;
let publicKey: string;
const host = new ReleaseHost();

async function layOut(binary: string, folder: string, version: string): Promise<void> {
  await mkdir(folder, { recursive: true });
  await copyFile(binary, path.join(folder, "scrivane"));
  await chmod(path.join(folder, "scrivane"), 0o755);
  await writeFile(path.join(folder, INSTALL_MARKER), JSON.stringify({ product: "Scrivane", version }));
}

function versionOf(binary: string): string {
  return spawnSync(binary, ["--version"], { encoding: "utf8" }).stdout.trim();
}

/** The process running the installed window, found by its executable's path. */
function installedProcess(): number | undefined {
  for (const entry of spawnSync("pgrep", ["-x", "scrivane"], { encoding: "utf8" }).stdout.split("\n")) {
    const pid = Number(entry);
    if (!Number.isInteger(pid) || pid <= 0) continue;
    try {
      if (readlinkSync(`/proc/${pid}/exe`).startsWith(installFolder)) return pid;
    } catch {
      // Gone, or not ours to read.
    }
  }
  return undefined;
}

beforeAll(async () => {
  for (const binary of [testBinary, nextBinary]) {
    if (!existsSync(binary))
      throw new Error(`${binary} is missing: the test build (SCRIVANE_TEST_COMMANDS=ON) makes it.`);
  }
  root = await mkdtemp(path.join(tmpdir(), "scrivane-desktop-update-"));
  installFolder = path.join(root, "lib", "scrivane");
  await layOut(testBinary, installFolder, "1.0.3");

  const keys = path.join(root, "keys");
  await mkdir(keys);
  publicKey = await makeSigningKey(keys, "release");
  const next = path.join(root, "next");
  await layOut(nextBinary, next, "9.9.9");
  const archive = path.join(root, "scrivane-9.9.9.tar.gz");
  packInstallFolder(next, archive);
  const signature = await signFile(archive, keys, "release", "scrivane 9.9.9");
  const bytes = await readFile(archive);
  await host.start();
  host.routes.set(
    "/latest.json",
    serveJson({
      version: "9.9.9",
      notes: NOTES,
      pub_date: "2026-12-01T00:00:00Z",
      platforms: {
        [UPDATE_PLATFORM]: { url: host.url("/scrivane-9.9.9.tar.gz"), signature, size: bytes.length },
      },
    }),
  );
  host.routes.set("/scrivane-9.9.9.tar.gz", serveBytes(bytes));
}, SETUP_TIMEOUT_MS);

afterAll(async () => {
  const running = installedProcess();
  if (running !== undefined) process.kill(running, "SIGKILL");
  await host.stop();
  // The killed window's web processes outlive it for a moment and may still
  // write their cache while the folder is removed.
  if (root !== undefined) await rm(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
});

describe("updating from the settings screen", () => {
  it("checks, shows the notes, installs on confirmation and restarts as the new signed version", async () => {
    expect(versionOf(path.join(installFolder, "scrivane"))).toBe("Scrivane 1.0.3");
    const session = await DesktopSession.start({
      binary: path.join(installFolder, "scrivane"),
      env: {
        ...process.env,
        HOME: path.join(root, "home"),
        SCRIVANE_CONFIG_DIR: path.join(root, "config"),
        SCRIVANE_DOWNLOAD_DIR: path.join(root, "downloads"),
        SCRIVANE_UPDATE_MANIFEST_URL: host.url("/latest.json"),
        SCRIVANE_UPDATE_PUBKEY: publicKey,
      },
    });
    let restartedAs: number | undefined;
    try {
      await signInScreenReady(session);
      await signIn(session, SAMPLE_PIN);
      expect(await shownScreen(session, "home")).toBe("home");
      const started = installedProcess();
      expect(started).toBeDefined();
      const firstInstalled = statSync(path.join(installFolder, "scrivane")).ino;

      await session.navigate("scrivane://app/settings");
      expect(await shownScreen(session, "settings")).toBe("settings");
      await session.clickControl("Check for updates");
      await session.waitFor("the update offer", async () =>
        (await session.execute<string | null>(
          "const title = document.querySelector('[role=dialog] .modal-title'); return title && title.textContent;",
        )) === "Install version 9.9.9?"
          ? true
          : undefined,
      );
      expect(
        await session.execute<string>(
          "return document.querySelector('[role=dialog] .modal-message').textContent;",
        ),
      ).toBe(`${NOTES}\n\nThe app will restart after installation.`);
      await session.executeAsync(SETTLE_ANIMATIONS);
      await mkdir(path.join(ARTIFACTS, "real-window"), { recursive: true });
      await writeFile(path.join(ARTIFACTS, "real-window", "update-offer.png"), await session.screenshot());
      await session.clickControl("Download and install");

      // The window restarts in place: the same process now runs the new
      // binary, which the swapped folder holds.
      restartedAs = await session.waitFor(
        "the window restarted as the installed update",
        async () => {
          const pid = installedProcess();
          if (pid === undefined || pid !== started) return undefined;
          const running = statSync(`/proc/${pid}/exe`);
          const installed = statSync(path.join(installFolder, "scrivane"));
          return installed.ino !== firstInstalled && running.ino === installed.ino ? pid : undefined;
        },
        120_000,
      );
    } finally {
      // The driver's session ended with the old process image.
      await session.end().catch(() => undefined);
    }
    expect(restartedAs).toBeDefined();
    // The new version got through its start: it holds the configuration
    // folder's lock, which the old one let go of before the restart.
    const lock = path.join(root, "config", "scrivane.lock");
    await session.waitFor("the restarted window to hold its lock", async () =>
      spawnSync("flock", ["--nonblock", lock, "true"]).status === 1 ? true : undefined,
    );
    expect(versionOf(path.join(installFolder, "scrivane"))).toBe("Scrivane 9.9.9");
    expect(JSON.parse(await readFile(path.join(installFolder, INSTALL_MARKER), "utf8"))).toMatchObject({
      version: "9.9.9",
    });
    // Nothing left beside the folder: no download, no old copy.
    expect(await readdir(path.dirname(installFolder))).toEqual(["scrivane"]);
    expect(host.hits.get("/scrivane-9.9.9.tar.gz")).toBe(1);
  });
});
