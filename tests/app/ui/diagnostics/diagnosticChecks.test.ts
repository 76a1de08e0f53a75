// The health checks, the self-test and the query timings over stand-in
// probes: what each check says when its probe answers, refuses or throws,
// that no failure stops the checks after it, and the order they run in.
import { describe, expect, it } from "vitest";
import {
  STORAGE_PROBE_KEY,
  runDiagnosticChecks,
  runSelfTest,
  runtimeLine,
  type DiagnosticProbes,
} from "../../../../app/ui/diagnostics/diagnosticChecks";
import { measureQueryTimings } from "../../../../app/ui/diagnostics/queryTimings";

const USER_AGENT =
  "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15";

function memoryStorage(): Map<string, string> & Pick<Storage, "getItem" | "setItem" | "removeItem"> {
  const map = new Map<string, string>() as Map<string, string> &
    Pick<Storage, "getItem" | "setItem" | "removeItem">;
  map.getItem = (key) => map.get(key) ?? null;
  map.setItem = (key, value) => void map.set(key, value);
  map.removeItem = (key) => void map.delete(key);
  return map;
}

function healthyProbes(calls: string[] = [], storage = memoryStorage()): DiagnosticProbes {
  const answer = <T>(name: string, value: T) => {
    calls.push(name);
    return Promise.resolve(value);
  };
  return {
    runtime: () => ({ platform: "Linux x86_64", userAgent: USER_AGENT }),
    ping: () => answer("ping", true),
    listCaseSummaries: () => answer("cases", [{}, {}, {}]),
    listWorkspaceDrafts: () => answer("drafts", [{}]),
    listAuditLog: ({ limit }) => answer(`audit ${limit}`, [{}].slice(0, limit)),
    listCrashReports: ({ limit }) => answer(`crashes ${limit}`, []),
    templates: () => [
      { type: "noa", templateB64: "UEsDBA==" },
      { type: "nsc", templateB64: "UEsDBA==" },
    ],
    databaseFootprintBytes: () => answer("size", 3 * 1_048_576 + 524_288),
    localStorage: () => storage,
    countPendingTelemetryEvents: () => answer("telemetry", 7),
  };
}

describe("the checks", () => {
  it("pass in list order with their details when everything answers", async () => {
    const calls: string[] = [];
    const storage = memoryStorage();
    const checks = await runDiagnosticChecks(healthyProbes(calls, storage));
    expect(checks).toEqual([
      {
        key: "runtime",
        label: "Runtime",
        status: "pass",
        detail: `Linux x86_64 | ${USER_AGENT.slice(0, 80)}...`,
      },
      {
        key: "db-ping",
        label: "Database connection",
        status: "pass",
        detail: "SQLite is reachable through the desktop shell's SQL bridge.",
      },
      { key: "cases-read", label: "Case read check", status: "pass", detail: "Loaded 3 case summaries." },
      { key: "drafts-read", label: "Draft read check", status: "pass", detail: "Loaded 1 workspace drafts." },
      {
        key: "audit-read",
        label: "Audit read check",
        status: "pass",
        detail: "Audit query returned 1 row(s).",
      },
      { key: "templates", label: "Template assets", status: "pass", detail: "All 2 templates loaded." },
      {
        key: "db-size",
        label: "Database footprint (SQLite)",
        status: "pass",
        detail: "Approx. 3.50 MiB (page_count × page_size).",
      },
      {
        key: "local-storage",
        label: "Local settings storage",
        status: "pass",
        detail: "Read/write localStorage is available.",
      },
    ]);
    expect(calls).toEqual(["ping", "cases", "drafts", "audit 1", "size"]);
    // The probe value does not stay behind in the person's storage.
    expect(storage.has(STORAGE_PROBE_KEY)).toBe(false);
  });

  it("turn each failure into a failed check of its own and go on with the next", async () => {
    const probes: DiagnosticProbes = {
      ...healthyProbes(),
      ping: () => Promise.resolve(false),
      // The core rejects with its error text as a plain string.
      listCaseSummaries: () => Promise.reject("database disk image is malformed"),
      listWorkspaceDrafts: () => Promise.reject(new Error("no such table: drafts")),
      listAuditLog: () => Promise.reject(undefined),
      templates: () => [
        { type: "noa", templateB64: "UEsDBA==" },
        { type: "nsc", templateB64: "  " },
        { type: "wdletter", templateB64: "" },
      ],
      databaseFootprintBytes: () => Promise.reject(new Error("")),
      localStorage: () => {
        throw new DOMException("The operation is insecure.", "SecurityError");
      },
    };
    const checks = await runDiagnosticChecks(probes);
    expect(checks.map((check) => [check.key, check.status, check.detail])).toEqual([
      ["runtime", "pass", `Linux x86_64 | ${USER_AGENT.slice(0, 80)}...`],
      ["db-ping", "fail", "Could not reach SQLite runtime."],
      ["cases-read", "fail", "database disk image is malformed"],
      ["drafts-read", "fail", "no such table: drafts"],
      ["audit-read", "fail", "Unknown error."],
      ["templates", "fail", "Missing template data for: nsc, wdletter"],
      ["db-size", "fail", "Unknown error."],
      ["local-storage", "fail", "The operation is insecure."],
    ]);
  });

  it("report a throwing ping as its message, and leave out the footprint when the size is unknown", async () => {
    const checks = await runDiagnosticChecks({
      ...healthyProbes(),
      ping: () => Promise.reject(new Error("bridge gone")),
      databaseFootprintBytes: () => Promise.resolve(null),
    });
    expect(checks.find((check) => check.key === "db-ping")?.detail).toBe("bridge gone");
    expect(checks.map((check) => check.key)).toEqual([
      "runtime",
      "db-ping",
      "cases-read",
      "drafts-read",
      "audit-read",
      "templates",
      "local-storage",
    ]);
  });

  it("fail the storage check when storage drops what was written", async () => {
    const forgetful = { getItem: () => null, setItem: () => undefined, removeItem: () => undefined };
    const checks = await runDiagnosticChecks({ ...healthyProbes(), localStorage: () => forgetful });
    expect(checks.at(-1)).toMatchObject({ key: "local-storage", status: "fail" });
  });

  it("run one after another, each waiting for the one before", async () => {
    const order: string[] = [];
    let releaseCases: () => void = () => undefined;
    const casesHeld = new Promise<void>((resolve) => {
      releaseCases = resolve;
    });
    const running = runDiagnosticChecks({
      ...healthyProbes(order),
      listCaseSummaries: async () => {
        order.push("cases started");
        await casesHeld;
        order.push("cases done");
        return [];
      },
    });
    await new Promise((resolve) => setTimeout(resolve, 10));
    expect(order).toEqual(["ping", "cases started"]);
    releaseCases();
    await running;
    expect(order).toEqual(["ping", "cases started", "cases done", "drafts", "audit 1", "size"]);
  });
});

