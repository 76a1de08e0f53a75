// The crash-report store against the real native core.
import { describe, expect, it } from "vitest";
import type { CrashRecord } from "../../../app/data/crashReports";
import { freshDataLayer } from "../support/freshModules";
import { insertRows } from "../support/nativeBridge";
import { useNativeCore } from "./caseStoreHarness";

function crashRecord(id: string, occurredAt: string, overrides: Partial<CrashRecord> = {}): CrashRecord {
  return {
    id,
    occurredAt,
    appVersion: "1.0.3",
    osInfo: "Linux x86_64 | Mozilla/5.0 (X11; Linux x86_64)",
    errorType: "js_unhandled_error",
    scrubbedMessage: "Lookup of <redacted> failed",
    scrubbedStackTrace: "Error: Lookup\n    at loadCase (x.js:<redacted-number>:<redacted-number>)",
    codePath: "loadCase",
    userActionAtCrash: null,
    fingerprint: "fp-1426170422",
    ...overrides,
  };
}

const unreviewed = {
  reviewedByFirm: false,
  sentToOstrelle: false,
  sentAt: null,
  resolvedByFirm: false,
  resolvedAt: null,
};

const ISO_MILLIS = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/;

async function loadCrashStore() {
  const layer = await freshDataLayer();
  const db = await layer.requireDatabase();
  return { ...layer, db, store: layer.DataStore };
}

