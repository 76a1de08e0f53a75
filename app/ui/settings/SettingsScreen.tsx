// Firm settings for administrators: appearance and logo, the defaults every
// new case starts with, the practice profile, telemetry consent and its queue,
// application updates, and a copy of the database file. Each card owns its
// own actions and status line; the screen loads the firm configuration the
// first two share.
import { useEffect, useState } from "react";
import { useNavigate } from "react-router";
import { DataStore } from "../../data/dataStore";
import { CourtClosuresCard } from "../deadlines/CourtClosuresCard";
import { Button } from "../shared/Button";
import { EngravedText } from "../shared/EngravedText";
import { queueTelemetryEvent } from "../shared/telemetryHelpers";
import { ScreenTopBar } from "../shell/ScreenTopBar";
import { FirmAppearanceCard } from "./FirmAppearanceCard";
import { FirmDatabaseCard } from "./FirmDatabaseCard";
import { NewCaseDefaultsCard } from "./NewCaseDefaultsCard";
import { OperationalDataCard } from "./OperationalDataCard";
import { PracticeCard } from "./PracticeCard";
import { TelemetryCard } from "./TelemetryCard";
import { UpdatePanel } from "./UpdatePanel";
import type { FirmConfigRead } from "./settingsRules";
import "./settings.css";

const CONFIG_STATE_ATTRIBUTE: Record<FirmConfigRead["state"], string> = {
  loading: "loading",
  read: "ready",
  unreadable: "unreadable",
};

export function SettingsScreen() {
  const navigate = useNavigate();
  const [firmConfig, setFirmConfig] = useState<FirmConfigRead>({ state: "loading" });

  useEffect(() => {
    let shown = true;
    queueTelemetryEvent({ kind: "admin_page_opened", page: "settings" });
    // A failing read locks the fields it would have filled, and is still left
    // to the global error capture.
    void DataStore.listFirmConfig().then(
      (config) => {
        if (shown) setFirmConfig({ state: "read", config });
      },
      (failure: unknown) => {
        if (shown) setFirmConfig({ state: "unreadable" });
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
        data-config={CONFIG_STATE_ATTRIBUTE[firmConfig.state]}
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
          <FirmAppearanceCard firmConfig={firmConfig} />
          <NewCaseDefaultsCard firmConfig={firmConfig} />
          <CourtClosuresCard />
          <PracticeCard />
          <TelemetryCard />
          <UpdatePanel />
          <OperationalDataCard />
          <FirmDatabaseCard />
        </div>
      </main>
    </>
  );
}
