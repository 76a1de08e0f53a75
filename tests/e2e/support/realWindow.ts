// The release build in its real window, with what every real-window test
// does there: start it on a fresh configuration, sign in, read the page's
// styles and overlay coverage, open the drawer and theme picker, and keep
// numbered screenshots to be looked at.
import { spawnSync } from "node:child_process";
import { existsSync, realpathSync } from "node:fs";
import { mkdir, mkdtemp, readdir, readFile, readlink, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { expect } from "vitest";
import { appBuildSettings, readBuildSettings } from "../../../build-settings";
import { REPO_ROOT } from "../../support/ipcClient";
import { shownScreen, signIn, signInScreenReady } from "./desktopScreens";
import { DesktopSession } from "./webdriver";
import {
  READ_COVERAGE,
  READ_STYLES,
  SETTLE_ANIMATIONS,
  type CoverageReading,
  type StyleReading,
} from "./windowProbes";

export const RELEASE_BINARY =
  process.env["SCRIVANE_RELEASE_BIN"] ?? path.join(REPO_ROOT, "build/release/scrivane");
export const SAMPLE_PIN = appBuildSettings(readBuildSettings()).initialSamplePin;

export function expectStyled(reading: StyleReading): void {
  expect(reading.sheetRules.length, "stylesheets on the page").toBeGreaterThan(0);
  // Our one stylesheet has hundreds of rules; an unstyled page reads 0.
  for (const rules of reading.sheetRules) expect(rules, "rules of each stylesheet").toBeGreaterThan(100);
  expect(reading.loadedFamilies).toEqual(expect.arrayContaining(["DM Sans", "Cormorant Garamond"]));
  expect(reading.bodyFont).toMatch(/^"?DM Sans"?,/);
  expect(reading.headingFont).toMatch(/^"?Cormorant Garamond"?,/);
  expect(reading.themeSurface).toMatch(/^rgb\(/);
  expect(reading.bodyBackground).toBe(reading.themeSurface);
  expect(reading.bodyBackgroundImage).toContain("radial-gradient");
  expect(reading.loadingLines, "lines still loading").toEqual([]);
  expect(reading.widestElements, "elements reaching past the window's right edge").toEqual([]);
  expect(reading.sidewaysOverflow, "page wider than the window").toBe(0);
}

export function expectCoversWindow(reading: CoverageReading): void {
  expect(reading.found, "the overlay is open").toBe(true);
  expect(reading.layer).toEqual({
    x: 0,
    y: 0,
    width: reading.viewport.width,
    height: reading.viewport.height,
  });
  expect(reading.uncoveredPoints, "window points not under the overlay").toEqual([]);
  expect(reading.hiddenItems, "overlay items cut off or hidden").toEqual([]);
}

export interface RealWindowOptions {
  /** Runs on the fresh folders before the window starts (e.g. to leave files in its home). */
  beforeStart?: (folders: { home: string; config: string }) => Promise<void>;
  /** Further environment of the window, kept for its restarts (e.g. SCRIVANE_DATABASE_URL). */
  env?: Readonly<Record<string, string>>;
}

export class RealWindow {
  private shotNumber = 0;
  // Sessions the driver gave up on while the window ran on (see reattach()).
  private readonly droppedSessions: DesktopSession[] = [];

  private constructor(
    private currentSession: DesktopSession,
    /** The folder the window's downloads land in. */
    readonly downloads: string,
    private readonly root: string,
    /** The folder its screenshots go to. */
    readonly artifacts: string,
    private readonly extraEnv: Readonly<Record<string, string>>,
  ) {}

  /** Starts the release build on a fresh configuration; screenshots go to test-artifacts/real-window/{name}/. */
  static async start(name: string, options: RealWindowOptions = {}): Promise<RealWindow> {
    if (!existsSync(RELEASE_BINARY)) {
      throw new Error(`The release binary is missing at ${RELEASE_BINARY}; build it first.`);
    }
    const artifacts = path.join(REPO_ROOT, "test-artifacts", "real-window", name);
    await rm(artifacts, { recursive: true, force: true });
    await mkdir(artifacts, { recursive: true });
    const root = await mkdtemp(path.join(tmpdir(), `scrivane-${name}-`));
    const downloads = path.join(root, "downloads");
    await mkdir(downloads);
    await mkdir(path.join(root, "home"));
    await options.beforeStart?.({ home: path.join(root, "home"), config: path.join(root, "config") });
    const extraEnv = options.env ?? {};
    const session = await DesktopSession.start(RealWindow.launch(root, downloads, extraEnv));
    return new RealWindow(session, downloads, root, artifacts, extraEnv);
  }

  private static launch(root: string, downloads: string, extraEnv: Readonly<Record<string, string>>) {
    return {
      binary: RELEASE_BINARY,
      env: {
        ...process.env,
        ...extraEnv,
        // Crash records go under HOME: the window's own, read by the tests.
        HOME: path.join(root, "home"),
        SCRIVANE_CONFIG_DIR: path.join(root, "config"),
        SCRIVANE_DOWNLOAD_DIR: downloads,
      },
    };
  }

  get session(): DesktopSession {
    return this.currentSession;
  }

  /** The window's home folder. */
  get home(): string {
    return path.join(this.root, "home");
  }

  /** Closes the window and starts it again on the same folders: the next start of the same installation. */
  async restart(): Promise<void> {
    await this.currentSession.end();
    this.currentSession = await DesktopSession.start(
      RealWindow.launch(this.root, this.downloads, this.extraEnv),
    );
  }

  /**
   * Process ids of the window's own processes whose program file name starts
   * with `program` (e.g. "WebKitWebProcess"): they carry this window's
   * configuration folder in their environment, which no other test's do.
   */
  async processesOf(program: string): Promise<{ pid: number; environment: string[] }[]> {
    const marker = `SCRIVANE_CONFIG_DIR=${path.join(this.root, "config")}`;
    const found: { pid: number; environment: string[] }[] = [];
    for (const entry of await readdir("/proc")) {
      if (!/^\d+$/.test(entry)) continue;
      try {
        if (!path.basename(await readlink(`/proc/${entry}/exe`)).startsWith(program)) continue;
        const environment = (await readFile(`/proc/${entry}/environ`, "utf8")).split("\0");
        if (environment.includes(marker)) found.push({ pid: Number(entry), environment });
      } catch {
        // Gone meanwhile.
      }
    }
    return found;
  }

  /**
   * WebKitWebDriver ends its session when the page's web process dies, while
   * the window itself runs on: this opens a new session on the same window.
   */
  async reattach(): Promise<void> {
    const [window] = await this.processesOf(path.basename(realpathSync(RELEASE_BINARY)));
    const address = window?.environment
      .find((variable) => variable.startsWith("WEBKIT_INSPECTOR_SERVER="))
      ?.slice("WEBKIT_INSPECTOR_SERVER=".length);
    if (address === undefined) throw new Error("The window is not running under automation any more.");
    this.droppedSessions.push(this.currentSession);
    this.currentSession = await DesktopSession.attach(
      address,
      RealWindow.launch(this.root, this.downloads, this.extraEnv).env,
    );
  }

  /** The window's configuration folder. */
  get config(): string {
    return path.join(this.root, "config");
  }

  /** The database file of the window's configuration, for reading it with the sqlite3 shell. */
  get databasePath(): string {
    return path.join(this.root, "config", "scrivane.db");
  }

  /** Rows of `query` read with the sqlite3 shell, beside the running window. */
  readDatabase<T>(query: string): T[] {
    // The window writes meanwhile (usage events); wait for its locks rather than fail.
    const run = spawnSync("sqlite3", ["-json", "-cmd", ".timeout 10000", this.databasePath, query], {
      encoding: "utf8",
    });
    if (run.status !== 0) throw new Error(`sqlite3 failed: ${run.stderr}`);
    return run.stdout.trim() === "" ? [] : (JSON.parse(run.stdout) as T[]);
  }

  async end(): Promise<void> {
    await this.currentSession.end();
    for (const dropped of this.droppedSessions) await dropped.end().catch(() => undefined);
    // The driver's session ends before the window's processes do, and WebKit
    // may still be writing its caches into the folders being removed.
    for (let waited = 0; waited < 15_000 && (await this.processesOf("")).length > 0; waited += 100) {
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    await rm(this.root, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }

  /** Waits for the roster, signs in with the sample PIN as the first profile (the sample attorney) and answers the roster. */
  async signInAsSampleAttorney(): Promise<string[]> {
    const profiles = await signInScreenReady(this.session);
    await signIn(this.session, SAMPLE_PIN);
    await shownScreen(this.session, "home");
    return profiles;
  }

  async screenshot(name: string): Promise<void> {
    this.shotNumber += 1;
    const file = path.join(this.artifacts, `${String(this.shotNumber).padStart(2, "0")}-${name}.png`);
    await writeFile(file, await this.session.screenshot());
  }

  /** Scrolls what `selector` names to the middle of the window at once (no smooth scroll still running). */
  async showInMiddle(selector: string): Promise<void> {
    await this.session.execute(
      "document.querySelector(arguments[0]).scrollIntoView({ block: 'center', behavior: 'instant' });",
      [selector],
    );
    await this.settle();
  }

  async settle(): Promise<void> {
    await this.session.executeAsync(SETTLE_ANIMATIONS);
  }

  /**
   * The shown screen's styles once nothing says "Loading…" any more (or the
   * last reading, after a while) and what replaced the loading line has
   * finished coming in, so a screenshot taken next shows the settled screen.
   */
  async settledStyles(): Promise<StyleReading> {
    let reading = await this.session.executeAsync<StyleReading>(READ_STYLES);
    for (let attempt = 0; attempt < 50 && reading.loadingLines.length > 0; attempt += 1) {
      await new Promise((resolve) => setTimeout(resolve, 200));
      reading = await this.session.executeAsync<StyleReading>(READ_STYLES);
    }
    await this.settle();
    return this.session.executeAsync<StyleReading>(READ_STYLES);
  }

  async coverage(rootSelector: string): Promise<CoverageReading> {
    return this.session.executeAsync<CoverageReading>(READ_COVERAGE, [rootSelector]);
  }

  async exists(selector: string): Promise<boolean> {
    return this.session.execute<boolean>("return document.querySelector(arguments[0]) !== null;", [selector]);
  }

  async waitUntilShown(selector: string): Promise<void> {
    await this.session.waitFor(`${selector} to show`, async () =>
      (await this.exists(selector)) ? true : undefined,
    );
  }

  async waitUntilGone(selector: string): Promise<void> {
    await this.session.waitFor(`${selector} to close`, async () =>
      (await this.exists(selector)) ? undefined : true,
    );
  }

  async openDrawer(): Promise<void> {
    await this.session.click("button.menu-button");
    await this.settle();
  }

  async closeDrawer(): Promise<void> {
    // A press on the backdrop, beside the drawer, dismisses it.
    await this.session.click(".nav-drawer-backdrop");
    await this.waitUntilGone(".nav-drawer-layer");
  }

  async openThemePicker(): Promise<void> {
    await this.session.click("button.user-menu-button");
    await this.session.click(".user-menu button:nth-of-type(2)");
    await this.waitUntilShown(".theme-picker.sv-modal--open");
    await this.settle();
  }

  async closeThemePicker(): Promise<void> {
    await this.session.click(".theme-picker .modal-actions button");
    await this.waitUntilGone(".theme-picker");
  }

  async focusedLabel(): Promise<string | null> {
    return this.session.execute<string | null>(
      "return document.activeElement?.getAttribute('aria-label') ?? null;",
    );
  }
}
