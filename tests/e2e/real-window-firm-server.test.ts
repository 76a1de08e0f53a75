// The release window with the firm's database on the PostgreSQL test server:
// a desk pointed at the server signs in and works the daily flow's smoke path
// (samples, a case opened, a draft saved) with every row on the server; and a
// desk on its own file moves its data to an empty server from the "Firm
// database" card, with the owner role's name and password typed for the step,
// then starts on the server; the move waits on the person's answer in a
// native confirmation, which the test first declines. Screenshots go to
// test-artifacts/real-window/firm-server/ and firm-server-move/.
import { readdirSync } from "node:fs";
import { afterEach, describe, expect, it } from "vitest";
import {
  freshServerDatabase,
  onTestServer,
  onTestServerAsOwner,
  testServerAddress,
  testServerOwner,
} from "../app/support/nativeBridge";
import { shownScreen } from "./support/desktopScreens";
import { pressIn, screenshotScreen, windowShown } from "./support/nativeWindows";
import { RealWindow, expectStyled } from "./support/realWindow";

const SERVER_URL = process.env.SCRIVANE_TEST_POSTGRES_URL ?? "";
const MOVE_DATABASE = "scrivane_move";
const SAMPLE_CASE = '[aria-label="Open case Maria Delgado v. Ruben Delgado"]';
const field = (key: string) => `#case-ws-field-${key}`;

let desktop: RealWindow | undefined;
afterEach(async () => {
  await desktop?.end();
  desktop = undefined;
});

async function loadSamplesOnHome(window: RealWindow): Promise<void> {
  await window.waitUntilShown('main[data-screen="home"][data-lists="loaded"]');
  await window.session.clickControl("Load sample cases");
  await window.waitUntilShown(`main[data-screen="home"] ${SAMPLE_CASE}`);
}