describe("with the native core", () => {
  useNativeCore();

  it("stores every member of a record and reads it back unreviewed", async () => {
    const { store } = await loadCrashStore();
    const page = crashRecord("cr-1741104309123-4fzzzx", "2025-03-04T16:05:09.123Z");
    const native = crashRecord("cr-rust-1741104000000-4242", "2025-03-04T16:00:00.000Z", {
      osInfo: "linux x86_64",
      errorType: "rust_panic",
      scrubbedMessage: "index out of range",
      scrubbedStackTrace:
        "index out of range | panic at src/sql/bridge.cpp:<redacted-number>:<redacted-number>",
      codePath: "scrivane::sql::Bridge::execute -> (native)",
      userActionAtCrash: "Generate documents",
      fingerprint: "fp-2147483648",
    });
    await store.recordCrashReport(page);
    await store.recordCrashReport(native);
    expect(await store.listCrashReports()).toEqual([
      { ...page, ...unreviewed },
      { ...native, ...unreviewed },
    ]);
  });

  it("rejects a second report with the same id and keeps the first", async () => {
    const { store } = await loadCrashStore();
    const report = crashRecord("cr-1-a", "2025-03-04T16:05:09.123Z");
    await store.recordCrashReport(report);
    await expect(store.recordCrashReport({ ...report, scrubbedMessage: "Another failure" })).rejects.toMatch(
      /UNIQUE constraint failed: crash_reports\.id|duplicate key value violates unique constraint "crash_reports_pkey"/,
    );
    expect((await store.listCrashReports()).map((listed) => listed.scrubbedMessage)).toEqual([
      report.scrubbedMessage,
    ]);
  });

  it("presents flags as true only for 1 and keeps absent times and actions null", async () => {
    const { store, db } = await loadCrashStore();
    await db.execute(
      `INSERT INTO crash_reports (id, occurred_at, app_version, os_info, error_type, scrubbed_message,
         scrubbed_stack_trace, code_path, user_action_at_crash, fingerprint,
         reviewed_by_firm, sent_to_ostrelle, sent_at, resolved_by_firm, resolved_at)
       VALUES ('cr-odd', '2025-03-04T16:05:09.123Z', '1.0.3', '', 'js_unhandled_error', '', '', '', NULL, 'fp-1',
               2, 1, '2025-03-05T09:00:00.000Z', '1', NULL)`,
    );
    expect(await store.listCrashReports()).toEqual([
      expect.objectContaining({
        osInfo: "",
        scrubbedMessage: "",
        userActionAtCrash: null,
        reviewedByFirm: false,
        sentToOstrelle: true,
        sentAt: "2025-03-05T09:00:00.000Z",
        resolvedByFirm: true,
        resolvedAt: null,
      }),
    ]);
  });

  it("lists newest first by the instant, stored in one form whatever form it came in, then by id", async () => {
    const { store } = await loadCrashStore();
    const times = {
      // By text this would sort first; it is 16:00 UTC.
      offset: "2025-03-04T18:00:00+02:00",
      // By text this would sort last; it is the newest.
      spaced: "2025-03-04 17:00:00",
      early: "2025-03-04T16:05:09.123Z",
      late: "2025-03-04T16:05:09.500Z",
    };
    for (const [id, occurredAt] of Object.entries(times)) {
      await store.recordCrashReport(crashRecord(id, occurredAt));
    }
    await store.recordCrashReport(crashRecord("late-again", times.late));
    expect((await store.listCrashReports()).map((report) => report.id)).toEqual([
      "spaced",
      "late-again",
      "late",
      "early",
      "offset",
    ]);
  });

  it("clamps the list to 1..500 rows and reads 100 by default", async () => {
    const { store, db } = await loadCrashStore();
    const start = Date.parse("2025-01-01T00:00:00.000Z");
    await insertRows(
      db,
      "crash_reports",
      [
        "id",
        "occurred_at",
        "app_version",
        "os_info",
        "error_type",
        "scrubbed_message",
        "scrubbed_stack_trace",
        "code_path",
        "fingerprint",
      ],
      Array.from({ length: 510 }, (_, index) => {
        const i = index + 1;
        const occurredAt = new Date(start + i * 60_000).toISOString();
        return [
          `cr-${i}`,
          occurredAt,
          "1.0.3",
          "os",
          "js_unhandled_error",
          "Boom",
          "No stack",
          "No stack",
          "fp-1",
        ];
      }),
    );
    const counts = await Promise.all(
      [10_000, 500, 0, -3, 2.7, Number.NaN, Number.POSITIVE_INFINITY, undefined].map(
        async (limit) => (await store.listCrashReports({ limit })).length,
      ),
    );
    expect(counts).toEqual([500, 500, 1, 1, 2, 100, 100, 100]);
    const [newest] = await store.listCrashReports({ limit: 0 });
    expect(newest?.id).toBe("cr-510");
  });

  it("marks reports reviewed, resolved or sent, deletes them, and leaves unknown ids alone", async () => {
    const { store } = await loadCrashStore();
    for (const [index, id] of ["reviewed", "resolved", "sent", "deleted", "untouched"].entries()) {
      await store.recordCrashReport(crashRecord(id, `2025-03-0${index + 1}T09:00:00.000Z`));
    }
    const before = Date.now();
    await store.markCrashReportReviewed("reviewed");
    await store.markCrashReportResolved("resolved");
    await store.markCrashReportSent("sent");
    await store.deleteCrashReport("deleted");
    const listed = await store.listCrashReports();
    const state = Object.fromEntries(
      listed.map((report) => [
        report.id,
        [report.reviewedByFirm, report.resolvedByFirm, report.sentToOstrelle],
      ]),
    );
    expect(state).toEqual({
      untouched: [false, false, false],
      sent: [true, false, true],
      resolved: [true, true, false],
      reviewed: [true, false, false],
    });
    const byId = new Map(listed.map((report) => [report.id, report]));
    for (const [id, time] of [
      ["resolved", byId.get("resolved")?.resolvedAt],
      ["sent", byId.get("sent")?.sentAt],
    ] as const) {
      expect(time, id).toMatch(ISO_MILLIS);
      expect(Date.parse(time ?? ""), id).toBeGreaterThanOrEqual(before - 1);
    }
    expect([
      byId.get("resolved")?.sentAt,
      byId.get("sent")?.resolvedAt,
      byId.get("reviewed")?.resolvedAt,
    ]).toEqual([null, null, null]);

    await store.markCrashReportReviewed("nobody");
    await store.markCrashReportResolved("nobody");
    await store.markCrashReportSent("nobody");
    await store.deleteCrashReport("nobody");
    expect(await store.listCrashReports()).toEqual(listed);
  });

  it("sends nothing and says the upload is not configured", async () => {
    const { store } = await loadCrashStore();
    await store.recordCrashReport(crashRecord("cr-send", "2025-03-04T16:05:09.123Z"));
    const before = await store.listCrashReports();
    expect(await store.submitCrashReportToOstrelle("cr-send")).toEqual({
      ok: false,
      error: "Remote crash upload is not configured (set SV_CRASH_UPLOAD_URL at build time).",
    });
    expect(await store.listCrashReports()).toEqual(before);
  });
});

describe("outside the desktop app", () => {
  it("writes nothing, lists nothing and says the database is not available", async () => {
    const { DataStore: store } = await freshDataLayer();
    const report = crashRecord("cr-1", "2025-03-04T16:05:09.123Z");
    await expect(store.recordCrashReport(report)).resolves.toBeUndefined();
    await expect(store.recordCrashReport(report)).resolves.toBeUndefined();
    for (const write of [
      store.markCrashReportReviewed,
      store.markCrashReportResolved,
      store.markCrashReportSent,
      store.deleteCrashReport,
    ]) {
      await expect(write("cr-1")).resolves.toBeUndefined();
    }
    expect(await store.listCrashReports({ limit: 5 })).toEqual([]);
    expect(await store.submitCrashReportToOstrelle("cr-1")).toEqual({
      ok: false,
      error: "Database not available outside the desktop app.",
    });
  });
});
