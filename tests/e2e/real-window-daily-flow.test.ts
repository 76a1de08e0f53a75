// The daily flow in the release build's real window: a paralegal loads the
// sample cases, opens the case picker, creates a case, generates a notice of
// appearance, finds it in the download folder and opens it in LibreOffice,
// then changes the county and is asked to update the case record. Every
// screen and dialog on the way must be styled and cover the window; the
// screenshots go to test-artifacts/real-window/daily-flow/.
import { execFileSync } from "node:child_process";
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

function sqlite<T>(query: string): T[] {
  return desktop.readDatabase<T>(query);
}

/** Presses Generate for the template chosen and waits until its file is in the download folder. */
async function generateInto(folder: string, countBefore: number): Promise<string> {
  await desktop.session.click(".sv-generate-primary button");
  const names = await desktop.session.waitFor("the generated file", async () => {
    const files = await downloadedFiles(folder);
    return files.length === countBefore + 1 ? files : undefined;
  });
  return names.find((name) => !name.includes(" (")) ?? names[names.length - 1] ?? "";
}

beforeAll(async () => {
  desktop = await RealWindow.start("daily-flow");
  await desktop.signInAsSampleAttorney();
  // Usage events are kept only with the firm's consent; this firm gives it.
  sqlite(
    "INSERT INTO app_preferences (key, value) VALUES ('telemetry_consent_v1', 'true'), ('telemetry_consent_initialized_v1', 'true') ON CONFLICT(key) DO UPDATE SET value = excluded.value",
  );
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
    // Settled first: the driver reads no text from a screen still fading in.
    expectStyled(await desktop.settledStyles());
    expect(await session.text(".sv-document-line")).toMatch(/Template v\S+ \| \d+ clauses$/);
    // The new case's screen handed the file over as it left; the stored case's screen says where it went.
    await desktop.waitUntilShown('[data-download-outcome="saved"]');
    expect(await session.text('[data-download-outcome="saved"]')).toBe(
      `Saved ${files[0] ?? ""} to ${desktop.downloads}.`,
    );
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
    expect(sqlite("SELECT COUNT(*) AS n FROM documents")).toEqual([{ n: 1 }]);

    await session.clickControl("Service");
    await desktop.waitUntilShown(field("judgeName"));
    expectStyled(await desktop.settledStyles());
    await desktop.screenshot("service-tab");
  });

  it("saves, generates the other four documents, reopens the case from home, archives it and deletes it", async () => {
    const { session } = desktop;
    await session.clickControl("Save Draft");
    await session.waitFor('"Saved."', async () =>
      (await session.text(".sv-generate-status")) === "Saved." ? true : undefined,
    );

    let downloaded = (await downloadedFiles(desktop.downloads)).length;
    for (const template of ["withdrawal", "nsc", "wdletter"]) {
      await session.click(`#case-ws-template-${template}`);
      await generateInto(desktop.downloads, downloaded);
      downloaded += 1;
      await session.waitFor(`the ${template} record`, async () =>
        (await session.execute<number>("return document.querySelectorAll('.sv-document').length;")) ===
        downloaded - 1
          ? true
          : undefined,
      );
    }
    // The petition needs its marriage facts, which then update the case record.
    await session.click("#case-ws-template-petition");
    await desktop.waitUntilShown("#petition-marriageLocation");
    await session.fill("#petition-marriageDate", "2015-06-20");
    await session.type("#petition-marriageLocation", "Sedona, Arizona");
    await generateInto(desktop.downloads, downloaded);
    await desktop.waitUntilShown(".sv-backfill-dialog.sv-modal--open");
    await desktop.settle();
    expect(await session.text(".sv-backfill-dialog .modal-message")).toContain(
      '• Marriage location (petition): from "(empty)" to "Sedona, Arizona"',
    );
    await session.clickControl("Update case and record document");
    await desktop.waitUntilGone(".sv-backfill-dialog");
    await session.waitFor("five document records", async () =>
      (await session.execute<number>("return document.querySelectorAll('.sv-document').length;")) === 5
        ? true
        : undefined,
    );
    const names = (await downloadedFiles(desktop.downloads)).map((name) => name.replace(/ \(\d+\)/, ""));
    for (const prefix of ["NOA_", "WD_", "NSC_", "WD_LETTER_", "PET_DISS_"]) {
      expect(
        names.some((name) => name.startsWith(prefix)),
        prefix,
      ).toBe(true);
    }

    // Reopened tomorrow: from home, everything is where it was left.
    await session.click('[aria-label="Scrivane, go to home"]');
    await shownScreen(session, "home");
    await desktop.waitUntilShown('[aria-label="Open case Anna Lopez v. John Lopez"]');
    await session.click('[aria-label="Open case Anna Lopez v. John Lopez"]');
    await shownScreen(session, "caseWorkspace");
    await desktop.waitUntilShown(field("petitioner"));
    expect(
      await session.execute<string>("return document.querySelector(arguments[0]).value;", [field("county")]),
    ).toBe("Pima");
    await desktop.waitUntilShown(".sv-document");
    expect(await session.execute<number>("return document.querySelectorAll('.sv-document').length;")).toBe(5);
    expectStyled(await desktop.settledStyles());
    await desktop.screenshot("reopened-case");

    await session.clickControl("Archive Case");
    await desktop.waitUntilShown(".modal-root.sv-modal--open");
    await session.clickControl("Archive");
    await session.waitFor("the archived case", async () =>
      (await session.execute<boolean>(
        "return Array.from(document.querySelectorAll('button')).some((button) => button.textContent.trim() === 'Restore Case');",
      ))
        ? true
        : undefined,
    );
    expect(sqlite("SELECT status FROM cases WHERE petitioner_name = 'Anna Lopez'")).toEqual([
      { status: "archived" },
    ]);

    await session.clickControl("Delete Case");
    await desktop.waitUntilShown(".modal-root.sv-modal--open");
    await desktop.settle();
    const confirmation = await desktop.coverage(".modal-root");
    await desktop.screenshot("delete-case-confirmation");
    expectCoversWindow(confirmation);
    await session.clickControl("Delete case");
    await shownScreen(session, "home");
    expect(sqlite("SELECT COUNT(*) AS n FROM cases WHERE petitioner_name = 'Anna Lopez'")).toEqual([
      { n: 0 },
    ]);
    expect(sqlite("SELECT COUNT(*) AS n FROM documents")).toEqual([{ n: 0 }]);
    expect(
      sqlite<{ action: string }>("SELECT action FROM audit_log ORDER BY id").map((row) => row.action),
    ).toEqual(
      expect.arrayContaining([
        "case_created",
        "document_generated",
        "generate_backfill",
        "case_archived",
        "case_deleted",
      ]),
    );

    // The day as the usage queue saw it.
    const events = sqlite<{ event_type: string; payload_json: string }>(
      "SELECT event_type, payload_json FROM telemetry_events ORDER BY id",
    ).map((row) => JSON.parse(row.payload_json) as Record<string, unknown>);
    const actions = events
      .filter((event) => event["kind"] === "major_action_clicked")
      .map((event) => event["action"]);
    expect(actions).toEqual(
      expect.arrayContaining(["case_generate", "case_save_draft", "case_archive_toggle", "case_delete"]),
    );
    const operations = events
      .filter((event) => event["kind"] === "performance_metric")
      .map((event) => event["operation"]);
    expect(operations).toEqual(
      expect.arrayContaining([
        "case_generate",
        "case_save_existing",
        "case_generate_backfill_confirm",
        "case_archive_toggle",
        "case_delete",
      ]),
    );
    const generated = events.filter((event) => event["kind"] === "document_generated");
    expect(generated.map((event) => [event["template_type"], event["success"]])).toEqual([
      ["noa", true],
      ["withdrawal", true],
      ["nsc", true],
      ["wdletter", true],
      ["petition", true],
    ]);
    expect(events.some((event) => event["kind"] === "template_selector_opened")).toBe(true);
  });
});
