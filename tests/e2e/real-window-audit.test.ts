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
    // One field after another, each once the screen has answered the last, as a
    // person moves between fields (values set by script, not typed keys).
    const answered = () => desktop.waitUntilGone('main[data-screen="audit"][aria-busy="true"]');
    await desktop.session.choose("#sv-audit-event", "document_generated");
    await answered();
    await desktop.session.fill("#sv-audit-from", "2025-03-02");
    await answered();
    await desktop.session.fill("#sv-audit-case", "  ");
    // The filters are searched in the store: the counter follows once the answer is in.
    let counter = "";
    await desktop.session
      .waitFor("the filtered counter", async () => {
        counter = await desktop.session.execute<string>(
          'return document.querySelector(".sv-audit-counter").textContent + " | " + [...document.querySelectorAll("#sv-audit-event, #sv-audit-from, #sv-audit-case")].map((field) => JSON.stringify(field.value)).join(" ");',
        );
        return /^Showing 5 of \d+ entries/.test(counter) ? counter : undefined;
      })
      .catch((error: unknown) => {
        throw new Error(`${String(error)}; the screen read "${counter}"`);
      });
    await desktop.waitUntilShown(".sv-audit-card:not(.sv-audit-card--pending)");
    expectStyled(await desktop.settledStyles());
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

  it("scrolls to the oldest of thousands of entries, drawing only the cards in view", async () => {
    const error = await desktop.session.executeAsync<string | null>(
      `const done = arguments[arguments.length - 1];
       const rows = Array.from({ length: 2500 }, (_, index) => index);
       window.__SCRIVANE__.invoke("sql:execute", {
         db: "sqlite:scrivane.db",
         query: "INSERT INTO audit_log (timestamp, person_name, action, details_json) VALUES " +
           rows.map((index) => "($" + (index * 2 + 1) + ", 'Archive Clerk', 'workspace_save', $" + (index * 2 + 2) + ")").join(", "),
         values: rows.flatMap((index) => [
           new Date(Date.UTC(2023, 0, 1) + index * 3600000).toISOString(),
           JSON.stringify({ templateVersion: String(index) }),
         ]),
       }).then(() => done(null), (error) => done(String(error)));`,
      [],
    );
    expect(error).toBeNull();
    await desktop.session.navigate("scrivane://app/audit");
    await shownScreen(desktop.session, "audit");
    await desktop.waitUntilShown('main[data-screen="audit"][data-entries="ready"]');
    await desktop.session.choose("#sv-audit-person", "Archive Clerk");
    await desktop.session.waitFor("the clerk's entries", async () => {
      const shown = await desktop.session.execute<string>(
        'return document.querySelector(".sv-audit-counter").textContent;',
      );
      return /^Showing 2500 of /.test(shown) ? shown : undefined;
    });
    await desktop.session.execute<null>(
      'const view = document.querySelector(".sv-audit-viewport"); view.scrollTop = view.scrollHeight; return null;',
    );
    await desktop.session.waitFor("the oldest entry's card", async () =>
      (await desktop.session.execute<boolean>(
        `return [...document.querySelectorAll(".sv-audit-card-line")].some((line) => / \\| Template v0$/.test(line.textContent));`,
      ))
        ? true
        : undefined,
    );
    expect(
      await desktop.session.execute<number>('return document.querySelectorAll(".sv-audit-item").length;'),
    ).toBeLessThan(40);
    expectStyled(await desktop.settledStyles());
    await desktop.session.execute<null>(
      "document.querySelector('.sv-audit-viewport').scrollIntoView({ block: 'end', behavior: 'instant' }); return null;",
    );
    await desktop.screenshot("audit-scrolled-to-oldest");
  });
});
