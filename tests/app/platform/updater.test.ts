// The updater and restart wrappers at the edge of the native core: what they
// send, which answers they trust, and that progress is heard only while an
// installation runs. The bridge is a test double: the native updater would
// need a release host, which cannot be reached from here.
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { ScrivaneBridge } from "../../../app/platform/bridge";
import { restartApp } from "../../../app/platform/process";
import {
  MalformedUpdateAnswerError,
  availableUpdateFrom,
  checkForUpdate,
  downloadAndInstallUpdate,
  updateProgressFrom,
  type UpdateProgress,
} from "../../../app/platform/updater";

interface UpdaterDouble {
  calls: { op: string; args: unknown }[];
  /** Delivers a payload to every listener of the channel, as the core pushes it. */
  emit(channel: string, payload: unknown): void;
  listenerCount(channel: string): number;
}

function installUpdaterDouble(answer: (op: string) => Promise<unknown>): UpdaterDouble {
  const calls: { op: string; args: unknown }[] = [];
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  const bridge: ScrivaneBridge = {
    desktop: true,
    invoke: (op, args) => {
      calls.push({ op, args });
      return answer(op);
    },
    listen: (channel, listener) => {
      const set = listeners.get(channel) ?? new Set();
      listeners.set(channel, set);
      set.add(listener);
      return () => set.delete(listener);
    },
  };
  vi.stubGlobal("window", { __SCRIVANE__: bridge });
  return {
    calls,
    emit: (channel, payload) => listeners.get(channel)?.forEach((listener) => listener(payload)),
    listenerCount: (channel) => listeners.get(channel)?.size ?? 0,
  };
}

describe("the check's answer", () => {
  it.each([
    { case: "nothing newer", answer: null, update: null },
    {
      case: "a full answer",
      answer: {
        version: "1.1.0",
        body: "Notes",
        date: "2026-03-01T10:00:00Z",
        currentVersion: "1.0.3",
        installBlocker: "no_signing_key",
      },
      update: {
        version: "1.1.0",
        body: "Notes",
        date: "2026-03-01T10:00:00Z",
        currentVersion: "1.0.3",
        installBlocker: "no_signing_key",
      },
    },
    {
      case: "an answer without notes, date, current version or install blocker",
      answer: { version: "1.1.0", body: null },
      update: { version: "1.1.0", body: "", date: null, currentVersion: "", installBlocker: null },
    },
  ])("takes $case", ({ answer, update }) => {
    expect(availableUpdateFrom(answer)).toEqual(update);
  });

  it.each([
    { case: "a version that is a number", answer: { version: 11, body: "" } },
    { case: "notes that are not text", answer: { version: "1.1.0", body: ["a"] } },
    { case: "a date that is a number", answer: { version: "1.1.0", body: "", date: 20260301 } },
    {
      case: "an install blocker that is not text",
      answer: { version: "1.1.0", body: "", installBlocker: true },
    },
    { case: "a list", answer: [] },
    { case: "bare text", answer: "1.1.0" },
    { case: "true", answer: true },
    { case: "nothing at all", answer: undefined },
  ])("refuses $case", ({ answer }) => {
    expect(() => availableUpdateFrom(answer)).toThrow(MalformedUpdateAnswerError);
  });

  it("asks with the two-minute time-out and passes the updater's error text on unchanged", async () => {
    const core = installUpdaterDouble(() => Promise.reject("error sending request for url (https://…)"));
    await expect(checkForUpdate()).rejects.toBe("error sending request for url (https://…)");
    expect(core.calls).toEqual([{ op: "updater:check", args: { timeoutMs: 120_000 } }]);
  });

  it("turns a malformed answer into an error with a sentence to show", async () => {
    installUpdaterDouble(() => Promise.resolve({ version: 3 }));
    await expect(checkForUpdate()).rejects.toThrow(
      "The updater answered the check in a form this version of Scrivane does not understand.",
    );
  });
});

describe("downloading and installing", () => {
  let settle: { resolve(value: unknown): void; reject(reason: unknown): void };
  let core: UpdaterDouble;
  beforeEach(() => {
    core = installUpdaterDouble(
      () =>
        new Promise((resolve, reject) => {
          settle = { resolve, reject };
        }),
    );
  });

  it.each([
    { ending: "installed", end: () => settle.resolve(null), outcome: "resolves" },
    { ending: "failed", end: () => settle.reject("Signature verification failed."), outcome: "rejects" },
  ])("hears progress only while the call runs, and stops when it has $ending", async ({ end, outcome }) => {
    const heard: UpdateProgress[] = [];
    const running = downloadAndInstallUpdate((progress) => heard.push(progress));
    expect(core.calls).toEqual([{ op: "updater:download_and_install", args: {} }]);
    expect(core.listenerCount("updater:progress")).toBe(1);

    core.emit("updater:progress", { event: "Started", contentLength: 2048 });
    core.emit("updater:progress", {
      event: "Progress",
      chunkLength: 1024,
      downloaded: 1024,
      contentLength: 2048,
    });
    core.emit("updater:progress", { event: "Paused" });
    core.emit("updater:other", { event: "Finished" });
    core.emit("updater:progress", { event: "Finished" });
    end();
    if (outcome === "resolves") await expect(running).resolves.toBeUndefined();
    else await expect(running).rejects.toBe("Signature verification failed.");

    expect(core.listenerCount("updater:progress")).toBe(0);
    core.emit("updater:progress", { event: "Started", contentLength: 10 });
    expect(heard).toEqual([
      { event: "Started", contentLength: 2048 },
      { event: "Progress", chunkLength: 1024, downloaded: 1024, contentLength: 2048 },
      { event: "Finished" },
    ]);
  });

  it.each([
    { payload: { event: "Started" }, progress: { event: "Started", contentLength: null } },
    { payload: { event: "Started", contentLength: -1 }, progress: { event: "Started", contentLength: null } },
    {
      payload: { event: "Progress", chunkLength: "1024", downloaded: 1024 },
      progress: { event: "Progress", chunkLength: null, downloaded: 1024, contentLength: null },
    },
    { payload: { event: "finished" }, progress: null },
    { payload: "Finished", progress: null },
    { payload: null, progress: null },
  ])("reads $payload as $progress", ({ payload, progress }) => {
    expect(updateProgressFrom(payload)).toEqual(progress);
  });
});

describe("restarting", () => {
  it("asks the core for the restart and passes its refusal on", async () => {
    const core = installUpdaterDouble(() => Promise.reject("Could not start the installed application."));
    await expect(restartApp()).rejects.toBe("Could not start the installed application.");
    expect(core.calls).toEqual([{ op: "process:restart", args: {} }]);
  });
});
