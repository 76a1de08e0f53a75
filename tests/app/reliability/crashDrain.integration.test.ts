// Taking in the native core's pending crash files at start-up, against the
// real core with a home directory of the test's own.
import { mkdir, mkdtemp, readdir, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { CrashRecord } from "../../../app/data/crashReports";
import { freshDataLayer } from "../support/freshModules";
import { installNativeBridge, type NativeBridgeSession } from "../support/nativeBridge";

function nativeRecord(id: string, occurredAt: string): CrashRecord {
  return {
    id,
    occurredAt,
    appVersion: "1.0.3",
    osInfo: "linux x86_64",
    errorType: "rust_panic",
    scrubbedMessage: "index out of range",
    scrubbedStackTrace:
      "index out of range | panic at src/sql/bridge.cpp:<redacted-number>:<redacted-number>\n 0: scrivane::sql::Bridge::execute",
    codePath: "scrivane::sql::Bridge::execute",
    userActionAtCrash: null,
    fingerprint: "fp-1772899",
  };
}

const unreviewed = {
  reviewedByFirm: false,
  sentToOstrelle: false,
  sentAt: null,
  resolvedByFirm: false,
  resolvedAt: null,
};

describe("the native crash drain", () => {
  let home = "";
  let session: NativeBridgeSession | undefined;
  const pendingDir = () => path.join(home, ".scrivane", "rust_panic_pending");

  beforeEach(async () => {
    home = await mkdtemp(path.join(tmpdir(), "scrivane-home-"));
    session = await installNativeBridge({ env: { HOME: home } });
  });
  afterEach(async () => {
    const stderr = session?.client.stderr;
    try {
      if (session !== undefined) expect(await session.dispose(), `stderr: ${stderr}`).toBe(0);
    } finally {
      session = undefined;
      await rm(home, { recursive: true, force: true });
    }
  });

  /** Leaves a pending file the way the core's crash hook writes it: compact JSON, members in order. */
  async function leavePending(fileName: string, content: string | CrashRecord): Promise<void> {
    await mkdir(pendingDir(), { recursive: true });
    await writeFile(
      path.join(pendingDir(), fileName),
      typeof content === "string" ? content : JSON.stringify(content),
    );
  }

  async function load() {
    const layer = await freshDataLayer();
    const capture = await import("../../../app/reliability/crashCapture");
    const commands = await import("../../../app/platform/commands");
    const acknowledgements = () =>
      session?.client.requests.filter((request) => request.op === "crash_ack_pending_rust_files") ?? [];
    return { ...layer, capture, commands, acknowledgements };
  }

  it("stores the pending records, then deletes exactly their files", async () => {
    const first = nativeRecord("cr-rust-1741104000000-4242", "2025-03-04T16:00:00.000Z");
    const second = nativeRecord("cr-rust-1741104309123-4242", "2025-03-04T16:05:09.123Z");
    await leavePending("cr-rust-1741104000000-4242_4242.json", first);
    await leavePending("cr-rust-1741104309123-4242_4242.json", second);
    await leavePending("cr-rust-broken_4242.json", '{"id":"cr-rust-broken"');
    await leavePending("notes.txt", "not a crash record");

    const { capture, DataStore, acknowledgements } = await load();
    await capture.drainNativeCrashReports();

    expect(await DataStore.listCrashReports()).toEqual([
      { ...second, ...unreviewed },
      { ...first, ...unreviewed },
    ]);
    expect(acknowledgements().map((request) => request.args)).toEqual([
      {
        fileNames: expect.arrayContaining([
          "cr-rust-1741104000000-4242_4242.json",
          "cr-rust-1741104309123-4242_4242.json",
        ]),
      },
    ]);
    expect(acknowledgements()[0]?.args["fileNames"]).toHaveLength(2);
    expect((await readdir(pendingDir())).sort()).toEqual(["cr-rust-broken_4242.json", "notes.txt"]);
  });

  it("leaves a record whose id is already stored pending, to be reported again", async () => {
    const stored = nativeRecord("cr-rust-1741104000000-4242", "2025-03-04T16:00:00.000Z");
    const fileName = "cr-rust-1741104000000-4242_4242.json";
    const { capture, commands, DataStore, acknowledgements } = await load();
    await DataStore.recordCrashReport(stored);
    await leavePending(fileName, { ...stored, scrubbedMessage: "a later copy" });

    await capture.drainNativeCrashReports();
    await capture.drainNativeCrashReports();

    expect(acknowledgements()).toEqual([]);
    expect(await readdir(pendingDir())).toEqual([fileName]);
    expect(await commands.drainPendingNativeCrashReports()).toEqual([
      { fileName, ...stored, scrubbedMessage: "a later copy" },
    ]);
    expect(await DataStore.listCrashReports()).toEqual([{ ...stored, ...unreviewed }]);
  });

  it("takes in nothing and acknowledges nothing when no pending directory exists", async () => {
    const { capture, DataStore, acknowledgements } = await load();
    await capture.drainNativeCrashReports();
    expect(session?.client.requests.map((request) => request.op)).toContain(
      "crash_drain_pending_rust_reports",
    );
    expect(acknowledgements()).toEqual([]);
    expect(await DataStore.listCrashReports()).toEqual([]);
  });
});

describe("real failures of the core, taken in at the next start", () => {
  let home = "";
  beforeEach(async () => {
    home = await mkdtemp(path.join(tmpdir(), "scrivane-home-"));
  });
  afterEach(async () => {
    await rm(home, { recursive: true, force: true });
  });

  it("records a throwing command and a crashed process, then stores and clears both", async () => {
    // The first run: one command throws (the process goes on and answers),
    // then an invalid write ends the process.
    const failing = await installNativeBridge({ env: { HOME: home, ASAN_OPTIONS: "detect_leaks=0" } });
    try {
      await expect(
        failing.client.invoke("test:throw", { message: 'no row near "Delgado" for ana@example.com' }),
      ).rejects.toBe('no row near "Delgado" for ana@example.com');
      expect(
        await failing.client.invoke("sql:select", {
          db: "sqlite:scrivane.db",
          query: "SELECT 1 AS one",
          values: [],
        }),
      ).toEqual([{ one: 1 }]);
      await expect(failing.client.invoke("test:fail_fatally", { kind: "segv" })).rejects.toThrow(/exited/);
    } finally {
      expect(await failing.dispose()).not.toBe(0);
    }
    const pending = await readdir(path.join(home, ".scrivane", "rust_panic_pending"));
    expect(pending).toHaveLength(2);

    // The next start.
    const next = await installNativeBridge({ env: { HOME: home } });
    try {
      const { DataStore } = await freshDataLayer();
      const capture = await import("../../../app/reliability/crashCapture");
      await capture.drainNativeCrashReports();

      const reports = await DataStore.listCrashReports();
      expect(reports.map((report) => report.scrubbedMessage).sort()).toEqual([
        "fatal signal SIGSEGV",
        'test:throw: no row near "<redacted>" for <redacted-email>',
      ]);
      for (const report of reports) {
        expect(report).toMatchObject({
          errorType: "rust_panic",
          osInfo: "linux x86_64",
          appVersion: "1.0.3",
        });
        expect(report.id).toMatch(/^cr-rust-\d+-\d+$/);
        expect(report.codePath).toContain("::");
        expect(report.scrubbedStackTrace).toContain(" | panic at ");
        expect(report.scrubbedStackTrace).not.toMatch(/Delgado|ana@example/);
        expect(report.fingerprint).toMatch(/^fp-\d+$/);
      }
      expect(await readdir(path.join(home, ".scrivane", "rust_panic_pending"))).toEqual([]);
    } finally {
      expect(await next.dispose()).toBe(0);
    }
  });
});
