// The daily flow in the release build's real window: a paralegal loads the
// sample cases, opens the case picker, creates a case, generates a notice of
// appearance, finds it in the download folder and opens it in LibreOffice,
// then changes the county and is asked to update the case record. Every
// screen and dialog on the way must be styled and cover the window; the
// screenshots go to test-artifacts/real-window/daily-flow/.
import { execFileSync, spawnSync } from "node:child_process";
import { mkdtemp, readdir, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { appBuildSettings, readBuildSettings } from "../../build-settings";
import { shownScreen } from "./support/desktopScreens";
import { RealWindow, expectCoversWindow, expectStyled } from "./support/realWindow";

let desktop: RealWindow;
const LEAD_ATTORNEY = appBuildSettings(readBuildSettings()).attorneyNames[0] ?? "";

const field = (key: string) => `#case-ws-field-${key}`;

async function downloadedFiles(folder: string): Promise<string[]> {
  return (await readdir(folder)).filter((name) => name.endsWith(".docx")).sort();
}

/** The text of a .docx as LibreOffice lays it out, white space made single spaces. */
function textInLibreOffice(docx: string, workDir: string): string {
  const profile = pathToFileURL(path.join(workDir, "profile")).href;
  execFileSync(
    "libreoffice",
    [`-env:UserInstallation=${profile}`, "--headless", "--convert-to", "pdf", "--outdir", workDir, docx],
    { encoding: "utf8" },
  );
  const pdf = path.join(workDir, `${path.basename(docx, ".docx")}.pdf`);
  return execFileSync("pdftotext", ["-layout", pdf, "-"], { encoding: "utf8" }).replace(/\s+/g, " ");
}

beforeAll(async () => {
  desktop = await RealWindow.start("daily-flow");
  await desktop.signInAsSampleAttorney();
});

afterAll(async () => {
  await desktop?.end();
});

describe("the daily flow in the release window", () => {
  it("shows the sample cases on home, styled, and the case picker over the whole window", async () => {
    const { session } = desktop;
    // The offer to load samples shows once the (empty) lists have been read.
    await desktop.waitUntilShown('main[data-screen="home"][data-lists="loaded"]');
    await session.clickControl("Load sample cases");
    await desktop.waitUntilShown(
      'main[data-screen="home"] [aria-label="Open case Maria Delgado v. Ruben Delgado"]',
    );
    expectStyled(await desktop.settledStyles());
    await desktop.screenshot("home-with-sample-cases");

    await session.clickControl("Generate documents for a case");
    await desktop.waitUntilShown(".sv-case-picker.sv-modal--open");
    await desktop.settle();
    const picker = await desktop.coverage(".sv-case-picker");
    await desktop.screenshot("case-picker");
    expectCoversWindow(picker);
    await session.clickControl("Cancel");
    await desktop.waitUntilGone(".sv-case-picker");
  });

  it("creates a case, generates a notice of appearance into the download folder, and LibreOffice opens it", async () => {
    const { session } = desktop;
    await session.clickControl("Start a new case");
    await shownScreen(session, "newCase");
    await desktop.waitUntilShown(field("petitioner"));
    await session.choose(field("county"), "Pima");
    await session.type(field("petitioner"), "Anna Lopez");
    await session.type(field("respondent"), "John Lopez");
    await session.choose(field("clientRole"), "Petitioner");
    await session.choose(field("pronouns"), "She/Her");
    await session.type(field("caseNumber"), "FC2026-0420");
    await session.clickControl("Attorneys");
    await desktop.waitUntilShown(field("leadAttorney"));
    await session.choose(field("leadAttorney"), LEAD_ATTORNEY);
    expectStyled(await desktop.settledStyles());
    await desktop.screenshot("new-case-attorneys-tab");

    await session.click("#case-ws-template-noa");
    await session.clickControl("Generate Notice of Appearance ->");
    const files = await session.waitFor("the notice in the download folder", async () => {
      const names = await downloadedFiles(desktop.downloads);
      return names.length === 1 ? names : undefined;
    });
    expect(files[0]).toMatch(/^NOA_.+\.docx$/);
    // Generating a new case stores it and moves to its own address.
    await shownScreen(session, "caseWorkspace");
    await desktop.waitUntilShown(".sv-document");
    expect(await session.text(".sv-document-line")).toMatch(/Template v\S+ \| \d+ clauses$/);
    expectStyled(await desktop.settledStyles());
    await desktop.screenshot("case-with-generated-notice");

    const workDir = await mkdtemp(path.join(tmpdir(), "scrivane-daily-flow-"));
    try {
      const text = textInLibreOffice(path.join(desktop.downloads, files[0] ?? ""), workDir);
      for (const expected of [
        "NOTICE OF APPEARANCE",
        "IN AND FOR THE COUNTY OF PIMA",
        "ANNA LOPEZ",
        "FC2026-0420",
        `/s/ ${LEAD_ATTORNEY}`,
      ]) {
        expect(text).toContain(expected);
      }
    } finally {
      await rm(workDir, { recursive: true, force: true });
    }
  });

  it("asks to update the case record when the county changed, over the whole window, and Revert records nothing", async () => {
    const { session } = desktop;
    await session.clickControl("Case Info");
    await desktop.waitUntilShown(field("county"));
    await session.choose(field("county"), "Maricopa");
    await session.clickControl("Generate Notice of Appearance ->");
    await desktop.waitUntilShown(".sv-backfill-dialog.sv-modal--open");
    await desktop.settle();
    const dialog = await desktop.coverage(".sv-backfill-dialog");
    await desktop.screenshot("update-case-record-dialog");
    expectCoversWindow(dialog);
    expect(await session.text(".sv-backfill-dialog .modal-message")).toContain(
      '• County: from "Pima" to "Maricopa"',
    );
    await session.clickControl("Revert fields");
    await desktop.waitUntilGone(".sv-backfill-dialog");
    expect(
      await session.execute<string>(`return document.querySelector(arguments[0]).value;`, [field("county")]),
    ).toBe("Pima");
    // The file of that press was downloaded beside the first; only one document is on record.
    expect(await downloadedFiles(desktop.downloads)).toHaveLength(2);
    expect(await session.execute<number>("return document.querySelectorAll('.sv-document').length;")).toBe(1);
    const stored = spawnSync("sqlite3", [desktop.databasePath, "SELECT COUNT(*) FROM documents"], {
      encoding: "utf8",
    });
    expect(stored.stdout.trim()).toBe("1");

    await session.clickControl("Service");
    await desktop.waitUntilShown(field("judgeName"));
    expectStyled(await desktop.settledStyles());
    await desktop.screenshot("service-tab");
  });
});