describe.runIf(SERVER_URL !== "")("a desk on the firm's server, in the release window", () => {
  it("signs in against the server and keeps every row there: samples, an opened case, a saved draft", async () => {
    const server = await freshServerDatabase();
    try {
      desktop = await RealWindow.start("firm-server", { env: { SCRIVANE_DATABASE_URL: server.url } });
      await desktop.signInAsSampleAttorney();
      await loadSamplesOnHome(desktop);
      expectStyled(await desktop.settledStyles());
      await desktop.screenshot("home-on-the-server");

      const { session } = desktop;
      await session.click(SAMPLE_CASE);
      await shownScreen(session, "caseWorkspace");
      await desktop.waitUntilShown(field("caseNumber"));
      await session.type(field("caseNumber"), "-B");
      await session.clickControl("Save Draft");
      await session.waitFor('"Saved."', async () =>
        (await session.text(".sv-generate-status")) === "Saved." ? true : undefined,
      );
      expectStyled(await desktop.settledStyles());
      await desktop.screenshot("case-saved-on-the-server");

      const table = (name: string) => `${server.schema}.${name}`;
      expect((await onTestServer(`SELECT count(*) FROM ${table("cases")}`)).trim()).toBe("3");
      expect(
        (await onTestServer(`SELECT case_no FROM ${table("cases")} WHERE id = 'sv-sample-1'`)).trim(),
      ).toBe("FC2024-01234-B");
      expect(
        (
          await onTestServer(`SELECT count(*) FROM ${table("audit_log")} WHERE action = 'workspace_save'`)
        ).trim(),
      ).toBe("1");
      // No file of its own beside the server.
      expect(readdirSync(desktop.config)).not.toContain("scrivane.db");

      await session.navigate("scrivane://app/settings");
      await shownScreen(session, "settings");
      await desktop.waitUntilShown(".sv-settings-card #sv-firm-db-host");
      const line = await session.waitFor("the database this desk uses", async () => {
        const text = await session.execute<string>(
          "return Array.from(document.querySelectorAll('.sv-settings-line')).map((p) => p.textContent).find((t) => t.startsWith('This desk uses')) ?? '';",
        );
        return text === "" ? undefined : text;
      });
      expect(line).toMatch(/^This desk uses the firm's server: the database "scrivane" on /);
      await session.execute(
        "document.querySelector('#sv-firm-db-host').scrollIntoView({ block: 'center' });",
      );
      expectStyled(await desktop.settledStyles());
      await desktop.screenshot("firm-database-card-on-the-server");
    } finally {
      await desktop?.end();
      desktop = undefined;
      await server.drop();
    }
  });

  it("moves a desk's file to the empty server from the Firm database card, then starts on the server", async () => {
    await onTestServerAsOwner("DROP SCHEMA IF EXISTS public CASCADE; CREATE SCHEMA public", MOVE_DATABASE);
    desktop = await RealWindow.start("firm-server-move");
    await desktop.signInAsSampleAttorney();
    await loadSamplesOnHome(desktop);

    const { session } = desktop;
    await session.navigate("scrivane://app/settings");
    await shownScreen(session, "settings");
    await desktop.waitUntilShown("#sv-firm-db-host");
    // As a person would: once the card says which database this desk uses.
    await session.waitFor("the card's first reading", async () =>
      (await session.execute<boolean>(
        "return Array.from(document.querySelectorAll('.sv-settings-line')).some((p) => p.textContent === 'This desk uses this computer\\'s file.');",
      ))
        ? true
        : undefined,
    );
    const target = testServerAddress(MOVE_DATABASE);
    await session.fill("#sv-firm-db-host", target.host);
    await session.fill("#sv-firm-db-port", String(target.port));
    await session.fill("#sv-firm-db-database", target.database);
    await session.fill("#sv-firm-db-user", target.user);
    await session.fill("#sv-firm-db-password", target.password);
    await session.choose("#sv-firm-db-tls", target.tls);
    const owner = testServerOwner();
    await session.fill("#sv-firm-db-owner-user", owner.ownerUser);
    await session.fill("#sv-firm-db-owner-password", owner.ownerPassword);
    // The owner's fields in view, with the card's actions under them.
    await session.execute(
      "document.querySelector('#sv-firm-db-owner-password').scrollIntoView({ block: 'center' });",
    );
    // Nothing of the card spills out of it or cuts its own text short at the window's size.
    const spilled = await session.execute<string[]>(
      `const card = document.querySelector('#sv-firm-db-host').closest('.sv-settings-card');
       const box = card.getBoundingClientRect();
       return Array.from(card.querySelectorAll('label, input, select, button, .form-field-hint, .sv-settings-note'))
         .filter((element) => {
           const inner = element.getBoundingClientRect();
           return inner.left < box.left - 0.5 || inner.right > box.right + 0.5 ||
             (element.tagName !== 'INPUT' && element.scrollWidth > element.clientWidth + 1);
         })
         .map((element) => element.id || element.textContent);`,
    );
    expect(spilled).toEqual([]);
    expectStyled(await desktop.settledStyles());
    await desktop.screenshot("firm-database-card-owner-fields");
    const outcome = () =>
      session.waitFor("the move's outcome", async () => {
        const text = await session.text('[aria-label="Firm database status"]');
        return text !== "" ? text : undefined;
      });
    // The question is the toolkit's, over the window: the page can neither draw nor answer it.
    await session.clickControl("Move this computer's data to the server…");
    const question = await windowShown("^Confirm — Scrivane$", "the native confirmation");
    await screenshotScreen(desktop.artifacts, "move-confirmation-native");
    pressIn(question, "Escape");
    expect(await outcome()).toBe("Not confirmed.");
    expect(
      (
        await onTestServerAsOwner("SELECT count(*) FROM pg_tables WHERE schemaname = 'public'", MOVE_DATABASE)
      ).trim(),
    ).toBe("0");

    // Asked again, with the owner's password typed again: this time the person says yes.
    await session.fill("#sv-firm-db-owner-password", owner.ownerPassword);
    await session.clickControl("Move this computer's data to the server…");
    pressIn(await windowShown("^Confirm — Scrivane$", "the native confirmation, again"), "alt+s");
    const status = await session.waitFor("the move's outcome", async () => {
      const text = await session.text('[aria-label="Firm database status"]');
      return text !== "" && text !== "Not confirmed." ? text : undefined;
    });
    expect(status).toMatch(
      /^Moved [\d,]+ rows in \d+ tables; every table's row count and digest match on both sides\./,
    );
    // The outcome line in view, under the owner's fields it emptied.
    await session.execute(
      "document.querySelector('[aria-label=\"Firm database status\"]').scrollIntoView({ block: 'center' });",
    );
    expectStyled(await desktop.settledStyles());
    await desktop.screenshot("moved-to-the-server");
    // The owner's password did its one step and left the page.
    expect(
      await session.execute<string>("return document.querySelector('#sv-firm-db-owner-password').value;"),
    ).toBe("");
    expect((await onTestServer("SELECT count(*) FROM cases", MOVE_DATABASE)).trim()).toBe("3");
    expect((await onTestServer("SELECT count(*) FROM roster", MOVE_DATABASE)).trim()).toBe("2");

    // The next start (still signed in, as after any restart): the saved choice, the same sample cases.
    await desktop.restart();
    const next = desktop.session;
    await shownScreen(next, "home");
    await desktop.waitUntilShown(`main[data-screen="home"] ${SAMPLE_CASE}`);
    expectStyled(await desktop.settledStyles());
    await desktop.screenshot("home-after-the-move");
    await next.navigate("scrivane://app/settings");
    await desktop.waitUntilShown("#sv-firm-db-host");
    await next.waitFor("the server named as this desk's database", async () =>
      (await next.execute<boolean>(
        "return Array.from(document.querySelectorAll('.sv-settings-line')).some((p) => p.textContent.startsWith('This desk uses the firm\\'s server: the database \"scrivane_move\"'));",
      ))
        ? true
        : undefined,
    );
  });
});
