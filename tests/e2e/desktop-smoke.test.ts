// The shipped binary in a real WebKitGTK window (under Xvfb in CI), driven
// through WebKitWebDriver: it starts, serves its page, the page reaches the
// database through the bridge and signs in with a seeded profile, storage and
// downloads land where they should, and the window closes cleanly.
import { spawn, spawnSync } from "node:child_process";
import { existsSync } from "node:fs";
import { mkdir, mkdtemp, readdir, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { appBuildSettings, readBuildSettings } from "../../build-settings";
import { REPO_ROOT } from "../support/ipcClient";
import { shownScreen, signIn, signInScreenReady } from "./support/desktopScreens";
import { pressIn, windowShown, xdotool } from "./support/nativeWindows";
import { DesktopSession } from "./support/webdriver";

const binary = process.env.SCRIVANE_BIN ?? path.join(REPO_ROOT, "build/test/scrivane");
const SAMPLE_PIN = appBuildSettings(readBuildSettings()).initialSamplePin;

let root: string;
let configDir: string;
let downloadDir: string;

function environment(): NodeJS.ProcessEnv {
  return {
    ...process.env,
    HOME: path.join(root, "home"),
    SCRIVANE_CONFIG_DIR: configDir,
    SCRIVANE_DOWNLOAD_DIR: downloadDir,
  };
}

// Reads the database file with the sqlite3 shell, which (unlike the bridge)
// never migrates what it opens.
function inspect<T>(query: string): T[] {
  const run = spawnSync("sqlite3", ["-json", path.join(configDir, "scrivane.db"), query], {
    encoding: "utf8",
  });
  if (run.status !== 0) throw new Error(`sqlite3 failed: ${run.stderr}`);
  return run.stdout.trim() === "" ? [] : (JSON.parse(run.stdout) as T[]);
}

beforeAll(async () => {
  if (!existsSync(binary)) throw new Error(`The scrivane binary is missing at ${binary}; build it first.`);
  root = await mkdtemp(path.join(tmpdir(), "scrivane-desktop-"));
  configDir = path.join(root, "config", "com.tessor.scrivane");
  downloadDir = path.join(root, "downloads");
  await mkdir(downloadDir);
});

afterAll(async () => {
  await rm(root, { recursive: true, force: true });
});

describe("the desktop window", () => {
  it("starts on a fresh machine, seeds the roster in its database and signs in to the home frame", async () => {
    const session = await DesktopSession.start({ binary, env: environment() });
    try {
      const profiles = await signInScreenReady(session);
      expect(profiles).toHaveLength(2);
      expect(profiles[0]).toMatch(/ \(Attorney\)$/);
      await signIn(session, SAMPLE_PIN);
      expect(await shownScreen(session, "home")).toBe("home");
      const attorneyName = (profiles[0] as string).replace(/ \(Attorney\)$/, "");
      // The screen fades in; the driver reads no text from it until it shows.
      const menu = await session.waitFor("the user menu with the attorney's name", async () => {
        const text = await session.text("button.user-menu-button");
        return text.includes(attorneyName) ? text : undefined;
      });
      expect(menu).toContain(attorneyName);
      expect(await session.title()).toBe("Scrivane");
      expect(await session.url()).toMatch(/^scrivane:\/\/app\//);
      expect(await session.windowRect()).toMatchObject({ width: 800, height: 600 });

      // The page's own view of the bridge: exact names only, errors as plain text.
      const refused = await session.executeAsync<string>(`
        const done = arguments[arguments.length - 1];
        window.__SCRIVANE__.invoke("SQL:select", { db: "sqlite:scrivane.db", query: "SELECT 1" })
          .then(() => done("accepted"), (error) => done(typeof error + ": " + error));`);
      expect(refused).toBe("string: command SQL:select not found");

      // Local storage survives into the next start.
      await session.execute("localStorage.setItem('scrivane-smoke-v1', 'kept');");

      // Generated files go to the download folder and never overwrite.
      const downloadOnce = async (count: number) => {
        await session.execute(`
          const link = document.createElement("a");
          link.href = URL.createObjectURL(new Blob(["PK"], { type: "application/octet-stream" }));
          link.download = "NOA_Doe_Roe.docx";
          document.body.append(link);
          link.click();
          link.remove();`);
        return session.waitFor(`download ${count}`, async () => {
          const names = (await readdir(downloadDir)).filter((name) => name.endsWith(".docx")).sort();
          return names.length === count ? names : undefined;
        });
      };
      await downloadOnce(1);
      const downloaded = await downloadOnce(2);
      expect(downloaded).toEqual(["NOA_Doe_Roe (1).docx", "NOA_Doe_Roe.docx"]);
    } finally {
      await session.end();
    }
    const versions = inspect<{ version: number }>(
      "SELECT version FROM _scrivane_migrations ORDER BY version",
    );
    expect(versions.map((row) => row.version)).toEqual([1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13]);
    expect(inspect("PRAGMA integrity_check")).toEqual([{ integrity_check: "ok" }]);
    // The page's roster is the one in the configuration directory's database.
    expect(inspect("SELECT role, admin FROM roster WHERE is_active = 1 ORDER BY role")).toEqual([
      { role: "attorney", admin: 1 },
      { role: "staff", admin: 0 },
    ]);
  });

  it("keeps the session and local storage and applies no migration on the second start; routes survive a reload", async () => {
    const before = inspect<{ version: number; applied_at: string }>(
      "SELECT version, applied_at FROM _scrivane_migrations ORDER BY version",
    );
    const session = await DesktopSession.start({ binary, env: environment() });
    try {
      // Still signed in from the first start.
      expect(await shownScreen(session, "home")).toBe("home");
      expect(await session.execute("return localStorage.getItem('scrivane-smoke-v1');")).toBe("kept");
      await session.execute("history.pushState({}, '', '/case/new'); location.reload();");
      expect(await shownScreen(session, "newCase")).toBe("newCase");
      expect(await session.url()).toBe("scrivane://app/case/new");
    } finally {
      await session.end();
    }
    expect(
      inspect<{ version: number; applied_at: string }>(
        "SELECT version, applied_at FROM _scrivane_migrations ORDER BY version",
      ),
    ).toEqual(before);
  });
});

// The save dialog is GTK's own window, out of the page driver's reach.
async function answerSaveDialog(target: string): Promise<void> {
  const dialog = await windowShown("^Save$", "the native save dialog");
  // The name field holds the suggested name; a full path replaces it.
  pressIn(dialog, "ctrl+a");
  xdotool("type", "--delay", "15", target);
  xdotool("key", "Return");
}

describe("copying the database from the settings screen", () => {
  it("goes through the native save dialog and writes a copy holding the same roster", async () => {
    const backups = path.join(root, "backups");
    await mkdir(backups);
    const target = path.join(backups, "scrivane-copy.db");
    const session = await DesktopSession.start({ binary, env: environment() });
    try {
      // Still signed in, as the administrator, from the first start.
      await session.navigate("scrivane://app/settings");
      expect(await shownScreen(session, "settings")).toBe("settings");
      await session.waitFor("the live database path", async () =>
        (await session.execute<string>("return document.body.innerText;")).includes("Live database:")
          ? true
          : undefined,
      );
      await session.clickControl("Copy database to file…");
      await answerSaveDialog(target);
      const status = await session.waitFor("the copy's outcome", async () => {
        const text = await session.execute<string>("return document.body.innerText;");
        return text.includes("Database copied to") || text.includes("failed") ? text : undefined;
      });
      expect(status).toContain(`Database copied to ${target}`);
    } finally {
      await session.end();
    }
    const rosterOf = (file: string) =>
      spawnSync("sqlite3", ["-json", file, "SELECT id, name, role FROM roster ORDER BY id"], {
        encoding: "utf8",
      }).stdout;
    expect(rosterOf(target)).not.toBe("");
    expect(rosterOf(target)).toBe(rosterOf(path.join(configDir, "scrivane.db")));
    expect(spawnSync("sqlite3", [target, "PRAGMA integrity_check"], { encoding: "utf8" }).stdout.trim()).toBe(
      "ok",
    );
    expect(await readdir(backups)).toEqual(["scrivane-copy.db"]);
  });
});

describe("closing the window", () => {
  it("with a statement still running ends cleanly: its late reply is dropped, not sent to the gone page", async () => {
    const session = await DesktopSession.start({ binary, env: environment() });
    try {
      await session.waitFor("the bridge", async () =>
        (await session.execute<boolean>("return Boolean(window.__SCRIVANE__);")) ? true : undefined,
      );
      // Runs far longer than the bridge's shutdown grace: its reply is sent
      // from the SQL worker after the window is gone.
      await session.execute(`
        window.__SCRIVANE__.invoke("sql:select", {
          db: "sqlite:scrivane.db",
          query: "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 1000000000) SELECT count(*) AS n FROM c",
        }).catch(() => {});
        setTimeout(() => window.close(), 300);`);
      // The process ends on its own; the lock it held tells when.
      const released = spawnSync("flock", ["--wait", "60", path.join(configDir, "scrivane.lock"), "true"]);
      expect(released.status).toBe(0);
    } finally {
      await session.end().catch(() => undefined);
    }
    const pending = path.join(root, "home", ".scrivane", "rust_panic_pending");
    expect(existsSync(pending) ? await readdir(pending) : []).toEqual([]);
    expect(inspect("PRAGMA integrity_check")).toEqual([{ integrity_check: "ok" }]);
  });
});

describe("a start that cannot prepare its database", () => {
  // Started directly, as from the menu: the start stops before the
  // application's window exists, shows why in a window of its own and ends
  // when the person presses Quit there.
  async function startDirectly(config: string): Promise<{ status: number | null; stderr: string }> {
    const child = spawn(binary, [], {
      env: {
        ...process.env,
        HOME: path.join(root, "home"),
        SCRIVANE_CONFIG_DIR: config,
        ASAN_OPTIONS: "detect_leaks=0",
      },
      stdio: ["ignore", "ignore", "pipe"],
    });
    const chunks: string[] = [];
    child.stderr.on("data", (chunk: Buffer) => chunks.push(chunk.toString()));
    const exit = new Promise<number | null>((resolve) => child.once("exit", (code) => resolve(code)));
    try {
      pressIn(await windowShown("^Scrivane could not start$", "the start-up failure window"), "alt+q");
      return { status: await exit, stderr: chunks.join("") };
    } finally {
      if (child.exitCode === null) child.kill("SIGKILL");
    }
  }

  it("stops with a message when the configuration directory cannot be created", async () => {
    const blocker = path.join(root, "a-file");
    await writeFile(blocker, "not a folder");
    const run = await startDirectly(path.join(blocker, "config"));
    expect(run.status).toBe(1);
    expect(run.stderr).toContain("Scrivane could not start: Could not create the configuration directory");
  });

  it("stops with a message while another Scrivane holds the configuration folder", async () => {
    const config = path.join(root, "held-config");
    await mkdir(config, { recursive: true });
    // flock(1) takes the same lock a running Scrivane holds, and keeps it
    // until its sleep is killed.
    const holder = spawn(
      "flock",
      [
        "--nonblock",
        "--no-fork",
        path.join(config, "scrivane.lock"),
        "sh",
        "-c",
        "echo held; exec sleep 600",
      ],
      { stdio: ["ignore", "pipe", "inherit"] },
    );
    try {
      await new Promise<void>((resolve, reject) => {
        holder.once("error", reject);
        holder.once("exit", (code) => reject(new Error(`flock ended early with ${code}`)));
        holder.stdout.once("data", () => resolve());
      });
      const run = await startDirectly(config);
      expect(run.status).toBe(1);
      expect(run.stderr).toContain(`Scrivane is already running with this configuration folder (${config}).`);
      expect(existsSync(path.join(config, "scrivane.db"))).toBe(false);
    } finally {
      holder.kill("SIGKILL");
    }
  });

  it("stops, saying the database was altered, when its ledger no longer matches its tables", async () => {
    // Forget that the latest version ran: running it again fails on its existing index.
    inspect("DELETE FROM _scrivane_migrations WHERE version = 13");
    const run = await startDirectly(configDir);
    expect(run.status).toBe(1);
    expect(run.stderr).toMatch(
      /Scrivane could not start: The database was altered outside Scrivane: its tables do not match its record of applied changes \(Migration 13 \(case_dates\) failed: .*case_dates already exists/,
    );
    expect(run.stderr).not.toMatch(/cannot be written/);
    const versions = inspect<{ version: number }>(
      "SELECT version FROM _scrivane_migrations ORDER BY version",
    );
    expect(versions.map((row) => row.version)).toEqual([1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12]);
  });
});
