// The audit log store against the real native core (scrivane-ipc and SQLite).
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { formatDisplayDateTime } from "../../../app/data/time";
import { freshDataLayer } from "../support/freshModules";
import { insertRows, installNativeBridge, type NativeBridgeSession } from "../support/nativeBridge";

async function start() {
  const data = await freshDataLayer();
  const audit = await import("../../../app/data/audit");
  const db = await data.requireDatabase();
  return { ...data, ...audit, db };
}

type Started = Awaited<ReturnType<typeof start>>;

async function addCase({ db }: Started, id: string, petitioner: string | null, respondent: string | null) {
  await db.execute(
    "INSERT INTO cases (id, petitioner_name, respondent_name, created_at, updated_at) VALUES ($1, $2, $3, $4, $4)",
    [id, petitioner, respondent, "2025-03-01T10:00:00.000Z"],
  );
}

describe("the audit log with the native core", () => {
  let session: NativeBridgeSession | undefined;
  beforeEach(async () => {
    session = await installNativeBridge();
  });
  afterEach(async () => {
    const stderr = session?.client.stderr;
    expect(await session?.dispose(), `scrivane-ipc exit code; stderr: ${stderr}`).toBe(0);
    session = undefined;
  });
  const native = (): NativeBridgeSession => {
    if (session === undefined) throw new Error("no native bridge session");
    return session;
  };

  it("writes one entry per call, stamped now, with its details as JSON", async () => {
    const started = await start();
    const { DataStore, writeAuditEntry, db } = started;
    await DataStore.seedRosterIfEmpty();
    const [editor] = await DataStore.listActiveRoster();
    await addCase(started, "case-1", "Ana Ruiz", "Luis Ruiz");

    const before = new Date().toISOString();
    await writeAuditEntry(db, {
      personId: editor?.id ?? null,
      personName: editor?.name ?? "",
      action: "workspace_save",
      caseId: "case-1",
      details: { templateId: "noa" },
    });
    const after = new Date().toISOString();

    const rows = await db.select<Record<string, unknown>>("SELECT * FROM audit_log");
    expect(rows).toEqual([
      {
        id: 1,
        timestamp: expect.stringMatching(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/),
        person_id: editor?.id,
        person_name: editor?.name,
        action: "workspace_save",
        document_id: null,
        case_id: "case-1",
        details_json: '{"templateId":"noa"}',
      },
    ]);
    const stamp = String(rows[0]?.["timestamp"]);
    expect(stamp >= before && stamp <= after).toBe(true);

    expect(await DataStore.listAuditLog()).toEqual([
      {
        id: 1,
        timestampIso: stamp,
        timestamp: formatDisplayDateTime(stamp),
        personName: editor?.name,
        action: "workspace_save",
        caseId: "case-1",
        caseTitle: "Ana Ruiz v. Luis Ruiz",
        detailsJson: '{"templateId":"noa"}',
      },
    ]);
  });

  it("keeps entries of a deleted case with no case, and lists every action under its id", async () => {
    const started = await start();
    const { DataStore, writeAuditEntry, auditActionLabel, db } = started;
    await addCase(started, "case-gone", "Ana Ruiz", "Luis Ruiz");
    await addCase(started, "case-unnamed", null, "  ");
    const entry = { personId: null, personName: "System", details: {} } as const;
    await writeAuditEntry(
      db,
      { ...entry, action: "case_created", caseId: "case-gone" },
      "2025-03-01T10:00:00.000Z",
    );
    await writeAuditEntry(
      db,
      { ...entry, action: "case_created", caseId: "case-unnamed" },
      "2025-03-02T10:00:00.000Z",
    );
    await writeAuditEntry(
      db,
      {
        ...entry,
        action: "firm_logo_uploaded",
        caseId: null,
        details: { file_name: "logo.png", mime_type: "image/png" },
      },
      "2025-03-03T10:00:00.000Z",
    );
    await db.execute("DELETE FROM cases WHERE id = $1", ["case-gone"]);
    // Rows written before details were kept, or by an older build.
    await db.execute(
      "INSERT INTO audit_log (timestamp, person_name, action, details_json) VALUES ($1, $2, $3, NULL), ($4, $5, $6, $7)",
      [
        "2025-03-04T10:00:00.000Z",
        "Theo Marsh",
        "roster_purged",
        "2025-03-05T10:00:00.000Z",
        "Theo Marsh",
        "draft_deleted",
        "{broken",
      ],
    );

    const listed = await DataStore.listAuditLog();
    expect(
      listed.map(({ id, action, caseId, caseTitle, detailsJson }) => ({
        id,
        action,
        caseId,
        caseTitle,
        detailsJson,
      })),
    ).toEqual([
      { id: 5, action: "draft_deleted", caseId: null, caseTitle: "—", detailsJson: "{broken" },
      { id: 4, action: "roster_purged", caseId: null, caseTitle: "—", detailsJson: "{}" },
      {
        id: 3,
        action: "firm_logo_uploaded",
        caseId: null,
        caseTitle: "—",
        detailsJson: '{"file_name":"logo.png","mime_type":"image/png"}',
      },
      { id: 2, action: "case_created", caseId: "case-unnamed", caseTitle: "Case", detailsJson: "{}" },
      { id: 1, action: "case_created", caseId: null, caseTitle: "—", detailsJson: "{}" },
    ]);
    expect(listed.map((record) => auditActionLabel(record.action))).toEqual([
      "Draft deleted",
      "roster_purged",
      "firm_logo_uploaded",
      "Case created",
      "Case created",
    ]);
  });

  it("lists newest first by the stored time, then the later entry of the same instant first", async () => {
    const { DataStore, writeAuditEntry, db } = await start();
    const entry = {
      personId: null,
      personName: "System",
      action: "draft_deleted",
      caseId: null,
      details: {},
    } as const;
    const stamps = ["2025-03-04T17:00:00.000Z", "2025-03-04T18:00:00.000Z", "2025-03-04T17:30:00.000Z"];
    for (const stamp of [...stamps, "2025-03-04T17:30:00.000Z"]) await writeAuditEntry(db, entry, stamp);
    expect((await DataStore.listAuditLog()).map((record) => [record.timestampIso, record.id])).toEqual([
      ["2025-03-04T18:00:00.000Z", 2],
      ["2025-03-04T17:30:00.000Z", 4],
      ["2025-03-04T17:30:00.000Z", 3],
      ["2025-03-04T17:00:00.000Z", 1],
    ]);
  });

  it("holds the page size between 1 and 2000 and the offset at 0 or more", async () => {
    const { DataStore, db } = await start();
    // 2001 entries, one second apart: entry i is stamped i seconds into 2025.
    const firstSecond = Date.parse("2025-01-01T00:00:00.000Z");
    await insertRows(
      db,
      "audit_log",
      ["timestamp", "person_name", "action", "details_json"],
      Array.from({ length: 2001 }, (_, index) => [
        new Date(firstSecond + (index + 1) * 1000).toISOString(),
        "System",
        "draft_deleted",
        "{}",
      ]),
    );
    const lastSelect = () =>
      native()
        .client.requests.filter((request) => request.op === "sql:select")
        .at(-1)?.args["values"];

    const cases: [Parameters<typeof DataStore.listAuditLog>[0], number, number[], unknown[]][] = [
      [undefined, 500, [2001, 1502], [500, 0]],
      [{ limit: 5000 }, 2000, [2001, 2], [2000, 0]],
      [{ limit: Number.POSITIVE_INFINITY }, 2000, [2001, 2], [2000, 0]],
      [{ limit: 0 }, 1, [2001, 2001], [1, 0]],
      [{ limit: -3, offset: -5 }, 1, [2001, 2001], [1, 0]],
      [{ limit: 3, offset: 10 }, 3, [1991, 1989], [3, 10]],
      [{ limit: 2.9, offset: 1.5 }, 2, [2000, 1999], [2, 1]],
      [{ limit: Number.NaN, offset: Number.NaN }, 500, [2001, 1502], [500, 0]],
      [{ offset: Number.POSITIVE_INFINITY }, 0, [], [500, Number.MAX_SAFE_INTEGER]],
    ];
    for (const [options, count, [newest, oldest], bound] of cases) {
      const listed = await DataStore.listAuditLog(options);
      expect(listed.length, JSON.stringify(options)).toBe(count);
      expect(
        [listed.at(0)?.id, listed.at(-1)?.id].filter((id) => id !== undefined),
        JSON.stringify(options),
      ).toEqual(newest === undefined ? [] : [newest, oldest]);
      expect(lastSelect(), JSON.stringify(options)).toEqual(bound);
    }
  });
});

describe("the audit log outside the desktop app", () => {
  it("lists nothing", async () => {
    const { DataStore } = await freshDataLayer();
    expect(await DataStore.listAuditLog({ limit: 10 })).toEqual([]);
  });
});
