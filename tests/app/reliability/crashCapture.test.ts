// @vitest-environment jsdom
// Crash records of the page's own failures, the window capture, and the
// start-up drain of native crash files, against a scripted core.
import { afterEach, describe, expect, it, vi } from "vitest";
import type { PendingNativeCrashRow } from "../../../app/platform/commands";
import { buildCrashRecord } from "../../../app/reliability/crashCapture";
import { crashFingerprint } from "../../../app/reliability/crashScrub";
import { installScriptedCore, type CoreScript } from "../support/scriptedCore";

afterEach(() => {
  delete window.__SCRIVANE__;
});

const MARCH_4_2025 = 1_741_104_309_123; // 2025-03-04T16:05:09.123Z
const context = {
  now: MARCH_4_2025,
  randomFraction: 0.123456789,
  osInfo: "Linux x86_64 | Mozilla/5.0 (X11)",
};

describe("buildCrashRecord", () => {
  it("builds a scrubbed record with a time-and-random id", () => {
    const record = buildCrashRecord(
      {
        errorType: "js_unhandled_error",
        message: "  Lookup of {caseId} for jane@example.com failed ",
        stack: "Error: Lookup\n    at loadCase (/home/ana/app.js:12:5)\n    at {caseId} (x.js)",
      },
      context,
    );
    expect(record).toEqual({
      // 0.123456789 in base 36 is 0.4fzzzxjy…
      id: "cr-1741104309123-4fzzzx",
      occurredAt: "2025-03-04T16:05:09.123Z",
      appVersion: "1.0.3",
      osInfo: "Linux x86_64 | Mozilla/5.0 (X11)",
      errorType: "js_unhandled_error",
      scrubbedMessage: "Lookup of <redacted> for <redacted-email> failed",
      scrubbedStackTrace:
        "Error: Lookup\n    at loadCase (/home/<redacted>/app.js:<redacted-number>:<redacted-number>)\n    at {caseId} (x.js)",
      codePath: "loadCase",
      userActionAtCrash: null,
      // Worked out separately over the three texts joined by "|".
      fingerprint: "fp-1426170422",
    });
  });

  it.each([
    { randomFraction: 0.5, suffix: "i" },
    { randomFraction: 0.25, suffix: "9" },
    { randomFraction: 0, suffix: "" },
  ])("takes fewer random characters when $randomFraction has fewer", ({ randomFraction, suffix }) => {
    const record = buildCrashRecord(
      { errorType: "js_unhandled_rejection", message: "x", stack: "" },
      { ...context, randomFraction },
    );
    expect(record.id).toBe(`cr-1741104309123-${suffix}`);
  });

  it("stores a blank message as 'Unhandled error' and gives repeats one fingerprint", () => {
    const failure = { errorType: "js_unhandled_error", message: "  ", stack: "" } as const;
    const first = buildCrashRecord(failure, context);
    const repeat = buildCrashRecord(failure, {
      ...context,
      now: MARCH_4_2025 + 60_000,
      randomFraction: 0.75,
    });
    expect([first.scrubbedMessage, first.scrubbedStackTrace, first.codePath]).toEqual([
      "Unhandled error",
      "No stack",
      "No stack",
    ]);
    expect(repeat.id).not.toBe(first.id);
    expect(repeat.fingerprint).toBe(first.fingerprint);
    expect(buildCrashRecord({ ...failure, message: "Other" }, context).fingerprint).not.toBe(
      first.fingerprint,
    );
  });
});

// A fresh data layer per test: the connection is kept for the life of a page.
async function freshCapture(script?: CoreScript) {
  vi.resetModules();
  const core = installScriptedCore(script);
  const capture = await import("../../../app/reliability/crashCapture");
  const stored = () => core.statementValues("INSERT INTO crash_reports");
  return { core, capture, stored };
}

function errorWithStack(message: string, stack: string | undefined): Error {
  const error = new Error(message);
  error.stack = stack;
  return error;
}

function rejection(reason: unknown): Event {
  // jsdom has no PromiseRejectionEvent; the capture reads only the reason.
  return Object.assign(new Event("unhandledrejection"), { reason, promise: Promise.resolve() });
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 20));

