// What the release window tells the page about a download, seen on the audit
// log's exports: the file name the core saved under (never overwriting an
// earlier export) and its folder, or why nothing was saved.
import { readdir, readFile, rm, writeFile } from "node:fs/promises";
import path from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { shownScreen } from "./support/desktopScreens";
import { RealWindow, expectStyled } from "./support/realWindow";

let desktop: RealWindow | undefined;

afterEach(async () => {
  await desktop?.end();
  desktop = undefined;
});

// The folder RealWindow gives the window as its download folder.
function downloadFolderOf(home: string): string {
  return path.join(path.dirname(home), "downloads");
}

async function openAuditLog(window: RealWindow): Promise<void> {
  await window.signInAsSampleAttorney();
  await window.session.navigate("scrivane://app/audit");
  await shownScreen(window.session, "audit");
  await window.waitUntilShown('main[data-screen="audit"][data-entries="ready"]');
}

async function downloadLine(window: RealWindow): Promise<{ kind: string; role: string; text: string }> {
  return window.session.waitFor(
    "the download's line",
    async () =>
      (await window.session.execute<{ kind: string; role: string; text: string } | null>(
        `const line = document.querySelector("[data-download-outcome]");
         return line ? { kind: line.dataset.downloadOutcome, role: line.getAttribute("role"), text: line.textContent } : null;`,
      )) ?? undefined,
  );
}

describe("download outcomes in the release window", () => {
  it("names the file an export was saved as, beside an earlier export of the same name, and its folder", async () => {
    desktop = await RealWindow.start("downloads-saved", {
      beforeStart: async ({ home }) => {
        await writeFile(path.join(downloadFolderOf(home), "audit-log.csv"), "an earlier export\n");
      },
    });
    await openAuditLog(desktop);

    await desktop.session.clickControl("Export CSV");
    const line = await downloadLine(desktop);
    expect(line).toEqual({
      kind: "saved",
      role: "status",
      text: `Saved audit-log (1).csv to ${desktop.downloads}.`,
    });
    expect((await readdir(desktop.downloads)).sort()).toEqual(["audit-log (1).csv", "audit-log.csv"]);
    expect(await readFile(path.join(desktop.downloads, "audit-log.csv"), "utf8")).toBe("an earlier export\n");
    expect(await readFile(path.join(desktop.downloads, "audit-log (1).csv"), "utf8")).toMatch(
      /^timestamp,actor,/,
    );
    expectStyled(await desktop.settledStyles());
    await desktop.screenshot("saved-line");

    // The next export reports its own name.
    const shown = desktop;
    await shown.session.clickControl("Export PDF");
    const pdfLine = await shown.session.waitFor("the PDF's line", async () => {
      const next = await downloadLine(shown);
      return next.text.includes("audit-log.pdf") ? next : undefined;
    });
    expect(pdfLine.text).toBe(`Saved audit-log.pdf to ${shown.downloads}.`);
  });

  it("says why an export was not saved when the download folder cannot be made", async () => {
    desktop = await RealWindow.start("downloads-refused", {
      beforeStart: async ({ home }) => {
        // A file where the folder should be: the core cannot create it.
        const folder = downloadFolderOf(home);
        await rm(folder, { recursive: true, force: true });
        await writeFile(folder, "not a folder\n");
      },
    });
    await openAuditLog(desktop);

    await desktop.session.clickControl("Export CSV");
    const line = await downloadLine(desktop);
    expect(line.kind).toBe("failed");
    expect(line.role).toBe("alert");
    expect(line.text).toMatch(
      new RegExp(
        `^audit-log\\.csv was not saved\\. The download folder ${desktop.downloads.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")} could not be created: .+\\.$`,
      ),
    );
    expect(await readFile(desktop.downloads, "utf8")).toBe("not a folder\n");
    await desktop.screenshot("refused-line");
  });
});
