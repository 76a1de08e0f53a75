// The release build, the program a user runs, in its real WebKitGTK window
// (under Xvfb without a display), driven through WebKitWebDriver. Every route
// of the route table is opened signed in: the page must be styled as the
// browser tests see it (stylesheet rules loaded, the theme's fonts loaded, the
// themed background), nothing may stay on a loading line, and the drawer and
// every dialog must cover the window whether the screen is short or scrolled.
// Each screen is saved to test-artifacts/real-window/ to be looked at.
import { existsSync } from "node:fs";
import { mkdir, mkdtemp, readdir, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { ROUTE_TABLE } from "../../app/ui/shell/routeTable";
import { appBuildSettings, readBuildSettings } from "../../build-settings";
import { REPO_ROOT } from "../support/ipcClient";
import { shownScreen, signIn, signInScreenReady } from "./support/desktopScreens";
import { DesktopSession } from "./support/webdriver";
import {
  MAKE_SCREEN_LONG_AND_SCROLL,
  MAKE_SCREEN_SHORT_AGAIN,
  READ_COVERAGE,
  READ_STYLES,
  SETTLE_ANIMATIONS,
  type CoverageReading,
  type StyleReading,
} from "./support/windowProbes";

const binary = process.env["SCRIVANE_RELEASE_BIN"] ?? path.join(REPO_ROOT, "build/release/scrivane");
// The files the release build embedded, beside it in its build folder.
const builtFiles = path.join(path.dirname(binary), "app-dist");
const ARTIFACTS = path.join(REPO_ROOT, "test-artifacts", "real-window");
const SAMPLE_PIN = appBuildSettings(readBuildSettings()).initialSamplePin;
const CASE_ID = "7d1c2b3a-4e5f-4a6b-8c7d-9e0f1a2b3c4d";

// The type each kind of built file must reach the page with.
const EXPECTED_TYPES: Record<string, RegExp> = {
  ".html": /^text\/html\b/,
  ".js": /^text\/javascript\b/,
  ".css": /^text\/css\b/,
  ".woff2": /^font\/woff2$/,
  ".woff": /^font\/woff$/,
  ".png": /^image\/png$/,
  ".jpeg": /^image\/jpeg$/,
  ".jpg": /^image\/jpeg$/,
  ".svg": /^image\/svg\+xml$/,
};

let root: string;
let session: DesktopSession;
let staffName: string;
let signInStyles: StyleReading;
let shotNumber = 0;

async function saveScreenshot(name: string): Promise<void> {
  shotNumber += 1;
  const file = path.join(ARTIFACTS, `${String(shotNumber).padStart(2, "0")}-${name}.png`);
  await writeFile(file, await session.screenshot());
}

async function settle(): Promise<void> {
  await session.executeAsync(SETTLE_ANIMATIONS);
}

/** The shown screen's styles once nothing says "Loading…" any more (or the last reading, after a while). */
async function settledStyles(): Promise<StyleReading> {
  let reading = await session.executeAsync<StyleReading>(READ_STYLES);
  for (let attempt = 0; attempt < 50 && reading.loadingLines.length > 0; attempt += 1) {
    await new Promise((resolve) => setTimeout(resolve, 200));
    reading = await session.executeAsync<StyleReading>(READ_STYLES);
  }
  return reading;
}

function expectStyled(reading: StyleReading): void {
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
}

async function coverage(rootSelector: string): Promise<CoverageReading> {
  return session.executeAsync<CoverageReading>(READ_COVERAGE, [rootSelector]);
}

function expectCoversWindow(reading: CoverageReading): void {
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

async function waitUntilGone(selector: string): Promise<void> {
  await session.waitFor(`${selector} to close`, async () =>
    (await session.execute<boolean>("return document.querySelector(arguments[0]) === null;", [selector]))
      ? true
      : undefined,
  );
}

async function openDrawer(): Promise<void> {
  await session.click("button.menu-button");
  await settle();
}

async function closeDrawer(): Promise<void> {
  // A press on the backdrop, beside the drawer, dismisses it.
  await session.click(".nav-drawer-backdrop");
  await waitUntilGone(".nav-drawer-layer");
}

async function openThemePicker(): Promise<void> {
  await session.click("button.user-menu-button");
  await session.click(".user-menu button:nth-of-type(2)");
  await session.waitFor("the theme picker to open", async () =>
    (await session.execute<boolean>(
      "return document.querySelector('.theme-picker.sv-modal--open') !== null;",
    ))
      ? true
      : undefined,
  );
  await settle();
}

async function closeThemePicker(): Promise<void> {
  await session.click(".theme-picker .modal-actions button");
  await waitUntilGone(".theme-picker");
}

async function focusedLabel(): Promise<string | null> {
  return session.execute<string | null>("return document.activeElement?.getAttribute('aria-label') ?? null;");
}

async function allBuiltFiles(folder: string, prefix = ""): Promise<string[]> {
  const entries = await readdir(folder, { withFileTypes: true });
  const nested = await Promise.all(
    entries.map((entry) =>
      entry.isDirectory()
        ? allBuiltFiles(path.join(folder, entry.name), `${prefix}${entry.name}/`)
        : Promise.resolve([`${prefix}${entry.name}`]),
    ),
  );
  return nested.flat();
}

beforeAll(async () => {
  if (!existsSync(binary)) throw new Error(`The release binary is missing at ${binary}; build it first.`);
  await rm(ARTIFACTS, { recursive: true, force: true });
  await mkdir(ARTIFACTS, { recursive: true });
  root = await mkdtemp(path.join(tmpdir(), "scrivane-real-window-"));
  const downloads = path.join(root, "downloads");
  await mkdir(downloads);
  session = await DesktopSession.start({
    binary,
    env: {
      ...process.env,
      SCRIVANE_CONFIG_DIR: path.join(root, "config"),
      SCRIVANE_DOWNLOAD_DIR: downloads,
    },
  });
  const profiles = await signInScreenReady(session);
  staffName = (profiles.find((option) => / \(Staff\)$/.test(option ?? "")) ?? "").replace(/ \(Staff\)$/, "");
  await settle();
  signInStyles = await settledStyles();
  await saveScreenshot("sign-in");
  // The first profile is the sample attorney, an administrator: every route is open to them.
  await signIn(session, SAMPLE_PIN);
  await shownScreen(session, "home");
  // A stored case for the case route to open.
  await session.executeAsync(
    `const done = arguments[arguments.length - 1];
     window.__SCRIVANE__.invoke("sql:execute", {
       db: "sqlite:scrivane.db",
       query: "INSERT INTO cases (id, petitioner_name, respondent_name, county, created_at, updated_at) VALUES ($1, 'Anna Lopez', 'John Lopez', 'Maricopa', $2, $2)",
       values: [arguments[0], new Date().toISOString()],
     }).then(() => done(null), (error) => done(String(error)));`,
    [CASE_ID],
  );
});

afterAll(async () => {
  await session?.end();
  if (root !== undefined) await rm(root, { recursive: true, force: true });
});

describe("the release window", () => {
  it("shows the sign-in screen styled", () => {
    expectStyled(signInStyles);
  });

  it("serves every built file to the page with its type", async () => {
    const files = (await allBuiltFiles(builtFiles)).filter((file) => path.extname(file) in EXPECTED_TYPES);
    expect(files.some((file) => file.endsWith(".css"))).toBe(true);
    const types = await session.executeAsync<Record<string, string | null>>(
      `const done = arguments[arguments.length - 1];
       Promise.all(arguments[0].map((file) =>
         fetch("/" + file).then((response) => [file, response.ok ? response.headers.get("content-type") : "status " + response.status])
       )).then((pairs) => done(Object.fromEntries(pairs)), (error) => done({ error: String(error) }));`,
      [files],
    );
    for (const file of files) {
      expect(types[file] ?? "no type", file).toMatch(EXPECTED_TYPES[path.extname(file)] as RegExp);
    }
  });

  describe.each(ROUTE_TABLE.map((entry) => [entry.screen, `/${(entry.path ?? "").replace(":id", CASE_ID)}`]))(
    "the %s screen (%s)",
    (screen, routePath) => {
      it("is styled and settled, and the drawer and theme picker cover the window, short or scrolled", async () => {
        await session.navigate(`scrivane://app${routePath}`);
        await shownScreen(session, screen);
        await settle();
        expectStyled(await settledStyles());
        await saveScreenshot(screen);

        for (const layout of ["short", "scrolled"] as const) {
          if (layout === "scrolled") {
            expect(await session.execute<number>(MAKE_SCREEN_LONG_AND_SCROLL)).toBeGreaterThan(0);
          }
          await openDrawer();
          const drawer = await coverage(".nav-drawer-layer");
          if (layout === "short") await saveScreenshot(`${screen}-drawer`);
          expectCoversWindow(drawer);
          await closeDrawer();

          await openThemePicker();
          const picker = await coverage(".theme-picker");
          if (layout === "short") await saveScreenshot(`${screen}-theme-picker`);
          expectCoversWindow(picker);
          await closeThemePicker();
          // The menu item that opened the picker is gone; focus goes back to the menu button.
          expect(await focusedLabel()).toBe("User menu");
          if (layout === "scrolled") await session.execute(MAKE_SCREEN_SHORT_AGAIN);
        }
      });
    },
  );

  it("covers the window with the confirmation dialog for removing a profile", async () => {
    expect(staffName).not.toBe("");
    await session.navigate("scrivane://app/profiles");
    await shownScreen(session, "profiles");
    await settle();
    await session.click(`[role="button"][aria-label="Edit ${staffName}"]`);
    await session.click(".profile-form-actions .btn-danger");
    await settle();
    const dialog = await coverage(".modal-root");
    await saveScreenshot("profiles-remove-confirmation");
    expectCoversWindow(dialog);
    expect(await session.text(".modal-root .modal-title")).toBe("Remove profile");
    await session.click('.modal-root [data-initial-focus="cancel"]');
    await waitUntilGone(".modal-root");
  });

  it("restyles the whole window with the theme chosen in the picker", async () => {
    await session.navigate("scrivane://app/");
    await shownScreen(session, "home");
    await settle();
    const before = await settledStyles();
    await openThemePicker();
    await session.click('[data-theme-option="ink"]');
    await closeThemePicker();
    await settle();
    const after = await settledStyles();
    await saveScreenshot("home-ink-theme");
    expect(before.theme).not.toBe("ink");
    expect(after.theme).toBe("ink");
    expectStyled(after);
    expect(after.bodyBackground).not.toBe(before.bodyBackground);

    await openThemePicker();
    await session.click(`[data-theme-option="${before.theme ?? ""}"]`);
    await closeThemePicker();
    expect((await settledStyles()).bodyBackground).toBe(before.bodyBackground);
  });
});
