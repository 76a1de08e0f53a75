// A paralegal's day with a case's clock, in the release build's real window:
// the filing and service dates entered in the case workspace show the
// response's last day and the earliest day for a decree with their rules; the
// case's dates go into a calendar file that an independent parser reads; and
// home lists tomorrow's deadline among the firm's upcoming dates. Screenshots
// go to test-artifacts/real-window/deadlines/.
import { execFileSync } from "node:child_process";
import { readdir } from "node:fs/promises";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { NO_KEY_DATES } from "../../app/data/caseDates";
import { computeCaseDeadlines } from "../../app/data/caseDeadlines";
import { addDays, formatCalendarDate, todayCalendarDate } from "../../app/data/courtCalendar";
import { shownScreen } from "./support/desktopScreens";
import { RealWindow, expectStyled } from "./support/realWindow";

const REPO_ROOT = path.resolve(import.meta.dirname, "../..");
const READ_ICS = path.join(REPO_ROOT, "tests", "support", "read-ics.py");
const CASE_TITLE = "Maria Delgado v. Ruben Delgado";

let desktop: RealWindow;

// Served 20 days before tomorrow in Arizona: the response's last day is
// tomorrow, or the next court day after it.
const today = todayCalendarDate();
const keyDates = {
  ...NO_KEY_DATES,
  petitionFiled: addDays(today, -40),
  respondentServed: addDays(today, -19),
  servicePlace: "arizona" as const,
};
const expected = Object.fromEntries(
  computeCaseDeadlines(keyDates, []).map((deadline) => [deadline.id, deadline]),
);

beforeAll(async () => {
  desktop = await RealWindow.start("deadlines");
  await desktop.signInAsSampleAttorney();
});

afterAll(async () => {
  await desktop?.end();
});

describe("a case's deadlines in the release window", () => {
  it("shows the response's last day and the decree's first day, with their rules, as the dates are entered", async () => {
    const { session } = desktop;
    await desktop.waitUntilShown('main[data-screen="home"][data-lists="loaded"]');
    await session.clickControl("Load sample cases");
    await desktop.waitUntilShown(`main[data-screen="home"] [aria-label="Open case ${CASE_TITLE}"]`);
    await session.clickControl(`Open case ${CASE_TITLE}`);
    await shownScreen(session, "caseWorkspace");
    await desktop.waitUntilShown("#case-dates-petitionFiled");
    await session.fill("#case-dates-petitionFiled", keyDates.petitionFiled);
    await session.fill("#case-dates-respondentServed", keyDates.respondentServed);
    await session.choose("#case-dates-servicePlace", "arizona");
    await desktop.waitUntilShown('[data-deadline="decree"]');
    const shown = await session.execute<Record<string, string>>(
      `return Object.fromEntries(Array.from(document.querySelectorAll("[data-deadline]"))
         .map((item) => [item.getAttribute("data-deadline"), item.textContent]));`,
    );
    expect(Object.keys(shown).sort()).toEqual(["decree", "default", "response", "service"]);
    for (const id of ["response", "decree"]) {
      const deadline = expected[id];
      expect(shown[id]).toContain(formatCalendarDate(deadline?.date ?? ""));
      expect(shown[id]).toContain(deadline?.rule ?? "?");
      expect(shown[id]).toContain(deadline?.counting ?? "?");
    }
    expect(shown["response"]).toContain("Ariz. R. Fam. Law P. 24.1");
    expect(shown["decree"]).toContain("A.R.S. § 25-329");
    expect(shown["decree"]).toContain("On or after");
    await desktop.showInMiddle("#case-dates-heading");
    expectStyled(await desktop.settledStyles());
    await desktop.screenshot("case-dates-entered");
    await session.clickControl("Save dates");
    await desktop.waitUntilShown(".sv-case-dates-status.status-success");
    await desktop.showInMiddle(".sv-case-dates-deadlines");
    expectStyled(await desktop.settledStyles());
    await desktop.screenshot("case-dates-with-deadlines");
    const stored = desktop.readDatabase<{ entry_id: string; entry_date: string }>(
      "SELECT entry_id, entry_date FROM case_calendar WHERE case_id = 'sv-sample-1' ORDER BY entry_id",
    );
    expect(Object.fromEntries(stored.map((row) => [row.entry_id, row.entry_date]))).toMatchObject({
      response: expected["response"]?.date,
      decree: expected["decree"]?.date,
    });
  });

  it("saves the case's dates as a calendar file that an independent parser reads", async () => {
    const { session } = desktop;
    await session.clickControl("Add to calendar (.ics)");
    const file = await session.waitFor("the calendar file in the download folder", async () => {
      const names = (await readdir(desktop.downloads)).filter((name) => name.endsWith(".ics"));
      return names.length === 1 ? names[0] : undefined;
    });
    const { events } = JSON.parse(
      execFileSync("/usr/bin/python3", [READ_ICS, path.join(desktop.downloads, file)], { encoding: "utf8" }),
    ) as { events: { uid: string; dtstart: string; allDay: boolean; summary: string }[] };
    const byUid = Object.fromEntries(events.map((event) => [event.uid, event]));
    expect(byUid["sv-sample-1.response@scrivane"]).toMatchObject({
      dtstart: expected["response"]?.date,
      allDay: true,
      summary: `Response due: ${CASE_TITLE}`,
    });
    expect(byUid["sv-sample-1.decree@scrivane"]?.dtstart).toBe(expected["decree"]?.date);
    // Service is met; nothing else is in the file.
    expect(Object.keys(byUid).sort()).toEqual([
      "sv-sample-1.decree@scrivane",
      "sv-sample-1.default@scrivane",
      "sv-sample-1.response@scrivane",
    ]);
    await desktop.waitUntilShown('.sv-case-dates [data-download-outcome="saved"]');
  });

  it("lists the response among home's upcoming deadlines, and on the case's card", async () => {
    const { session } = desktop;
    await session.navigate("scrivane://app/");
    await desktop.waitUntilShown('main[data-screen="home"][data-lists="loaded"]');
    const when = formatCalendarDate(expected["response"]?.date ?? "");
    await desktop.waitUntilShown(
      `.sv-upcoming [aria-label="Response due, ${when}, ${CASE_TITLE}: open case"]`,
    );
    const card = await session.execute<string>(
      `return document.querySelector('[aria-label="Open case ${CASE_TITLE}"] .sv-case-next')?.textContent ?? "";`,
    );
    expect(card).toBe(`Next: Response due, ${when}`);
    await desktop.showInMiddle(".sv-upcoming");
    expectStyled(await desktop.settledStyles());
    await desktop.screenshot("home-upcoming-deadlines");
  });

  it("shows the court closures in the settings, styled", async () => {
    const { session } = desktop;
    await session.navigate("scrivane://app/settings");
    await shownScreen(session, "settings");
    await desktop.waitUntilShown(".sv-closures-empty, .sv-closures-list");
    await desktop.showInMiddle(".sv-closures-empty, .sv-closures-list");
    expectStyled(await desktop.settledStyles());
    await desktop.screenshot("settings-court-closures");
  });
});
