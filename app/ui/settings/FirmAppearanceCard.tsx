// "Firm appearance": the firm's default theme, which only ever writes its one
// key, beside applying a theme to this device, which writes nothing; and,
// under a divider, the firm logo.
import { useId, useState } from "react";
import { DataStore } from "../../data/dataStore";
import { Button } from "../shared/Button";
import { Card } from "../shared/Card";
import { SelectField } from "../shared/fields";
import { useTimedMessage } from "../shared/useTimedMessage";
import { isThemeId, type ThemeId } from "../theme/themes";
import { useTheme } from "../theme/ThemeProvider";
import { FirmLogoSection } from "./FirmLogoSection";
import { SettingsStatusLine } from "./SettingsStatusLine";
import {
  FIRM_CONFIG_UNREADABLE,
  THEME_APPLIED,
  THEME_OPTIONS,
  THEME_SAVED,
  preselectedFirmTheme,
  type FirmConfigRead,
  type SettingsStatus,
} from "./settingsRules";
import { useStillShown } from "../shared/useStillShown";

export interface FirmAppearanceCardProps {
  firmConfig: FirmConfigRead;
}

export function FirmAppearanceCard({ firmConfig }: FirmAppearanceCardProps) {
  const { theme, setTheme } = useTheme();
  const titleId = useId();
  const shown = useStillShown();
  const [chosen, setChosen] = useState<ThemeId>(() =>
    firmConfig.state === "read" ? preselectedFirmTheme(firmConfig.config, theme) : theme,
  );
  // The field follows the configuration when it arrives, and keeps its own edits after that.
  const [adopted, setAdopted] = useState(firmConfig);
  if (firmConfig !== adopted) {
    setAdopted(firmConfig);
    if (firmConfig.state === "read") setChosen(preselectedFirmTheme(firmConfig.config, theme));
  }
  const [saving, setSaving] = useState(false);
  // Until the stored default is shown, the field holds the device's theme, not the firm's.
  const locked = firmConfig.state !== "read";
  const [status, show] = useTimedMessage<SettingsStatus | null>(null);

  // A failing write is left to the global error capture; the screen reports only success.
  const saveFirmDefault = async (): Promise<void> => {
    if (locked) return;
    setSaving(true);
    try {
      await DataStore.setFirmDefaultTheme(chosen);
    } finally {
      if (shown.current) setSaving(false);
    }
    if (shown.current) show(THEME_SAVED, THEME_SAVED.durationMs);
  };

  const applyHere = (): void => {
    setTheme(chosen);
    show(THEME_APPLIED, THEME_APPLIED.durationMs);
  };

  return (
    <section aria-labelledby={titleId}>
      <Card className="sv-settings-card" noHoverLift>
        <h2 className="sv-settings-card-title" id={titleId}>
          Firm appearance
        </h2>
        <p className="sv-settings-line">
          Saved firm theme is stored for this device and can guide new installs. Classic ≈ Parchment, Patina ≈
          Heather, Deep Green ≈ Ink.
        </p>
        <SelectField
          id="sv-settings-firm-theme"
          className="sv-settings-narrow"
          label="Firm default theme"
          value={chosen}
          disabled={locked}
          options={THEME_OPTIONS}
          onChange={(event) => {
            if (isThemeId(event.target.value)) setChosen(event.target.value);
          }}
        />
        <div className="sv-settings-actions">
          <Button
            variant="primary"
            disabled={saving || locked}
            aria-busy={saving || undefined}
            onClick={() => void saveFirmDefault()}
          >
            {saving ? "Saving…" : "Save firm theme default"}
          </Button>
          <Button onClick={applyHere}>Apply theme to this app</Button>
        </div>
        {firmConfig.state === "unreadable" ? (
          <p className="sv-settings-status sv-settings-status--error" role="alert">
            {FIRM_CONFIG_UNREADABLE}
          </p>
        ) : null}
        <SettingsStatusLine status={status} label="Theme status" />
        <p className="sv-settings-note">
          “Apply theme to this app” only updates appearance here. “Save firm theme default” only writes the
          theme key; it does not change county, firm, or caption defaults.
        </p>
        <hr className="sv-settings-divider" />
        <FirmLogoSection />
      </Card>
    </section>
  );
}