describe("the global error capture", () => {
  it("stores an error event with its error's stack, scrubbed", async () => {
    const { capture, stored } = await freshCapture();
    vi.spyOn(navigator, "platform", "get").mockReturnValue("Linux x86_64");
    const stop = capture.installGlobalErrorCapture(window);
    const stack = "Error: Boom\n    at saveCase (http://localhost:1420/app/data/cases.ts?t=99:12:5)";
    window.dispatchEvent(
      new ErrorEvent("error", { message: "Boom for ana@example.com", error: errorWithStack("Boom", stack) }),
    );
    await vi.waitFor(() => expect(stored()).toHaveLength(1));
    stop();

    const [values] = stored();
    const scrubbedStack =
      "Error: Boom\n    at saveCase (http://localhost:<redacted-number>/app/data/cases.ts?<query-redacted>)";
    expect(values?.[0]).toMatch(/^cr-\d{13}-[0-9a-z]{0,6}$/);
    expect(values?.[1]).toMatch(/^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/);
    expect(values?.slice(2)).toEqual([
      "1.0.3",
      `Linux x86_64 | ${navigator.userAgent}`,
      "js_unhandled_error",
      "Boom for <redacted-email>",
      scrubbedStack,
      "saveCase",
      null,
      crashFingerprint(["js_unhandled_error", "Boom for <redacted-email>", scrubbedStack]),
    ]);
  });

  it.each([
    {
      name: "an error event without message or error object",
      event: () => new ErrorEvent("error", { message: "", error: "not an error" }),
      expected: ["js_unhandled_error", "Unhandled error", "No stack", "No stack"],
    },
    {
      name: "a rejection with a plain text",
      event: () => rejection("disk full"),
      expected: ["js_unhandled_rejection", "disk full", "No stack", "No stack"],
    },
    {
      name: "a rejection with an error without a stack",
      event: () => rejection(errorWithStack("Lost {token}", undefined)),
      expected: ["js_unhandled_rejection", "Lost <redacted>", "No stack", "No stack"],
    },
    {
      name: "a rejection with an error and its stack",
      event: () => rejection(errorWithStack("Lost", "Error: Lost {token}\n    at load (x.js:1:2)")),
      expected: [
        "js_unhandled_rejection",
        "Lost",
        "Error: Lost {token}\n    at load (x.js:<redacted-number>:<redacted-number>)",
        "load",
      ],
    },
    {
      name: "a rejection without a reason",
      event: () => rejection(undefined),
      expected: ["js_unhandled_rejection", "Unknown rejection", "No stack", "No stack"],
    },
    {
      name: "a rejection with a reason that cannot be made text",
      event: () => rejection(Object.create(null)),
      expected: ["js_unhandled_rejection", "Unknown rejection", "No stack", "No stack"],
    },
  ])("stores $name", async ({ event, expected }) => {
    const { capture, stored } = await freshCapture();
    const stop = capture.installGlobalErrorCapture(window);
    window.dispatchEvent(event());
    await vi.waitFor(() => expect(stored()).toHaveLength(1));
    stop();
    expect(stored()[0]?.slice(4, 8)).toEqual(expected);
  });

  it("swallows a failure to store, raising nothing new", async () => {
    const { core, capture, stored } = await freshCapture((op) => {
      if (op === "sql:execute") throw "UNIQUE constraint failed: crash_reports.id";
      return undefined;
    });
    const unhandled: unknown[] = [];
    const onUnhandled = (reason: unknown) => unhandled.push(reason);
    process.on("unhandledRejection", onUnhandled);
    const errors = vi.fn();
    window.addEventListener("error", errors);
    const stop = capture.installGlobalErrorCapture(window);
    try {
      window.dispatchEvent(rejection("disk full"));
      await vi.waitFor(() => expect(stored()).toHaveLength(1));
      await settle();
    } finally {
      stop();
      window.removeEventListener("error", errors);
      process.off("unhandledRejection", onUnhandled);
    }
    expect(unhandled).toEqual([]);
    expect(errors).not.toHaveBeenCalled();
    expect(core.ops()).toEqual(["sql:load", "sql:execute"]);
  });

  it("removes both listeners when stopped and ignores later events", async () => {
    const { capture, stored } = await freshCapture();
    const added = vi.spyOn(window, "addEventListener");
    const removed = vi.spyOn(window, "removeEventListener");
    const stop = capture.installGlobalErrorCapture(window);
    stop();
    expect(removed.mock.calls).toEqual(added.mock.calls);
    expect(removed.mock.calls.map(([type]) => type).sort()).toEqual(["error", "unhandledrejection"]);

    window.dispatchEvent(new ErrorEvent("error", { message: "late" }));
    window.dispatchEvent(rejection("late"));
    await settle();
    expect(stored()).toEqual([]);
  });
});

