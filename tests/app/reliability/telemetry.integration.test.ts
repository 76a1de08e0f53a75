// @vitest-environment jsdom
// The telemetry queue and its flush bookkeeping against the real native core.
import { describe, expect, it, vi } from "vitest";
import type * as TelemetryModule from "../../../app/reliability/telemetry";
import { useNativeCore } from "../data/caseStoreHarness";
import { freshDataLayer } from "../support/freshModules";
import { insertRows } from "../support/nativeBridge";

useNativeCore();

async function loadTelemetry() {
  const layer = await freshDataLayer();
  const telemetry = await import("../../../app/reliability/telemetry");
  const flush = await import("../../../app/reliability/telemetryFlush");
  const db = await layer.requireDatabase();
  const preference = (key: string) => layer.DataStore.getAppPreference(key);
  const queued = () =>
    db.select<{ event_type: string; payload_json: string; uploaded: number }>(
      "SELECT event_type, payload_json, uploaded FROM telemetry_events ORDER BY id",
    );
  return { ...layer, telemetry, flush, db, preference, queued };
}

describe("recording events", () => {
  it("starts with consent off and stores nothing on a fresh database", async () => {
    const { telemetry, preference, queued } = await loadTelemetry();
    await telemetry.recordTelemetryEvent({ kind: "audit_log_opened" });
    expect(await preference("telemetry_consent_v1")).toBe("false");
    expect(await preference("telemetry_consent_initialized_v1")).toBe("true");
    expect(await telemetry.isTelemetryConsentEnabled()).toBe(false);
    expect(await queued()).toEqual([]);
    expect(await telemetry.countPendingTelemetryEvents()).toBe(0);
  });

  it("queues known kinds with their members in table order while consent is on, and keeps them after it goes off", async () => {
    const { telemetry, queued } = await loadTelemetry();
    await telemetry.setTelemetryConsentEnabled(true);
    await telemetry.ensureTelemetryConsentInitialized();
    expect(await telemetry.isTelemetryConsentEnabled()).toBe(true);

    await telemetry.recordTelemetryEvent({ to: "ink", from: "parchment", kind: "theme_changed" });
    await telemetry.recordTelemetryEvent({
      kind: "performance_metric",
      operation: "case_generate",
      duration_ms: 42,
      caseTitle: "Marsh v. Marsh",
    });
    for (const outsider of [{ kind: "case_opened" }, { kind: 7 }, { action: "x" }, "theme_changed", null]) {
      await telemetry.recordTelemetryEvent(outsider);
    }
    await telemetry.setTelemetryConsentEnabled(false);
    await telemetry.recordTelemetryEvent({ kind: "audit_log_opened" });

    expect(await queued()).toEqual([
      {
        event_type: "theme_changed",
        payload_json: '{"kind":"theme_changed","from":"parchment","to":"ink"}',
        uploaded: 0,
      },
      {
        event_type: "performance_metric",
        payload_json: '{"kind":"performance_metric","operation":"case_generate","duration_ms":42}',
        uploaded: 0,
      },
    ]);
    expect(await telemetry.countPendingTelemetryEvents()).toBe(2);
    expect(await telemetry.submitTelemetryPendingBatch()).toEqual({ ok: true, sent: 0 });
    expect(await telemetry.countPendingTelemetryEvents()).toBe(2);
  });

  it("lists at most 200 pending events, oldest first", async () => {
    const { telemetry, db } = await loadTelemetry();
    const start = Date.parse("2025-01-01T00:00:00.000Z");
    await insertRows(
      db,
      "telemetry_events",
      ["event_type", "occurred_at", "payload_json"],
      Array.from({ length: 210 }, (_, index) => [
        "audit_log_opened",
        new Date(start - (index + 1) * 60_000).toISOString(),
        '{"kind":"audit_log_opened"}',
      ]),
    );
    await db.execute("UPDATE telemetry_events SET uploaded = 1 WHERE id = 210");
    const listed = await telemetry.listTelemetryPending({ limit: 500 });
    expect(listed).toHaveLength(200);
    expect(listed[0]).toEqual({
      id: 209,
      eventType: "audit_log_opened",
      occurredAt: "2024-12-31T20:31:00.000Z",
      payloadJson: '{"kind":"audit_log_opened"}',
    });
    expect(
      listed.every((event, index) => index === 0 || event.occurredAt > (listed[index - 1]?.occurredAt ?? "")),
    ).toBe(true);
    expect(await telemetry.listTelemetryPending()).toHaveLength(100);
    expect(await telemetry.listTelemetryPending({ limit: 0 })).toHaveLength(1);
  });
});

