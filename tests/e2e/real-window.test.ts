// The release build, the program a user runs, in its real WebKitGTK window
// (under Xvfb without a display), driven through WebKitWebDriver. Every route
// of the route table is opened signed in: the page must be styled as the
// browser tests see it (stylesheet rules loaded, the theme's fonts loaded, the
// themed background), nothing may stay on a loading line, and the drawer and
// every dialog must cover the window whether the screen is short or scrolled.
// Each screen is saved to test-artifacts/real-window/screens/ to be looked at.
import { readdir } from "node:fs/promises";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { ROUTE_TABLE } from "../../app/ui/shell/routeTable";
import { shownScreen, signIn, signInScreenReady } from "./support/desktopScreens";
import {
  RELEASE_BINARY,
  RealWindow,
  SAMPLE_PIN,
  expectCoversWindow,
  expectStyled,
} from "./support/realWindow";
import {
  MAKE_SCREEN_LONG_AND_SCROLL,
  MAKE_SCREEN_SHORT_AGAIN,
  type StyleReading,
} from "./support/windowProbes";

// The files the release build embedded, beside it in its build folder.
const builtFiles = path.join(path.dirname(RELEASE_BINARY), "app-dist");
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

let desktop: RealWindow;
let staffName: string;
let signInStyles: StyleReading;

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
  desktop = await RealWindow.start("screens");
  const session = desktop.session;
  const profiles = await signInScreenReady(session);
  staffName = (profiles.find((option) => / \(Staff\)$/.test(option ?? "")) ?? "").replace(/ \(Staff\)$/, "");
  await desktop.settle();
  signInStyles = await desktop.settledStyles();
  await desktop.screenshot("sign-in");
  // The first profile is the sample attorney, an administrator: every route is open to them.
  await signIn(session, SAMPLE_PIN);
  await shownScreen(desktop.session, "home");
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
  await desktop?.end();
});

describe("the release window", () => {
  it("shows the sign-in screen styled", () => {
    expectStyled(signInStyles);
  });

  it("serves every built file to the page with its type", async () => {
    const files = (await allBuiltFiles(builtFiles)).filter((file) => path.extname(file) in EXPECTED_TYPES);
    expect(files.some((file) => file.endsWith(".css"))).toBe(true);
    const types = await desktop.session.executeAsync<Record<string, string | null>>(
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
        await desktop.session.navigate(`scrivane://app${routePath}`);
        await shownScreen(desktop.session, screen);
        await desktop.settle();
        expectStyled(await desktop.settledStyles());
        await desktop.screenshot(screen);

        for (const layout of ["short", "scrolled"] as const) {
          if (layout === "scrolled") {
            expect(await desktop.session.execute<number>(MAKE_SCREEN_LONG_AND_SCROLL)).toBeGreaterThan(0);
          }
          await desktop.openDrawer();
          const drawer = await desktop.coverage(".nav-drawer-layer");
          if (layout === "short") await desktop.screenshot(`${screen}-drawer`);
          expectCoversWindow(drawer);
          await desktop.closeDrawer();

          await desktop.openThemePicker();
          const picker = await desktop.coverage(".theme-picker");
          if (layout === "short") await desktop.screenshot(`${screen}-theme-picker`);
          expectCoversWindow(picker);
          await desktop.closeThemePicker();
          // The menu item that opened the picker is gone; focus goes back to the menu button.
          expect(await desktop.focusedLabel()).toBe("User menu");
          if (layout === "scrolled") await desktop.session.execute(MAKE_SCREEN_SHORT_AGAIN);
        }
      });
    },
  );

  it("covers the window with the confirmation dialog for removing a profile", async () => {
    expect(staffName).not.toBe("");
    await desktop.session.navigate("scrivane://app/profiles");
    await shownScreen(desktop.session, "profiles");
    await desktop.settle();
    await desktop.session.click(`[role="button"][aria-label="Edit ${staffName}"]`);
    await desktop.session.click(".profile-form-actions .btn-danger");
    await desktop.settle();
    const dialog = await desktop.coverage(".modal-root");
    await desktop.screenshot("profiles-remove-confirmation");
    expectCoversWindow(dialog);
    expect(await desktop.session.text(".modal-root .modal-title")).toBe("Remove profile");
    await desktop.session.click('.modal-root [data-initial-focus="cancel"]');
    await desktop.waitUntilGone(".modal-root");
  });

  it("restyles the whole window with the theme chosen in the picker", async () => {
    await desktop.session.navigate("scrivane://app/");
    await shownScreen(desktop.session, "home");
    await desktop.settle();
    const before = await desktop.settledStyles();
    await desktop.openThemePicker();
    await desktop.session.click('[data-theme-option="ink"]');
    await desktop.closeThemePicker();
    await desktop.settle();
    const after = await desktop.settledStyles();
    await desktop.screenshot("home-ink-theme");
    expect(before.theme).not.toBe("ink");
    expect(after.theme).toBe("ink");
    expectStyled(after);
    expect(after.bodyBackground).not.toBe(before.bodyBackground);

    await desktop.openThemePicker();
    await desktop.session.click(`[data-theme-option="${before.theme ?? ""}"]`);
    await desktop.closeThemePicker();
    expect((await desktop.settledStyles()).bodyBackground).toBe(before.bodyBackground);
  });

  it("lets the watermark breathe while the window is used and holds it still once unattended", async () => {
    const breathing = () =>
      desktop.session.execute<{ idle: boolean; level: string; opacity: string }>(
        `const mark = document.querySelector(".watermark");
         return { idle: document.documentElement.classList.contains("watermark-idle"),
                  level: mark.dataset.breath, opacity: getComputedStyle(mark).opacity };`,
      );
    const levelsOverSeconds = async (seconds: number) => {
      const seen = new Set<string>();
      for (let tick = 0; tick < seconds * 4; tick += 1) {
        await desktop.session.execute(`window.dispatchEvent(new KeyboardEvent("keydown", { key: "Shift" }));`);
        seen.add((await breathing()).opacity);
        await new Promise((resolve) => setTimeout(resolve, 250));
      }
      return [...seen].sort();
    };
    expect(await levelsOverSeconds(4.5)).toEqual(["0.78", "0.85", "0.92"]);
    await desktop.session.execute(`window.dispatchEvent(new Event("blur"));`);
    await new Promise((resolve) => setTimeout(resolve, 1100));
    expect(await breathing()).toEqual({ idle: true, level: "0", opacity: "0.92" });
  });
});