function pendingRow(fileName: string, id: string): PendingNativeCrashRow {
  return {
    fileName,
    id,
    occurredAt: "2025-03-04T16:05:09.123Z",
    appVersion: "1.0.3",
    osInfo: "linux x86_64",
    errorType: "rust_panic",
    scrubbedMessage: "index out of range",
    scrubbedStackTrace:
      "index out of range | panic at src/sql/bridge.cpp:<redacted-number>:<redacted-number>",
    codePath: "scrivane::sql::Bridge::execute",
    userActionAtCrash: null,
    fingerprint: "fp-42",
  };
}

const first = pendingRow("cr-rust-1-7_7.json", "cr-rust-1-7");
const duplicate = pendingRow("cr-rust-2-7_7.json", "cr-rust-2-7");
const third = pendingRow("cr-rust-3-7_7.json", "cr-rust-3-7");

describe("the native crash drain", () => {
  it("stores the rows in order and acknowledges exactly the stored ones, in order", async () => {
    const { core, capture, stored } = await freshCapture((op, args) => {
      if (op === "crash_drain_pending_rust_reports") {
        return [first, duplicate, { ...third, fingerprint: 7 }, "not a row", third];
      }
      if (op === "crash_ack_pending_rust_files") return null;
      if (op === "sql:execute" && (args["values"] as unknown[])[0] === duplicate.id) {
        throw "UNIQUE constraint failed: crash_reports.id";
      }
      return undefined;
    });
    await expect(capture.drainNativeCrashReports()).resolves.toBeUndefined();

    expect(core.ops()).toEqual([
      "sql:load",
      "crash_drain_pending_rust_reports",
      "sql:execute",
      "sql:execute",
      "sql:execute",
      "crash_ack_pending_rust_files",
    ]);
    expect(stored().map((values) => values[0])).toEqual([first.id, duplicate.id, third.id]);
    const { fileName: _fileName, ...record } = first;
    expect(stored()[0]).toEqual(Object.values(record));
    expect(core.calls.at(-1)?.args).toEqual({ fileNames: [first.fileName, third.fileName] });
  });

  it.each([
    {
      name: "outside the desktop app",
      desktop: false,
      script: () => undefined,
      ops: [],
    },
    {
      name: "without a database",
      script: (op: string) => {
        if (op === "sql:load") throw "unable to open database file";
        return undefined;
      },
      ops: ["sql:load"],
    },
    {
      name: "when the drain fails",
      script: (op: string) => {
        if (op === "crash_drain_pending_rust_reports") throw "Could not resolve home directory.";
        return undefined;
      },
      ops: ["sql:load", "crash_drain_pending_rust_reports"],
    },
    {
      name: "when the drain answers something other than a list",
      script: (op: string) => (op === "crash_drain_pending_rust_reports" ? { rows: [first] } : undefined),
      ops: ["sql:load", "crash_drain_pending_rust_reports"],
    },
    {
      name: "when nothing is pending",
      script: (op: string) => (op === "crash_drain_pending_rust_reports" ? [] : undefined),
      ops: ["sql:load", "crash_drain_pending_rust_reports"],
    },
    {
      name: "when no row could be stored",
      script: (op: string) => {
        if (op === "crash_drain_pending_rust_reports") return [first];
        if (op === "sql:execute") throw "database is locked";
        return undefined;
      },
      ops: ["sql:load", "crash_drain_pending_rust_reports", "sql:execute"],
    },
    {
      name: "when the acknowledgement fails",
      script: (op: string) => {
        if (op === "crash_drain_pending_rust_reports") return [first];
        if (op === "crash_ack_pending_rust_files") throw "Could not resolve home directory.";
        return undefined;
      },
      ops: ["sql:load", "crash_drain_pending_rust_reports", "sql:execute", "crash_ack_pending_rust_files"],
    },
  ])("ends quietly $name", async ({ desktop, script, ops }) => {
    const { core, capture } = await freshCapture(script);
    if (desktop === false) delete window.__SCRIVANE__;
    await expect(capture.drainNativeCrashReports()).resolves.toBeUndefined();
    expect(core.ops()).toEqual(ops);
  });
});