describe("the runtime line", () => {
  it.each([
    { userAgent: "short agent", line: "MacIntel | short agent..." },
    { userAgent: "x".repeat(120), line: `MacIntel | ${"x".repeat(80)}...` },
    { userAgent: "", line: "MacIntel | ..." },
  ])("for a user agent of $userAgent.length characters is $line", ({ userAgent, line }) => {
    expect(runtimeLine("MacIntel", userAgent)).toBe(line);
  });
});

describe("the self-test", () => {
  it("states ping, templates, cases and pending telemetry", async () => {
    expect(await runSelfTest(healthyProbes())).toBe(
      [
        "SQLite ping: PASS",
        "Templates registered: 2",
        "Template assets: PASS",
        "Case read: 3 row(s) — PASS",
        "Telemetry pending: 7 event(s)",
      ].join("\n"),
    );
  });

  it("names failed pings and missing template data", async () => {
    const output = await runSelfTest({
      ...healthyProbes(),
      ping: () => Promise.resolve(false),
      templates: () => [
        { type: "noa", templateB64: "" },
        { type: "petition", templateB64: " " },
      ],
    });
    expect(output.split("\n").slice(0, 3)).toEqual([
      "SQLite ping: FAIL",
      "Templates registered: 2",
      "Template assets missing: noa, petition",
    ]);
  });

  it("rejects when a step fails, so no partial output is shown", async () => {
    await expect(
      runSelfTest({ ...healthyProbes(), countPendingTelemetryEvents: () => Promise.reject("locked") }),
    ).rejects.toBe("locked");
  });
});

describe("the query timings", () => {
  it("time the four queries in order, each on its own, in whole milliseconds", async () => {
    const calls: string[] = [];
    const ticks = [0, 2.4, 10, 22.5, 30, 30.2, 40, 44.6];
    const clock = () => ticks.shift() ?? Number.NaN;
    expect(await measureQueryTimings(healthyProbes(calls), clock)).toEqual([
      { name: "listCaseSummaries()", ms: 2 },
      { name: "listAuditLog({ limit: 500 })", ms: 13 },
      { name: "listWorkspaceDrafts()", ms: 0 },
      { name: "listCrashReports({ limit: 50 })", ms: 5 },
    ]);
    expect(calls).toEqual(["cases", "audit 500", "drafts", "crashes 50"]);
  });

  it("give no list at all when one query fails", async () => {
    await expect(
      measureQueryTimings({ ...healthyProbes(), listWorkspaceDrafts: () => Promise.reject("busy") }),
    ).rejects.toBe("busy");
  });
});
