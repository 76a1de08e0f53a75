// "Help improve Scrivane": telemetry consent, the local queue and its flush,
// and the anonymous installation id. Nothing leaves the device unless the
// build names an ingest endpoint.
import { useEffect, useId, useState } from "react";
import { failureText } from "../../data/results";
import { TELEMETRY_INGEST_URL_SETTING } from "../../platform/buildSettings";
import { getInstallationId, resetInstallationId } from "../../reliability/installationId";
import {
  countPendingTelemetryEvents,
  ensureTelemetryConsentInitialized,
  isTelemetryConsentEnabled,
  listTelemetryPending,
  setTelemetryConsentEnabled,
  type TelemetryBatchResult,
} from "../../reliability/telemetry";
import { flushTelemetryNow } from "../../reliability/telemetryFlush";
import { Button } from "../shared/Button";
import { Card } from "../shared/Card";
import { ConfirmDialog } from "../shared/ConfirmDialog";
import { EngravedText } from "../shared/EngravedText";
import { SelectField } from "../shared/fields";
import { recordAction, recordErrorCategory, recordTiming } from "../shared/telemetryHelpers";
import { useTimedMessage } from "../shared/useTimedMessage";
import { SettingsStatusLine } from "./SettingsStatusLine";
import {
  TELEMETRY_CONSENT_OPTIONS,
  TELEMETRY_PREVIEW_LIMIT,
  flushFinished,
  installationIdRotated,
  telemetryConsentChanged,
  telemetryPreviewText,
  type SettingsStatus,
} from "./settingsRules";
import { TelemetryQueuePreview } from "./TelemetryQueuePreview";
import { useStillShown } from "../shared/useStillShown";

type Busy = "consent" | "preview" | "flush" | null;

export function TelemetryCard() {
  const titleId = useId();
  const shown = useStillShown();
  const [loaded, setLoaded] = useState(false);
  const [consent, setConsent] = useState(false);
  const [pending, setPending] = useState(0);
  const [busy, setBusy] = useState<Busy>(null);
  const [status, show] = useTimedMessage<SettingsStatus | null>(null);
  // Kept after the preview closes, so its text does not change while it fades out.
  const [preview, setPreview] = useState<{ text: string; open: boolean }>({ text: "", open: false });
  const [confirmingReset, setConfirmingReset] = useState(false);

  // A failing read is left to the global error capture; the card then stays usable.
  useEffect(() => {
    void (async () => {
      try {
        await ensureTelemetryConsentInitialized();
        const enabled = await isTelemetryConsentEnabled();
        const count = await countPendingTelemetryEvents();
        if (!shown.current) return;
        setConsent(enabled);
        setPending(count);
      } finally {
        if (shown.current) setLoaded(true);
      }
    })();
  }, [shown]);

  const refreshPending = async (): Promise<void> => {
    const count = await countPendingTelemetryEvents();
    if (shown.current) setPending(count);
  };

  const changeConsent = async (enabled: boolean): Promise<void> => {
    const before = consent;
    setConsent(enabled);
    setBusy("consent");
    try {
      await setTelemetryConsentEnabled(enabled);
      await refreshPending();
    } catch (failure) {
      // The select must not claim a choice that was not stored.
      if (shown.current) setConsent(before);
      throw failure;
    } finally {
      if (shown.current) setBusy(null);
    }
    if (shown.current) {
      const outcome = telemetryConsentChanged(enabled);
      show(outcome, outcome.durationMs);
    }
  };

  const openPreview = async (): Promise<void> => {
    setBusy("preview");
    try {
      await ensureTelemetryConsentInitialized();
      const events = await listTelemetryPending({ limit: TELEMETRY_PREVIEW_LIMIT });
      await refreshPending();
      if (shown.current) setPreview({ text: telemetryPreviewText(events), open: true });
    } finally {
      if (shown.current) setBusy(null);
    }
  };

  // Never fails the screen: whatever happens ends as a message.
  const flush = async (): Promise<void> => {
    recordAction("telemetry_flush");
    const startedAt = performance.now();
    setBusy("flush");
    let result: TelemetryBatchResult;
    try {
      result = await flushTelemetryNow();
    } catch (failure) {
      result = { ok: false, error: failureText(failure) };
    }
    if (!result.ok) recordErrorCategory("telemetry_flush_failed");
    try {
      await refreshPending();
    } catch {
      // The count shown stays as it was.
    }
    if (shown.current) {
      setBusy(null);
      const outcome = flushFinished(result);
      show(outcome, outcome.durationMs);
    }
    recordTiming("telemetry_flush", startedAt);
  };

  const rotateInstallationId = (): void => {
    resetInstallationId();
    const fresh = getInstallationId();
    setConfirmingReset(false);
    const outcome = installationIdRotated(fresh);
    show(outcome, outcome.durationMs);
  };

  return (
    <section aria-labelledby={titleId}>
      <Card className="sv-settings-card" noHoverLift>
        <h2 className="sv-settings-card-title" id={titleId}>
          Help improve Scrivane
        </h2>
        <p className="sv-settings-line">
          Telemetry is optional Tier 1 / Tier 2 data only (versions, timings, categorical events).
        </p>
        <SelectField
          id="sv-settings-telemetry"
          className="sv-settings-narrow"
          label="Diagnostics & usage telemetry"
          aria-label="Toggle telemetry"
          value={consent ? "on" : "off"}
          options={TELEMETRY_CONSENT_OPTIONS}
          disabled={!loaded || busy === "consent"}
          onChange={(event) => void changeConsent(event.target.value === "on")}
        />
        <p className="sv-settings-line sv-settings-pending">Pending events queued: {pending}</p>
        <SettingsStatusLine status={status} label="Telemetry status" />
        <div className="sv-settings-actions">
          <Button
            disabled={busy === "preview"}
            aria-busy={busy === "preview" || undefined}
            onClick={() => void openPreview()}
          >
            View queued payload preview
          </Button>
          <Button
            disabled={busy === "flush"}
            aria-busy={busy === "flush" || undefined}
            onClick={() => void flush()}
          >
            Flush upload now
          </Button>
          <Button onClick={() => setConfirmingReset(true)}>Reset installation ID…</Button>
        </div>
        <p className="sv-settings-note">
          Builds require <EngravedText>{TELEMETRY_INGEST_URL_SETTING}</EngravedText> before batches leave this
          device. Crash reports use separate upload settings.
        </p>
      </Card>
      <TelemetryQueuePreview
        open={preview.open}
        text={preview.text}
        onClose={() => setPreview((current) => ({ ...current, open: false }))}
      />
      <ConfirmDialog
        open={confirmingReset}
        variant="danger"
        title="Reset installation ID?"
        message="Telemetry and crash uploads will use a fresh anonymous ID."
        confirmLabel="Reset"
        cancelLabel="Cancel"
        onConfirm={rotateInstallationId}
        onCancel={() => setConfirmingReset(false)}
      />
    </section>
  );
}
