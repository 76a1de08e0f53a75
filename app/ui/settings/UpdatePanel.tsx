// "App updates": checks the signed release channel when an administrator asks,
// offers what it finds, and installs only after they confirm. The offer lives
// as long as its confirmation: leaving the screen forgets it, and the next
// visit checks again.
import { useId, useRef, useState } from "react";
import { failureText } from "../../data/results";
import { isDesktopRuntime } from "../../platform/bridge";
import { restartApp } from "../../platform/process";
import { checkForUpdate, downloadAndInstallUpdate } from "../../platform/updater";
import { recordTelemetryEvent, type TelemetryEvent } from "../../reliability/telemetry";
import { Button } from "../shared/Button";
import { Card } from "../shared/Card";
import { ConfirmDialog } from "../shared/ConfirmDialog";
import { EngravedText } from "../shared/EngravedText";
import {
  queueTelemetryEvent,
  recordErrorCategory,
  recordTiming,
  timingEvent,
} from "../shared/telemetryHelpers";
import type { SettingsStatus } from "./settingsRules";
import { SettingsStatusLine } from "./SettingsStatusLine";
import {
  DOWNLOADING,
  ON_LATEST_VERSION,
  UPDATES_DESKTOP_ONLY,
  cannotInstallUpdate,
  checkAvailableEvent,
  checkCurrentEvent,
  checkErrorEvent,
  confirmationMessage,
  confirmationTitle,
  deferredEvent,
  installFailed,
  installedEvent,
  pendingUpdateFrom,
  progressLine,
  restartFailed,
  updateCheckFailed,
  type PendingUpdate,
} from "./updateRules";
import { useStillShown } from "../shared/useStillShown";

/** The longest the restart waits for the install's usage events to be stored. */
const EVENTS_BEFORE_RESTART_MS = 2000;

/**
 * Stores the events before the restart ends the page, which a queued event
 * would not survive. A queue that is slow or failing must not hold the new
 * version back, so the wait is bounded and its failures are let go: an error
 * here could not be kept either, the page being about to end.
 */
async function storeBeforeRestart(events: readonly TelemetryEvent[]): Promise<void> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const stored = Promise.allSettled(events.map((event) => recordTelemetryEvent(event)));
  const waited = new Promise<void>((resolve) => {
    timer = setTimeout(resolve, EVENTS_BEFORE_RESTART_MS);
  });
  await Promise.race([stored, waited]);
  clearTimeout(timer);
}

export function UpdatePanel() {
  const titleId = useId();
  const shown = useStillShown();
  const [checking, setChecking] = useState(false);
  const [installing, setInstalling] = useState(false);
  const [status, setStatus] = useState<SettingsStatus | null>(null);
  const [progress, setProgress] = useState("");
  const [confirming, setConfirming] = useState(false);
  // What the confirmation shows; kept after it closes so its text does not
  // change while it fades out.
  const [offer, setOffer] = useState<PendingUpdate | null>(null);
  // The update "Download and install" would take. A ref, so that a second
  // dismissal arriving before the next render finds it already gone.
  const pending = useRef<PendingUpdate | null>(null);
  // Set at the press itself: a second press before the button shows as
  // disabled starts nothing.
  const busy = useRef(false);

  const check = async (): Promise<void> => {
    if (busy.current) return;
    const startedAt = performance.now();
    setStatus(null);
    pending.current = null;
    if (!isDesktopRuntime()) {
      setStatus(UPDATES_DESKTOP_ONLY);
      return;
    }
    busy.current = true;
    setChecking(true);
    try {
      const update = await checkForUpdate();
      if (update === null) {
        queueTelemetryEvent(checkCurrentEvent());
        if (shown.current) setStatus(ON_LATEST_VERSION);
      } else {
        const offered = pendingUpdateFrom(update);
        queueTelemetryEvent(checkAvailableEvent(offered));
        if (update.installBlocker !== null) {
          if (shown.current) setStatus(cannotInstallUpdate(offered.version, update.installBlocker));
        } else if (shown.current) {
          pending.current = offered;
          setOffer(offered);
          setConfirming(true);
        }
      }
    } catch (failure) {
      const message = failureText(failure);
      recordErrorCategory("update_check_failed");
      queueTelemetryEvent(checkErrorEvent(message));
      if (shown.current) setStatus(updateCheckFailed(message));
    } finally {
      recordTiming("update_check", startedAt);
      busy.current = false;
      if (shown.current) setChecking(false);
    }
  };

  // "Not now", Escape and the backdrop all end here.
  const decline = (): void => {
    const declined = pending.current;
    pending.current = null;
    setConfirming(false);
    if (declined === null) return;
    const event = deferredEvent(declined);
    if (event !== null) queueTelemetryEvent(event);
  };

  const finishInstalling = (): void => {
    busy.current = false;
    if (!shown.current) return;
    setInstalling(false);
    setProgress("");
  };

  // Once confirmed, the installation runs to its end even if the person
  // leaves the screen: they were told the app restarts afterwards.
  const install = async (): Promise<void> => {
    const chosen = pending.current;
    pending.current = null;
    setConfirming(false);
    if (chosen === null || busy.current) return;
    busy.current = true;
    setInstalling(true);
    setProgress(DOWNLOADING);
    setStatus(null);
    const startedAt = performance.now();
    try {
      await downloadAndInstallUpdate((reported) => {
        if (shown.current) setProgress(progressLine(reported));
      });
    } catch (failure) {
      const message = failureText(failure);
      recordErrorCategory("update_install_failed");
      queueTelemetryEvent(checkErrorEvent(message));
      if (shown.current) setStatus(installFailed(message));
      finishInstalling();
      return;
    }
    await storeBeforeRestart([
      installedEvent(chosen),
      timingEvent("update_install", startedAt, performance.now()),
    ]);
    try {
      await restartApp();
    } catch (failure) {
      if (shown.current) setStatus(restartFailed(failureText(failure)));
    } finally {
      finishInstalling();
    }
  };

  const title = offer === null ? "" : confirmationTitle(offer);
  const message = offer === null ? "" : confirmationMessage(offer);

  return (
    <section aria-labelledby={titleId}>
      <Card className="sv-settings-card" noHoverLift>
        <EngravedText as="h2" className="sv-settings-card-title" id={titleId}>
          App updates
        </EngravedText>
        <p className="sv-settings-line">
          Uses the signed update channel configured at build time. Nothing installs until you confirm. The
          update address is set in the app&apos;s build configuration (build-settings.env) for the firm&apos;s
          own release host.
        </p>
        <SettingsStatusLine status={status} label="Update status" />
        <p className="sv-settings-status sv-update-progress" role="status" aria-label="Update progress">
          {progress}
        </p>
        <div className="sv-settings-actions">
          <Button
            variant="primary"
            disabled={checking || installing}
            aria-busy={checking || installing || undefined}
            onClick={() => void check()}
          >
            {checking ? "Checking…" : "Check for updates"}
          </Button>
        </div>
      </Card>
      <ConfirmDialog
        open={confirming}
        title={title}
        message={message}
        confirmLabel="Download and install"
        cancelLabel="Not now"
        onConfirm={() => void install()}
        onCancel={decline}
      />
    </section>
  );
}
