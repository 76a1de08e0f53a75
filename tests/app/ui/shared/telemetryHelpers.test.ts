import { describe, expect, it, vi } from "vitest";
import { actionEvent, errorCategoryEvent, timingEvent } from "../../../../app/ui/shared/telemetryHelpers";
import { installScriptedCore } from "../../support/scriptedCore";

describe("telemetry events of the screens", () => {
  it.each([
    { startedAt: 100, now: 350.4, heap: undefined, expected: { duration_ms: 250 } },
    { startedAt: 100, now: 350.5, heap: 52_428_800, expected: { duration_ms: 251, memory_mb: 50 } },
    // A clock that stepped back must not report a negative duration.
    { startedAt: 500, now: 20, heap: 1_153_434, expected: { duration_ms: 0, memory_mb: 1.1 } },
    { startedAt: 0, now: 0, heap: 78_643, expected: { duration_ms: 0, memory_mb: 0.1 } },
  ])("times from $startedAt to $now with heap $heap", ({ startedAt, now, heap, expected }) => {
    const event = timingEvent("case_save_new", startedAt, now, heap);
    expect(event).toEqual({ kind: "performance_metric", operation: "case_save_new", ...expected });
    if (heap === undefined) expect(Object.keys(event)).not.toContain("memory_mb");
  });

  it("names the action and the error category", () => {
    expect(actionEvent("profile_save")).toEqual({ kind: "major_action_clicked", action: "profile_save" });
    expect(errorCategoryEvent("case_save_failed")).toEqual({
      kind: "error_category",
      category: "case_save_failed",
    });
  });
});

describe("queueing an event", () => {
  it("returns at once and leaves a failure to store unhandled, for the error capture to record", async () => {
    vi.resetModules();
    vi.stubGlobal("window", {});
    const core = installScriptedCore((op) => {
      if (op === "sql:select") return [{ value: "true" }]; // consent settled and on
      if (op === "sql:execute") throw "database is locked";
      return undefined;
    });
    const { queueTelemetryEvent } = await import("../../../../app/ui/shared/telemetryHelpers");

    // The run's own handler would count this rejection as a fault of the test; it is the point here.
    const runHandlers = process.listeners("unhandledRejection");
    process.removeAllListeners("unhandledRejection");
    try {
      const unhandled = new Promise((resolve) => process.once("unhandledRejection", resolve));
      expect(queueTelemetryEvent(actionEvent("profile_save"))).toBeUndefined();
      expect(core.calls).toEqual([]);
      expect(await unhandled).toBe("database is locked");
    } finally {
      process.removeAllListeners("unhandledRejection");
      for (const handler of runHandlers) process.on("unhandledRejection", handler);
    }
    expect(core.statementValues("INSERT INTO telemetry_events")).toHaveLength(1);
  });
});
