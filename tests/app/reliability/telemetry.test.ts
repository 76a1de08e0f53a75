// @vitest-environment jsdom
// The telemetry queue outside the desktop app, the back-off table and the installation id.
import { afterEach, describe, expect, it, vi } from "vitest";
import { backoffDelayMs } from "../../../app/reliability/telemetryFlush";
import { getInstallationId, resetInstallationId } from "../../../app/reliability/installationId";

describe("without a database", () => {
  it("records nothing, reads empty values and still completes the launch step", async () => {
    vi.resetModules();
    const telemetry = await import("../../../app/reliability/telemetry");
    const flush = await import("../../../app/reliability/telemetryFlush");
    await expect(telemetry.recordTelemetryEvent({ kind: "audit_log_opened" })).resolves.toBeUndefined();
    expect(await telemetry.isTelemetryConsentEnabled()).toBe(false);
    expect(await telemetry.countPendingTelemetryEvents()).toBe(0);
    expect(await telemetry.listTelemetryPending({ limit: 5 })).toEqual([]);
    expect(await flush.isBackoffActive(Date.now())).toBe(false);
    await expect(flush.runTelemetryLaunchStep()).resolves.toBeUndefined();
    await expect(flush.flushTelemetryNow()).resolves.toEqual({ ok: true, sent: 0 });
  });
});

describe("back-off", () => {
  it("doubles from 30 s per failure up to 256 min at the streak limit", () => {
    expect([1, 2, 3, 4, 5, 6, 7, 8, 9, 10].map((streak) => backoffDelayMs(streak) / 60_000)).toEqual([
      0.5, 1, 2, 4, 8, 16, 32, 64, 128, 256,
    ]);
  });
});

describe("the installation id", () => {
  afterEach(() => {
    localStorage.clear();
  });

  it("keeps one id per installation, trimmed, until it is reset", () => {
    const first = getInstallationId();
    expect(first).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(localStorage.getItem("sv-installation-id")).toBe(first);
    expect(getInstallationId()).toBe(first);

    localStorage.setItem("sv-installation-id", "  kept-id  ");
    expect(getInstallationId()).toBe("kept-id");
    localStorage.setItem("sv-installation-id", "   ");
    const replaced = getInstallationId();
    expect(replaced).not.toBe("");
    expect(replaced.trim()).toBe(replaced);

    resetInstallationId();
    expect(localStorage.getItem("sv-installation-id")).toBeNull();
    expect(getInstallationId()).not.toBe(replaced);
  });

  it("makes a time-and-random id where no UUID source exists, and 'unknown-install' when storage fails", () => {
    vi.stubGlobal("crypto", { getRandomValues: crypto.getRandomValues.bind(crypto) });
    expect(getInstallationId()).toMatch(/^[0-9a-z]+-[0-9a-z]{12}$/);

    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new DOMException("denied", "SecurityError");
    });
    expect(getInstallationId()).toBe("unknown-install");
    expect(() => resetInstallationId()).not.toThrow();
  });
});
