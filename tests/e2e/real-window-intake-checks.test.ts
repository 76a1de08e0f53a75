// The checks a new matter meets in the release build's real window: the
// conflict check flags the firm's former client on the other side, a Social
// Security number typed into an address stops Generate with the field shown,
// and a generated notice is saved as a PDF that reads back as text, with as
// many pages as LibreOffice lays the .docx out on. Screenshots go to
// test-artifacts/real-window/intake-checks/.
import { execFileSync } from "node:child_process";
import { mkdtemp, readdir, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { appBuildSettings, readBuildSettings } from "../../build-settings";
import { shownScreen } from "./support/desktopScreens";
import { RealWindow, expectStyled } from "./support/realWindow";

let desktop: RealWindow;
const LEAD_ATTORNEY = appBuildSettings(readBuildSettings()).attorneyNames[0] ?? "";
const field = (key: string) => `#case-ws-field-${key}`;
const SSN_MESSAGE =
  "Client city / state / ZIP holds what looks like a Social Security number. Arizona filings may show only its last four digits; put the full number on the sensitive data sheet.";

async function filesEndingIn(extension: string): Promise<string[]> {
  return (await readdir(desktop.downloads)).filter((name) => name.endsWith(extension)).sort();
}

function pageCount(pdf: string): number {
  const info = execFileSync("pdfinfo", [pdf], { encoding: "utf8" });
  return Number(/^Pages:\s+(\d+)/m.exec(info)?.[1] ?? NaN);
}

beforeAll(async () => {
  desktop = await RealWindow.start("intake-checks");
  await desktop.signInAsSampleAttorney();
  // The firm acted for Daniel Ortega in an earlier, archived matter.
  desktop.readDatabase(
    `INSERT INTO cases (id, county, petitioner_name, respondent_name, case_no, client_role, status, is_new_case,
                        created_at, updated_at)
     VALUES ('earlier-ortega', 'Pima', 'Daniel Ortega', 'Maria Ortega', 'FC2019-0311', 'Petitioner', 'archived', 0,
             '2019-04-02T16:00:00.000Z', '2019-09-30T16:00:00.000Z')`,
  );
});

afterAll(async () => {
  await desktop?.end();
});

describe("intake checks in the release window", () => {
  it("flags the firm's former client on the other side as a likely conflict while the names are typed", async () => {
    const { session } = desktop;
    await desktop.waitUntilShown('main[data-screen="home"][data-lists="loaded"]');
    await session.clickControl("Start a new case");
    await shownScreen(session, "newCase");
    await desktop.waitUntilShown(field("petitioner"));
    await session.choose(field("county"), "Pima");
    await session.type(field("petitioner"), "María Ortega");
    await session.type(field("respondent"), "ortega, daniel");
    await session.choose(field("clientRole"), "Petitioner");
    await session.choose(field("pronouns"), "She/Her");
    await session.type(field("caseNumber"), "FC2026-0512");
    await desktop.waitUntilShown(".sv-conflict-check .sv-conflict-match--likely");
    const likely = await session.execute<string[]>(
      "return Array.from(document.querySelectorAll('.sv-conflict-match--likely')).map((item) => item.textContent);",
    );
    // Each of the two was on the other side of the firm there.
    expect(likely).toHaveLength(2);
    for (const text of likely) expect(text).toContain("Daniel Ortega v. Maria Ortega");
    expectStyled(await desktop.settledStyles());
    await session.execute(
      "document.querySelector('.sv-conflict-check').scrollIntoView({ block: 'center' });",
    );
    await desktop.settle();
    await desktop.screenshot("conflict-check-likely-conflict");
  });

  it("stops Generate on a Social Security number in an address and shows the field, with nothing downloaded", async () => {
    const { session } = desktop;
    await session.clickControl("Attorneys");
    await desktop.waitUntilShown(field("leadAttorney"));
    await session.choose(field("leadAttorney"), LEAD_ATTORNEY);
    await session.clickControl("Service");
    await desktop.waitUntilShown(field("clientAddressLine2"));
    await session.type(field("clientAddressLine2"), "Tucson, AZ 85701 SSN 512-44-0193");
    await session.clickControl("Case Info");
    // At the window's first size, each template's name wraps at its spaces
    // only: no word's letters on two lines.
    const brokenNames = await session.execute<string[]>(`
      return [...document.querySelectorAll(".sv-template-name")].filter((name) => {
        const text = name.firstChild;
        let wordTop = null;
        for (let at = 0; text !== null && at < text.length; at += 1) {
          if (text.data[at] === " ") { wordTop = null; continue; }
          const letter = document.createRange();
          letter.setStart(text, at);
          letter.setEnd(text, at + 1);
          const top = letter.getBoundingClientRect().top;
          if (wordTop !== null && Math.abs(top - wordTop) > 2) return true;
          wordTop = top;
        }
        return false;
      }).map((name) => name.textContent);`);
    expect(brokenNames).toEqual([]);
    await desktop.showInMiddle(".sv-template-grid");
    await desktop.screenshot("template-names");
    await session.click("#case-ws-template-noa");
    await session.clickControl("Generate Notice of Appearance ->");
    await session.waitFor("the sensitive-data message", async () =>
      (await session.text(".sv-generate-error")) === SSN_MESSAGE ? true : undefined,
    );
    await session.waitFor("the address field focused", async () =>
      (await session.execute<string>("return document.activeElement?.id ?? '';")) ===
      "case-ws-field-clientAddressLine2"
        ? true
        : undefined,
    );
    expect(await session.text(".sv-generate-error")).toBe(SSN_MESSAGE);
    expect(await filesEndingIn(".docx")).toEqual([]);
    expect(desktop.readDatabase("SELECT COUNT(*) AS n FROM cases")).toEqual([{ n: 1 }]);
    expectStyled(await desktop.settledStyles());
    await desktop.showInMiddle(field("clientAddressLine2"));
    await desktop.screenshot("sensitive-data-refused-field");
    await desktop.showInMiddle(".sv-generate-bar");
    await desktop.screenshot("sensitive-data-refused-message");
  });

  it("generates once the number is gone and saves the notice as a text-searchable PDF of the same pages", async () => {
    const { session } = desktop;
    // The address as a person corrects it: the number taken out, the rest kept.
    await session.execute(
      `const area = document.querySelector(arguments[0]);
       Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value").set.call(area, "Tucson, AZ 85701");
       area.dispatchEvent(new Event("input", { bubbles: true }));`,
      [field("clientAddressLine2")],
    );
    await session.clickControl("Generate Notice of Appearance ->");
    await session.waitFor("the notice in the download folder", async () =>
      (await filesEndingIn(".docx")).length === 1 ? true : undefined,
    );
    await shownScreen(session, "caseWorkspace");
    await desktop.waitUntilShown(".sv-document");
    await desktop.waitUntilShown(".sv-document .sv-pdf-button button:not([disabled])");
    await session.click(".sv-document .sv-pdf-button button");
    const [docx] = await filesEndingIn(".docx");
    const pdfName = (docx ?? "").replace(/\.docx$/, ".pdf");
    await desktop.waitUntilShown('[data-download-outcome="saved"]');
    await session.waitFor("the PDF's outcome line", async () =>
      (await session.text('[data-download-outcome="saved"]')) === `Saved ${pdfName} to ${desktop.downloads}.`
        ? true
        : undefined,
    );
    expect(await filesEndingIn(".pdf")).toEqual([pdfName]);

    const pdf = path.join(desktop.downloads, pdfName);
    const text = execFileSync("pdftotext", ["-layout", pdf, "-"], { encoding: "utf8" }).replace(/\s+/g, " ");
    for (const expected of ["NOTICE OF APPEARANCE", "IN AND FOR THE COUNTY OF PIMA", "FC2026-0512"]) {
      expect(text).toContain(expected);
    }
    // The .docx as LibreOffice lays it out on its own, page for page.
    const workDir = await mkdtemp(path.join(tmpdir(), "scrivane-intake-checks-"));
    try {
      const profile = pathToFileURL(path.join(workDir, "profile")).href;
      execFileSync("libreoffice", [
        `-env:UserInstallation=${profile}`,
        "--headless",
        "--convert-to",
        "pdf",
        "--outdir",
        workDir,
        path.join(desktop.downloads, docx ?? ""),
      ]);
      expect(pageCount(pdf)).toBe(pageCount(path.join(workDir, pdfName)));
      execFileSync("pdftoppm", [
        "-png",
        "-r",
        "60",
        "-f",
        "1",
        "-l",
        "1",
        pdf,
        path.join(desktop.artifacts, "saved-pdf-page"),
      ]);
    } finally {
      await rm(workDir, { recursive: true, force: true });
    }
    expectStyled(await desktop.settledStyles());
    await desktop.showInMiddle(".sv-documents");
    await desktop.screenshot("pdf-saved");
  });
});
