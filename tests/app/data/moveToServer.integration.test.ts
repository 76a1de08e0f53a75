// "Move this computer's data to the server…" against the real core and the
// test server: the owner role prepares the empty server database and a
// populated file goes into it whole, the desk then starts on the server
// signing in as the desks' role, which may add audit entries but never
// change or remove one, the file stays as it was, and a wrong owner password
// or a server that already holds a firm is refused. Moving, and switching
// this desk to the server or back to its file, wait for the person's yes in
// the desktop's own question (here $SCRIVANE_IPC_CONFIRM); without it
// nothing changes, on the server or in the configuration folder.
import { createHash } from "node:crypto";
import { existsSync } from "node:fs";
import { mkdtemp, readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { EMPTY_AUDIT_FILTERS, auditLogQuery, matchesAuditFilters } from "../../../app/ui/audit/auditRules";
import { IpcClient } from "../../support/ipcClient";
import { freshDataLayer } from "../support/freshModules";
import {
  installBridgeTo,
  installNativeBridge,
  type NativeBridgeSession,
  TEST_ENGINE,
  onTestServer,
  onTestServerAsOwner,
  testServerAddress,
  testServerOwner,
} from "../support/nativeBridge";
import { addRosterProfile, ANA, BEN } from "./caseStoreHarness";

const SERVER_URL = process.env.SCRIVANE_TEST_POSTGRES_URL ?? "";
const MOVE_DATABASE = "scrivane_move";

/** The move's target as the desk's card sends it: the desks' address, and the owner's sign-in for the step. */
const moveTarget = () => testServerAddress(MOVE_DATABASE);
const moveArgs = () => ({ ...moveTarget(), ...testServerOwner() });

/** Empties the move's target database (its one schema made anew by the owner, who owns the database). */
const emptyMoveTarget = () =>
  onTestServerAsOwner("DROP SCHEMA IF EXISTS public CASCADE; CREATE SCHEMA public", MOVE_DATABASE);

/** The tables of the target's schema, as its owner counts them. */
const targetTables = async () =>
  (
    await onTestServerAsOwner("SELECT count(*) FROM pg_tables WHERE schemaname = 'public'", MOVE_DATABASE)
  ).trim();

/** The person's yes to every question the core asks. */
const CONFIRMING = { SCRIVANE_IPC_CONFIRM: "yes" } as const;

/** The configuration folder's files that say which database this desk uses: their text, or null when absent. */
const choiceFiles = async (configDir: string) => {
  const files: Record<string, string | null> = {};
  for (const name of ["firm-database.json", "pgpass"]) {
    const file = path.join(configDir, name);
    files[name] = existsSync(file) ? await readFile(file, "utf8") : null;
  }
  return files;
};

const sha256 = async (file: string) =>
  createHash("sha256")
    .update(await readFile(file))
    .digest("hex");

// The move starts from this computer's file; the server-engine layer has no file to move.
describe.runIf(TEST_ENGINE === "sqlite" && SERVER_URL !== "")(
  "moving this computer's data to the server",
  () => {
    let session: NativeBridgeSession | undefined;
    const clients: IpcClient[] = [];
    /** Configuration folders of cores started without the bridge, removed once those are closed. */
    const folders: string[] = [];
    afterEach(async () => {
      for (const client of clients.splice(0)) expect(await client.close(), client.stderr).toBe(0);
      if (session !== undefined) expect(await session.dispose()).toBe(0);
      session = undefined;
      for (const folder of folders.splice(0)) await rm(folder, { recursive: true, force: true });
    });

    async function populatedDesk() {
      session = await installNativeBridge({ env: CONFIRMING });
      const layer = await freshDataLayer();
      const cases = await import("../../../app/data/cases");
      const db = await layer.requireDatabase();
      await addRosterProfile(db, ANA);
      await addRosterProfile(db, BEN);
      await cases.insertSampleCases();
      const caseId = await cases.createCaseWithWorkspace({ petitioner: "Lena Marsh", county: "Pima" }, null);
      await layer.DataStore.addGeneratedDocument({
        caseId,
        generatedById: ANA.id,
        leadAttorneyId: ANA.id,
        templateType: "noa",
        fileName: "NOA_MARSH.docx",
      });
      return { ...layer, cases, db, caseId, client: session.client, configDir: session.configDir };
    }

    it("copies every table as the owner, then the desk starts on the server as the desks' role and the file is left as it was", async () => {
      await emptyMoveTarget();
      const desk = await populatedDesk();
      const file = path.join(desk.configDir, "scrivane.db");
      const counts: Record<string, number> = {};
      for (const table of ["roster", "cases", "drafts", "documents", "audit_log", "case_petition_data"]) {
        const [row] = await desk.db.select<{ n: number }>(`SELECT count(*) AS n FROM ${table}`);
        counts[table] = row?.n ?? -1;
      }
      expect(counts.audit_log).toBeGreaterThanOrEqual(2);
      expect(counts.cases).toBe(4);
      const fileBefore = await sha256(file);
      const cases = await desk.DataStore.listCaseSummaries();
      const audit = await desk.DataStore.listAuditLog();

      expect(await desk.client.invoke("firm_database:test", moveTarget())).toEqual({ reached: true });
      // A wrong owner password moves nothing and saves nothing.
      await expect(
        desk.client.invoke("firm_database:move", { ...moveArgs(), ownerPassword: "not-the-owner-password" }),
      ).rejects.toMatch(/password authentication failed for user "scrivane_owner"/);
      expect(await targetTables()).toBe("0");
      expect(await desk.client.invoke("firm_database:get", {})).toEqual({ saved: null, overridden: false });

      const moved = (await desk.client.invoke("firm_database:move", moveArgs())) as {
        name: string;
        rows: number;
        digest: string;
      }[];
      for (const [table, rows] of Object.entries(counts)) {
        expect(moved.find((entry) => entry.name === table)).toEqual({
          name: table,
          rows,
          digest: expect.stringMatching(/^[0-9a-f]{64}$/),
        });
      }
      expect(await desk.client.invoke("firm_database:get", {})).toEqual({
        saved: { ...moveTarget(), password: undefined },
        overridden: false,
      });
      expect(await sha256(file)).toBe(fileBefore);
      // The owner owns every table; the desks' role owns none.
      expect(
        await onTestServerAsOwner(
          "SELECT DISTINCT tableowner FROM pg_tables WHERE schemaname = 'public'",
          MOVE_DATABASE,
        ),
      ).toBe(`${testServerOwner().ownerUser}\n`);

      expect(Number(await targetTables())).toBeGreaterThan(0);
      // Moving again, into what now holds the firm, is refused and changes nothing.
      await expect(desk.client.invoke("firm_database:move", moveArgs())).rejects.toMatch(
        /^The server's database already holds a firm's data\./,
      );

      // The next start of this desk: the saved choice and the password file, no URL given.
      // (Its folder stays until the test ends.)
      expect(await desk.client.close()).toBe(0);
      const next = new IpcClient({ configDir: desk.configDir, env: CONFIRMING });
      clients.push(next);
      const removeBridge = installBridgeTo(next);
      try {
        const after = await freshDataLayer();
        expect((await after.DataStore.describeDatabase())?.engine).toBe("postgresql");
        expect(await after.DataStore.listCaseSummaries()).toEqual(cases);
        expect(await after.DataStore.listAuditLog()).toEqual(audit);
        // The server's triggers built its case search from the rows as they arrived.
        const snapshot = await after.DataStore.openAuditLog();
        let searchedEntries = 0;
        for (const { title } of cases) {
          const filters = { ...EMPTY_AUDIT_FILTERS, caseSearch: title };
          const found = await after.DataStore.findAuditEntries(
            auditLogQuery(snapshot.upToId, undefined, snapshot.personNames, filters),
          );
          const expected = audit.filter((entry) => matchesAuditFilters(entry, filters));
          expect(found.count, title).toBe(expected.length);
          searchedEntries += expected.length;
        }
        expect(searchedEntries).toBeGreaterThan(0);
        // The server's ids carry on after the copied ones.
        const db = await after.requireDatabase();
        await db.execute(
          "INSERT INTO audit_log (timestamp, person_name, action, details_json) VALUES ($1, 'System', 'draft_deleted', '{}')",
          [new Date().toISOString()],
        );
        const [newest] = await after.DataStore.listAuditLog({ limit: 1 });
        expect(newest?.id).toBe(Math.max(...audit.map((entry) => entry.id)) + 1);
      } finally {
        removeBridge();
      }

      // Signed in as the desks' role, past the core: the audit log takes entries, never changes.
      const entries = (await onTestServer("SELECT count(*) FROM audit_log", MOVE_DATABASE)).trim();
      expect(Number(entries)).toBe(audit.length + 1);
      const refused: [statement: string, answer: RegExp][] = [
        ["UPDATE audit_log SET person_name = 'Someone else'", /permission denied for table audit_log/],
        ["DELETE FROM audit_log", /permission denied for table audit_log/],
        ["TRUNCATE audit_log", /permission denied for table audit_log/],
        ["ALTER TABLE audit_log DISABLE TRIGGER ALL", /must be owner of table audit_log/],
        ["DROP TABLE cases", /must be owner of table cases/],
      ];
      for (const [statement, answer] of refused)
        await expect(onTestServer(statement, MOVE_DATABASE), statement).rejects.toThrow(answer);
      expect((await onTestServer("SELECT count(*) FROM audit_log", MOVE_DATABASE)).trim()).toBe(entries);
      expect((await onTestServer("SELECT count(*) FROM cases", MOVE_DATABASE)).trim()).toBe(
        String(counts.cases),
      );
    });

    it.each([
      {
        what: "a move",
        op: "firm_database:move",
        args: moveArgs,
        before: { prepared: false, saved: false },
      },
      {
        what: "choosing the server",
        op: "firm_database:use",
        args: moveTarget,
        before: { prepared: true, saved: false },
      },
      {
        what: "going back to this computer's file",
        op: "firm_database:use_file",
        args: () => ({}),
        before: { prepared: true, saved: true },
      },
    ])(
      'without the person\'s yes, $what answers "Not confirmed." and changes nothing',
      async ({ op, args, before }) => {
        await emptyMoveTarget();
        const root = await mkdtemp(path.join(tmpdir(), "scrivane-unconfirmed-"));
        folders.push(root);
        const configDir = path.join(root, "config");
        if (before.prepared) {
          // Said yes to: the server made ready for the desks' role and, for going back, this desk set to it.
          const earlier = new IpcClient({ configDir, env: CONFIRMING });
          try {
            await earlier.invoke("firm_database:prepare", moveArgs());
            if (before.saved) await earlier.invoke("firm_database:use", moveTarget());
          } finally {
            expect(await earlier.close(), earlier.stderr).toBe(0);
          }
        }
        const tables = await targetTables();
        const files = await choiceFiles(configDir);
        expect(files).toEqual(
          before.saved
            ? { "firm-database.json": expect.any(String), pgpass: expect.any(String) }
            : { "firm-database.json": null, pgpass: null },
        );

        // No $SCRIVANE_IPC_CONFIRM: the person said no.
        const desk = new IpcClient({ configDir });
        clients.push(desk);
        await expect(desk.invoke(op, args())).rejects.toBe("Not confirmed.");

        expect(await desk.invoke("firm_database:get", {})).toEqual({
          saved: before.saved ? { ...moveTarget(), password: undefined } : null,
          overridden: false,
        });
        expect(await choiceFiles(configDir)).toEqual(files);
        expect(await targetTables()).toBe(before.prepared ? tables : "0");
      },
    );
  },
);
