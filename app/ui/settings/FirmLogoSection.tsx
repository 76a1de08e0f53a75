// The firm logo behind every screen: upload and removal. Only the desktop app
// has a database on disk to keep it in.
import { useEffect, useRef, useState, type ChangeEvent } from "react";
import { DataStore } from "../../data/dataStore";
import { failureText } from "../../data/results";
import type { Profile } from "../../data/roster";
import { isDesktopRuntime } from "../../platform/bridge";
import { useAuth } from "../auth/AuthProvider";
import { Button } from "../shared/Button";
import { ConfirmDialog } from "../shared/ConfirmDialog";
import { useTimedMessage } from "../shared/useTimedMessage";
import { readFileAsDataUrl } from "./logoFile";
import { SettingsStatusLine } from "./SettingsStatusLine";
import {
  LOGO_FILE_TYPES,
  LOGO_REMOVED,
  LOGO_SAVED,
  logoRemoveFailed,
  logoUploadFailed,
  type SettingsStatus,
} from "./settingsRules";
import { useStillShown } from "../shared/useStillShown";

export function FirmLogoSection() {
  const desktop = isDesktopRuntime();
  return (
    <div className="sv-settings-logo">
      <h3 className="sv-settings-subtitle">Firm logo (watermark)</h3>
      <p className="sv-settings-line">
        The logo sits behind the UI as a soft engraved watermark: visible enough to read at a glance, quiet
        enough not to compete with your work. PNG, JPEG, WebP, or SVG, up to 512 KB.
      </p>
      {desktop ? (
        <FirmLogoActions />
      ) : (
        <p className="sv-settings-note">
          Logo upload is available in the desktop app (this database lives on disk there).
        </p>
      )}
    </div>
  );
}

function FirmLogoActions() {
  const { user } = useAuth();
  const shown = useStillShown();
  const chooser = useRef<HTMLInputElement>(null);
  const [stored, setStored] = useState(false);
  const [busy, setBusy] = useState(false);
  const [confirming, setConfirming] = useState(false);
  const [status, show] = useTimedMessage<SettingsStatus | null>(null);

  useEffect(() => {
    void DataStore.hasStoredFirmLogo().then((answer) => {
      if (shown.current) setStored(answer);
    });
  }, [shown]);

  const finish = (outcome: SettingsStatus): void => {
    if (!shown.current) return;
    setBusy(false);
    show(outcome, outcome.durationMs);
  };

  const upload = async (file: File, person: Profile): Promise<void> => {
    setBusy(true);
    show(null);
    let outcome: SettingsStatus;
    try {
      const dataUrl = await readFileAsDataUrl(file);
      const result = await DataStore.uploadFirmLogoFromDataUrl({
        dataUrl,
        fileName: file.name,
        uploadedBy: person.id,
        personName: person.name,
      });
      if (result.ok && shown.current) setStored(true);
      outcome = result.ok ? LOGO_SAVED : logoUploadFailed(result.error);
    } catch (thrown) {
      outcome = logoUploadFailed(failureText(thrown));
    }
    finish(outcome);
  };

  const onChosen = (event: ChangeEvent<HTMLInputElement>): void => {
    const input = event.currentTarget;
    const file = input.files?.[0];
    // Emptied at once: choosing the very same file again must be a new choice.
    input.value = "";
    if (file === undefined || user === null) return;
    void upload(file, user);
  };

  const remove = async (): Promise<void> => {
    setConfirming(false);
    if (user === null) return;
    setBusy(true);
    let outcome: SettingsStatus;
    try {
      const result = await DataStore.removeFirmLogo({ id: user.id, name: user.name });
      if (result.ok && shown.current) setStored(false);
      outcome = result.ok ? LOGO_REMOVED : logoRemoveFailed(result.error);
    } catch (thrown) {
      outcome = logoRemoveFailed(failureText(thrown));
    }
    finish(outcome);
  };

  return (
    <>
      <input
        ref={chooser}
        type="file"
        accept={LOGO_FILE_TYPES}
        hidden
        tabIndex={-1}
        aria-label="Firm logo file"
        onChange={onChosen}
      />
      <div className="sv-settings-actions">
        <Button
          variant="primary"
          disabled={busy}
          aria-busy={busy || undefined}
          onClick={() => chooser.current?.click()}
        >
          {busy ? "Working…" : "Upload firm logo"}
        </Button>
        <Button disabled={busy || !stored} onClick={() => setConfirming(true)}>
          Remove stored logo
        </Button>
      </div>
      <SettingsStatusLine status={status} label="Logo status" />
      <ConfirmDialog
        open={confirming}
        variant="danger"
        title="Remove firm logo?"
        message="The home screen and background watermark will use the firm name text until you upload a new logo."
        confirmLabel="Remove"
        cancelLabel="Cancel"
        onConfirm={() => void remove()}
        onCancel={() => setConfirming(false)}
      />
    </>
  );
}
