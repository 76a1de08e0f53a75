// Two desks, each its own core with its own configuration folder, on one
// firm database on the PostgreSQL server: what one writes the other reads,
// the second of two saves from the same version meets the conflict naming
// the first desk's profile, and the audit log holds both desks' entries.
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { IpcClient } from "../../support/ipcClient";
import { freshDataLayer } from "../support/freshModules";
import { freshServerDatabase, installBridgeTo, TEST_ENGINE } from "../support/nativeBridge";
import { NO_KEY_DATES } from "../../../app/data/caseDates";
import { addRosterProfile, ANA, BEN } from "./caseStoreHarness";

const FORM = { petitioner: "Lena Marsh", respondent: "Owen Marsh", county: "Pima" } as const;

describe.runIf(TEST_ENGINE === "postgresql")("two desks on one firm database", () => {
  const cleanups: (() => Promise<unknown>)[] = [];
  afterEach(async () => {
    for (const cleanup of cleanups.reverse()) await cleanup();
    cleanups.length = 0;
  });

  async function desk(name: string, url: string) {
    const folder = await mkdtemp(path.join(tmpdir(), `scrivane-${name}-`));
    const client = new IpcClient({
      configDir: path.join(folder, "config"),
      env: { SCRIVANE_DATABASE_URL: url },
    });
    cleanups.push(async () => {
      expect(await client.close(), client.stderr).toBe(0);
      await rm(folder, { recursive: true, force: true });
    });
    // Each desk is a page of its own: its own modules, its own connection.
    const removeBridge = installBridgeTo(client);
    const layer = await freshDataLayer();
    const cases = await import("../../../app/data/cases");
    removeBridge();
    // Runs `work` with this desk's core behind the page's bridge.
    return async <T>(work: (stores: typeof layer & { cases: typeof cases }) => Promise<T>): Promise<T> => {
      const remove = installBridgeTo(client);
      try {
        return await work({ ...layer, cases });
      } finally {
        remove();
      }
    };
  }

  it("shares cases, meets the other desk's save as a conflict and keeps one audit log", async () => {
    const server = await freshServerDatabase();
    cleanups.push(() => server.drop());
    // Both cores start on the schema the owner prepared; neither changes it.
    const front = await desk("front", server.url);
    const back = await desk("back", server.url);

    const caseId = await front(async ({ requireDatabase, cases }) => {
      const db = await requireDatabase();
      await addRosterProfile(db, ANA);
      await addRosterProfile(db, BEN);
      return cases.createCaseWithWorkspace(FORM, null);
    });

    // The other desk's home list shows the new case on its next read.
    const version = await back(async ({ DataStore, cases }) => {
      const listed = await DataStore.listCaseSummaries();
      expect(listed.map((summary) => summary.id)).toEqual([caseId]);
      return (await cases.getCaseWorkspace(caseId))?.caseUpdatedAt ?? "";
    });
    const sameVersion = await front(
      async ({ cases }) => (await cases.getCaseWorkspace(caseId))?.caseUpdatedAt ?? "",
    );
    expect(sameVersion).toBe(version);

    await back(({ cases }) =>
      cases.saveCaseWorkspace(caseId, { ...FORM, petitioner: "Lena Marsh-Ortiz" }, null, {
        expectedCaseUpdatedAt: version,
        actorId: BEN.id,
        actorName: BEN.name,
      }),
    );
    await front(async ({ cases }) => {
      await expect(
        cases.saveCaseWorkspace(caseId, { ...FORM, respondent: "Owen J. Marsh" }, null, {
          expectedCaseUpdatedAt: version,
          actorId: ANA.id,
          actorName: ANA.name,
        }),
      ).rejects.toMatchObject({ name: "CaseConflictError", updatedByName: BEN.name });
      const workspace = await cases.getCaseWorkspace(caseId);
      expect(workspace?.form.petitioner).toBe("Lena Marsh-Ortiz");
      expect(workspace?.form.respondent).toBe("Owen Marsh");
    });

    // Either desk reads the firm's one log, newest first.
    for (const atDesk of [front, back]) {
      const entries = await atDesk(({ DataStore }) => DataStore.listAuditLog());
      expect(entries.map((entry) => [entry.action, entry.personName])).toEqual([
        ["workspace_save", BEN.name],
        ["case_created", "System"],
      ]);
    }
  });

  it("keeps a case's dates from one desk's write over the other's, and counts both desks' closures into every calendar", async () => {
    const server = await freshServerDatabase();
    cleanups.push(() => server.drop());
    const front = await desk("front", server.url);
    const back = await desk("back", server.url);
    const caseId = await front(async ({ requireDatabase, cases }) => {
      const db = await requireDatabase();
      await addRosterProfile(db, ANA);
      await addRosterProfile(db, BEN);
      return cases.createCaseWithWorkspace(FORM, null);
    });
    const served = {
      keyDates: { ...NO_KEY_DATES, respondentServed: "2027-03-03", servicePlace: "arizona" as const },
      courtDates: [],
    };
    // Both desks read the case without dates; the back desk writes first.
    await back(({ DataStore }) =>
      DataStore.saveCaseDates(caseId, served, { ...BEN, expectedUpdatedAt: null }),
    );
    await front(async ({ DataStore }) => {
      await expect(
        DataStore.saveCaseDates(
          caseId,
          { keyDates: { ...NO_KEY_DATES, petitionFiled: "2027-02-01" }, courtDates: [] },
          { ...ANA, expectedUpdatedAt: null },
        ),
      ).rejects.toMatchObject({ name: "CaseDatesConflictError", updatedByName: BEN.name });
      // The front desk closes the court on the response's last day (Tue Mar 23).
      await DataStore.addCourtClosure({ date: "2027-03-23", reason: "Flood" }, ANA);
    });
    const response = await back(async ({ DataStore }) => {
      expect((await DataStore.getCaseDates(caseId)).keyDates).toEqual(served.keyDates);
      return (await DataStore.listCaseCalendar(caseId)).find((entry) => entry.entryId === "response")?.date;
    });
    expect(response).toBe("2027-03-24");
  });
});