describe("flush bookkeeping", () => {
  it("backs off 30 s, 1 min, 2 min after three failed flushes, and clears it on success", async () => {
    const { flush, preference } = await loadTelemetry();
    const start = 1_700_000_000_000;
    await flush.recordFlushOutcome(false, start);
    await flush.recordFlushOutcome(false, start + 1_000);
    await flush.recordFlushOutcome(false, start + 2_000);
    expect(await preference("telemetry_fail_streak")).toBe("3");
    expect(await preference("telemetry_backoff_until_ms")).toBe(String(start + 2_000 + 120_000));
    expect(await flush.isBackoffActive(start + 121_999)).toBe(true);
    expect(await flush.isBackoffActive(start + 122_000)).toBe(false);

    await flush.recordFlushOutcome(true, start + 200_000);
    expect([
      await preference("telemetry_fail_streak"),
      await preference("telemetry_backoff_until_ms"),
      await preference("telemetry_last_flush_at"),
    ]).toEqual(["0", "0", String(start + 200_000)]);
    expect(await flush.isBackoffActive(start)).toBe(false);
  });

  it("holds the streak at ten and reads an unreadable streak as none", async () => {
    const { flush, preference, DataStore } = await loadTelemetry();
    await DataStore.setAppPreference("telemetry_fail_streak", "10");
    await flush.recordFlushOutcome(false, 0);
    expect(await preference("telemetry_fail_streak")).toBe("10");
    expect(await preference("telemetry_backoff_until_ms")).toBe(String(256 * 60_000));
    await DataStore.setAppPreference("telemetry_fail_streak", "lots");
    await flush.recordFlushOutcome(false, 0);
    expect(await preference("telemetry_fail_streak")).toBe("1");
    await flush.clearBackoff();
    expect(await flush.isBackoffActive(0)).toBe(false);
  });

  it("flushes at launch only once a day, not during a back-off, and records the launch", async () => {
    const { flush, telemetry, preference, DataStore, queued } = await loadTelemetry();
    await telemetry.setTelemetryConsentEnabled(true);
    const day = 86_400_000;
    const launch = async (at: number) => {
      await flush.runTelemetryLaunchStep({ now: () => at });
      // Recording the launch is not awaited by the step; let it land.
      await new Promise((resolve) => setTimeout(resolve, 50));
    };

    await launch(10 * day);
    expect(await preference("telemetry_last_flush_at")).toBe(String(10 * day));
    await launch(11 * day - 1);
    expect(await preference("telemetry_last_flush_at")).toBe(String(10 * day));
    await DataStore.setAppPreference("telemetry_backoff_until_ms", String(12 * day));
    await launch(11 * day + 5);
    expect(await preference("telemetry_last_flush_at")).toBe(String(10 * day));
    await launch(12 * day);
    expect(await preference("telemetry_last_flush_at")).toBe(String(12 * day));

    const launches = (await queued()).filter((event) => event.event_type === "app_launched");
    expect(launches).toHaveLength(4);
    expect(JSON.parse(launches[0]?.payload_json ?? "")).toEqual({
      kind: "app_launched",
      version: "1.0.3",
      os: `${navigator.platform} | ${navigator.userAgent.slice(0, 160)}`,
    });
  });

  it("flushes on request through a running back-off and answers the batch; a batch that throws is a failed flush", async () => {
    const { flush, preference, DataStore } = await loadTelemetry();
    const state = async () => [
      await preference("telemetry_fail_streak"),
      await preference("telemetry_backoff_until_ms"),
      await preference("telemetry_last_flush_at"),
    ];
    await DataStore.setAppPreference("telemetry_fail_streak", "4");
    await DataStore.setAppPreference("telemetry_backoff_until_ms", String(Date.now() + 3_600_000));
    expect(await flush.flushTelemetryNow(() => 5_000)).toEqual({ ok: true, sent: 0 });
    expect(await state()).toEqual(["0", "0", "5000"]);

    vi.resetModules();
    vi.doMock("../../../app/reliability/telemetry", async (importOriginal) => ({
      ...(await importOriginal<typeof TelemetryModule>()),
      submitTelemetryPendingBatch: () => Promise.reject(new Error("Ingest endpoint unreachable.")),
    }));
    try {
      const failing = await import("../../../app/reliability/telemetryFlush");
      expect(await failing.flushTelemetryNow(() => 9_000)).toEqual({
        ok: false,
        error: "Ingest endpoint unreachable.",
      });
    } finally {
      vi.doUnmock("../../../app/reliability/telemetry");
    }
    expect(await state()).toEqual(["1", String(9_000 + 30_000), "5000"]);
  });

  it("stops after settling consent when its component has gone", async () => {
    const { flush, preference, queued } = await loadTelemetry();
    await flush.runTelemetryLaunchStep({ isActive: () => false, now: () => 5 });
    expect(await preference("telemetry_consent_initialized_v1")).toBe("true");
    expect(await preference("telemetry_last_flush_at")).toBeNull();
    expect(await queued()).toEqual([]);
  });
});
