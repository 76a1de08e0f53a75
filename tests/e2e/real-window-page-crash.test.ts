// The page's web process dying under the release window: the window records
// a crash report, loads the page again and tells the person what happened,
// instead of leaving a blank window. The report the core wrote also shows
// that the page and the core carry one version.
import { readdir } from "node:fs/promises";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { shownScreen } from "./support/desktopScreens";
import { RealWindow, expectStyled } from "./support/realWindow";

let desktop: RealWindow;

interface CrashRow {
  error_type: string;
  scrubbed_message: string;
  app_version: string;
}

beforeAll(async () => {
  desktop = await RealWindow.start("page-crash");
  await desktop.signInAsSampleAttorney();
});

afterAll(async () => {
  await desktop?.end();
});

describe("a crash of the page's web process in the release window", () => {
  it("stores a crash report, reloads the page and says so", async () => {
    await desktop.session.navigate("scrivane://app/audit");
    await shownScreen(desktop.session, "audit");
    const before = (await desktop.processesOf("WebKitWebProcess")).map(({ pid }) => pid);
    expect(before.length, "web processes of this window").toBeGreaterThan(0);
    for (const pid of before) process.kill(pid, "SIGKILL");

    // The driver drops its session with the page; the window runs on.
    await desktop.session.waitFor("the driver to drop its session", async () => {
      try {
        await desktop.session.execute("return 1;");
        return undefined;
      } catch {
        return true;
      }
    });
    await desktop.reattach();
    await desktop.waitUntilShown("[data-page-reloaded]");
    const notice = await desktop.session.execute<{ reason: string; role: string; text: string }>(
      `const notice = document.querySelector("[data-page-reloaded]");
       return { reason: notice.dataset.pageReloaded, role: notice.getAttribute("role"), text: notice.textContent };`,
    );
    expect(notice).toEqual({
      reason: "crashed",
      role: "alert",
      text:
        "Scrivane's page stopped unexpectedly and was reloaded. Changes not yet saved on the last screen may be " +
        "lost. A crash report was saved for Diagnostics.Dismiss",
    });
    const processesNow = (await desktop.processesOf("WebKitWebProcess")).map(({ pid }) => pid);
    expect(
      processesNow.some((pid) => !before.includes(pid)),
      "a new web process serves the page",
    ).toBe(true);
    await desktop.screenshot("reloaded-notice");

    // The report the window wrote is taken in by the reloaded page.
    const rows = await desktop.session.waitFor("the crash report row", async () => {
      const found = desktop.readDatabase<CrashRow>(
        "SELECT error_type, scrubbed_message, app_version FROM crash_reports",
      );
      return found.length > 0 ? found : undefined;
    });
    expect(rows).toEqual([
      {
        error_type: "rust_panic",
        scrubbed_message: "The page's web process crashed; the window reloaded the page.",
        app_version: expect.stringMatching(/^\d+\.\d+\.\d+$/),
      },
    ]);
    expect(await readdir(path.join(desktop.home, ".scrivane", "rust_panic_pending"))).toEqual([]);

    await desktop.session.clickControl("Dismiss");
    await desktop.waitUntilGone("[data-page-reloaded]");
    // The sign-in lives in the page's storage, which outlives its process; the
    // signed-in screens' code comes in after the reload, so the screen is waited for.
    await shownScreen(desktop.session, "audit");
    expectStyled(await desktop.settledStyles());
    await desktop.screenshot("after-dismiss");
  });

  it("reports the core's version on the page: the templates screen names the version of the core's report", async () => {
    const [report] = desktop.readDatabase<CrashRow>("SELECT app_version FROM crash_reports");
    await desktop.session.navigate("scrivane://app/admin/templates");
    await shownScreen(desktop.session, "templates");
    const pageVersion = await desktop.session.waitFor(
      "the release line",
      async () =>
        (await desktop.session.execute<string | null>(
          "return document.querySelector('main[data-screen=\"templates\"] strong')?.textContent || null;",
        )) ?? undefined,
    );
    expect(pageVersion).toBe(report?.app_version);
  });
});
