// Firm settings for administrators: appearance and logo, the defaults every
// new case starts with, the practice profile, telemetry consent and its queue,
// application updates, and a copy of the database file. Each card owns its
// own actions and status line; the screen loads the firm configuration the
// first two share.
import { useEffect, useState } from "react";
import { useNavigate } from "react-router";
import { DataStore } from "../../data/dataStore";
import { FirmAppearanceCard } from "../settings/FirmAppearanceCard";
import { NewCaseDefaultsCard } from "../settings/NewCaseDefaultsCard";
import { OperationalDataCard } from "../settings/OperationalDataCard";
import { PracticeCard } from "../settings/PracticeCard";
import { TelemetryCard } from "../settings/TelemetryCard";
import { UpdatePanel } from "../settings/UpdatePanel";
import { Button } from "../shared/Button";
import { EngravedText } from "../shared/EngravedText";
import { queueTelemetryEvent } from "../shared/telemetryHelpers";
import { ScreenTopBar } from "../shell/ScreenTopBar";
import "../settings/settings.css";

export function SettingsScreen() {
  const navigate = useNavigate();
  const [config, setConfig] = useState<Readonly<Record<string, string>> | null>(null);

  useEffect(() => {
    let shown = true;
    queueTelemetryEvent({ kind: "admin_page_opened", page: "settings" });
    // A failing read is left to the global error capture; the fields then start blank.
    void DataStore.listFirmConfig().then(
      (loaded) => {
        if (shown) setConfig(loaded);
      },
      (failure: unknown) => {
        if (shown) setConfig({});
        throw failure;
      },
    );
    return () => {
      shown = false;
    };
  }, []);

  return (
    <>
      <a className="skip-link" href="#main-content">
        Skip to main content
      </a>
      <ScreenTopBar backTo="/" breadcrumbs={[{ label: "Home", to: "/" }, { label: "Settings" }]} />
      <main
        className="screen sv-settings-screen"
        id="main-content"
        data-screen="settings"
        data-config={config === null ? "loading" : "ready"}
        tabIndex={-1}
      >
        <section className="sv-settings-header" aria-label="Settings">
          <EngravedText as="h1" className="sv-settings-title">
            Settings
          </EngravedText>
          <p className="sv-settings-lead">
            Firm-wide defaults, practice profile, telemetry consent, and operational export.
          </p>
          <Button className="btn-text sv-settings-admin-link" onClick={() => void navigate("/admin")}>
            Admin overview
          </Button>
        </section>
        <div className="sv-settings-cards">
          <FirmAppearanceCard config={config} />
          <NewCaseDefaultsCard config={config} />
          <PracticeCard />
          <TelemetryCard />
          <UpdatePanel />
          <OperationalDataCard />
        </div>
      </main>
    </>
  );
}
