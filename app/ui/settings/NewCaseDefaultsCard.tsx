// "New case & document defaults": what every new case's form starts with.
// Saving writes the seven keys one by one and never the firm's theme.
import { useId, useState, type FormEvent } from "react";
import { DataStore } from "../../data/dataStore";
import { Button } from "../shared/Button";
import { Card } from "../shared/Card";
import { SelectField, TextAreaField, TextField } from "../shared/fields";
import { useTimedMessage } from "../shared/useTimedMessage";
import { SettingsStatusLine } from "./SettingsStatusLine";
import {
  COUNTY_OPTIONS,
  DEFAULTS_SAVED,
  EMPTY_FIRM_DEFAULTS,
  FIRM_CONFIG_UNREADABLE,
  MONTH_OPTIONS,
  firmDefaultsFormFrom,
  firmDefaultsWrites,
  type FirmConfigRead,
  type FirmDefaultsForm,
  type SettingsStatus,
} from "./settingsRules";
import { useStillShown } from "../shared/useStillShown";

export interface NewCaseDefaultsCardProps {
  firmConfig: FirmConfigRead;
}

export function NewCaseDefaultsCard({ firmConfig }: NewCaseDefaultsCardProps) {
  const titleId = useId();
  const shown = useStillShown();
  const [form, setForm] = useState<FirmDefaultsForm>(() =>
    firmConfig.state === "read" ? firmDefaultsFormFrom(firmConfig.config) : EMPTY_FIRM_DEFAULTS,
  );
  const [adopted, setAdopted] = useState(firmConfig);
  if (firmConfig !== adopted) {
    setAdopted(firmConfig);
    if (firmConfig.state === "read") setForm(firmDefaultsFormFrom(firmConfig.config));
  }
  const [saving, setSaving] = useState(false);
  // Until the stored defaults are shown, an edit or a save would overwrite them with blanks.
  const locked = firmConfig.state !== "read";
  const [status, show] = useTimedMessage<SettingsStatus | null>(null);

  const set =
    (field: keyof FirmDefaultsForm) =>
    (event: { target: { value: string } }): void =>
      setForm((current) => ({ ...current, [field]: event.target.value }));

  // A failing write is left to the global error capture; the screen reports only success.
  const save = async (event: FormEvent<HTMLFormElement>): Promise<void> => {
    event.preventDefault();
    if (saving || locked) return;
    setSaving(true);
    try {
      for (const [key, value] of firmDefaultsWrites(form)) await DataStore.setFirmConfig(key, value);
    } finally {
      if (shown.current) setSaving(false);
    }
    if (shown.current) show(DEFAULTS_SAVED, DEFAULTS_SAVED.durationMs);
  };

  return (
    <section aria-labelledby={titleId}>
      <Card className="sv-settings-card" noHoverLift>
        <h2 className="sv-settings-card-title" id={titleId}>
          New case &amp; document defaults
        </h2>
        <p className="sv-settings-line">
          Prefill the case workspace for each new matter (county, firm block, caption submission month/year).
          Leave blank to use built-in fallbacks.
        </p>
        <form className="sv-settings-defaults" onSubmit={(event) => void save(event)} noValidate>
          <SelectField
            id="sv-settings-default-county"
            disabled={locked}
            label="Default county"
            value={form.county}
            options={COUNTY_OPTIONS}
            onChange={set("county")}
          />
          <TextField
            id="sv-settings-default-firm-name"
            disabled={locked}
            label="Default firm name"
            autoComplete="off"
            value={form.firmName}
            onChange={set("firmName")}
          />
          <TextAreaField
            id="sv-settings-default-firm-address"
            disabled={locked}
            className="sv-settings-wide"
            label="Default firm address"
            rows={3}
            value={form.firmAddress}
            onChange={set("firmAddress")}
          />
          <TextField
            id="sv-settings-default-firm-phone"
            disabled={locked}
            label="Default firm phone"
            autoComplete="off"
            value={form.firmPhone}
            onChange={set("firmPhone")}
          />
          <TextField
            id="sv-settings-default-firm-fax"
            disabled={locked}
            label="Default firm fax"
            autoComplete="off"
            value={form.firmFax}
            onChange={set("firmFax")}
          />
          <SelectField
            id="sv-settings-default-submission-month"
            disabled={locked}
            label="Default submission month"
            value={form.submissionMonth}
            options={MONTH_OPTIONS}
            onChange={set("submissionMonth")}
          />
          <TextField
            id="sv-settings-default-submission-year"
            disabled={locked}
            label="Default submission year"
            placeholder="e.g. 2026"
            autoComplete="off"
            inputMode="numeric"
            value={form.submissionYear}
            onChange={set("submissionYear")}
          />
          <div className="sv-settings-actions sv-settings-wide">
            <Button
              type="submit"
              variant="primary"
              disabled={saving || locked}
              aria-busy={saving || undefined}
            >
              {saving ? "Saving…" : "Save new case defaults"}
            </Button>
          </div>
        </form>
        {firmConfig.state === "unreadable" ? (
          <p className="sv-settings-status sv-settings-status--error" role="alert">
            {FIRM_CONFIG_UNREADABLE}
          </p>
        ) : null}
        <SettingsStatusLine status={status} label="Defaults status" />
      </Card>
    </section>
  );
}
