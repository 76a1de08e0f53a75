// The audit log in the shipped window: with entries in the log and filters
// set, the screen renders styled in an 800 × 600 window without sideways
// scrolling, and an export lands in the download folder.
import { readdir, readFile } from "node:fs/promises";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { shownScreen } from "./support/desktopScreens";
import { RealWindow, expectStyled } from "./support/realWindow";

let desktop: RealWindow;

async function insertEntry(
  timestamp: string,
  personName: string,
  action: string,
  details: object,
): Promise<void> {
  const error = await desktop.session.executeAsync<string | null>(
    `const done = arguments[arguments.length - 1];
     window.__SCRIVANE__.invoke("sql:execute", {
       db: "sqlite:scrivane.db",
       query: "INSERT INTO audit_log (timestamp, person_id, person_name, action, case_id, details_json) VALUES ($1, NULL, $2, $3, NULL, $4)",
       values: [arguments[0], arguments[1], arguments[2], arguments[3]],
     }).then(() => done(null), (error) => done(String(error)));`,
    [timestamp, personName, action, JSON.stringify(details)],
  );
  expect(error).toBeNull();
}

beforeAll(async () => {
  desktop = await RealWindow.start("audit");
  await desktop.signInAsSampleAttorney();
  for (let day = 1; day <= 6; day += 1) {
    await insertEntry(`2025-03-0${day}T10:00:00.000Z`, "Rosa Delgado-Whitfield", "document_generated", {
      templateVersion: 2,
      clauseUseCount: day,
      fileName: `NOA_Delgado ${day}.docx`,
    });
  }
  await insertEntry("2025-03-07T10:00:00.000Z", "Lee Park", "case_deleted", {
    caseId: "8e7d6c5b-4a39-4281-9f0e-d1c2b3a49586",
    caseTitle: "Maria Delgado v. Ruben Delgado",
  });
});

afterAll(async () => {
  await desktop?.end();
});

describe("the audit log in the release window", () => {
  it("renders styled with filters set, fits the window, and exports into the download folder", async () => {
    await desktop.session.navigate("scrivane://app/audit");
    await shownScreen(desktop.session, "audit");
    await desktop.waitUntilShown('main[data-screen="audit"][data-entries="ready"]');
    await desktop.session.choose("#sv-audit-event", "document_generated");
    await desktop.session.fill("#sv-audit-from", "2025-03-02");
    await desktop.session.fill("#sv-audit-case", "  ");
    expectStyled(await desktop.settledStyles());
    const shown = await desktop.session.execute<string>(
      'return document.querySelector(".sv-audit-counter").textContent;',
    );
    expect(shown).toMatch(/^Showing 5 of \d+ entries/);
    expect(
      await desktop.session.execute<number>(
        "return document.documentElement.scrollWidth - document.documentElement.clientWidth;",
      ),
    ).toBeLessThanOrEqual(0);
    await desktop.screenshot("audit-filtered");

    await desktop.session.clickControl("Export CSV");
    const files = await desktop.session.waitFor("the exported file", async () => {
      const names = await readdir(desktop.downloads);
      return names.includes("audit-log.csv") ? names : undefined;
    });
    expect(files).toContain("audit-log.csv");
    const lines = (await readFile(path.join(desktop.downloads, "audit-log.csv"), "utf8")).split("\n");
    expect(lines).toHaveLength(6);
    expect(lines[1]).toMatch(
      /^"2025-03-06T10:00:00.000Z","Rosa Delgado-Whitfield","Document generated","—","","2","6",/,
    );
  });
});
