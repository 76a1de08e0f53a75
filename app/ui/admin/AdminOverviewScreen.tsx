// The administrator's landing page: the size of the active roster and the
// ways on to the firm's settings, diagnostics and audit log.
import { useEffect, useState } from "react";
import { useNavigate } from "react-router";
import { DataStore } from "../../data/dataStore";
import { usePractice } from "../practice/PracticeProvider";
import { Button } from "../shared/Button";
import { Card } from "../shared/Card";
import { EngravedText } from "../shared/EngravedText";
import { queueTelemetryEvent, recordAction } from "../shared/telemetryHelpers";
import { ScreenTopBar } from "../shell/ScreenTopBar";
import { ADMIN_QUICK_LINKS, MANAGE_ROSTER_LINK, activeRosterText, type AdminLink } from "./adminNavigation";

type RosterCount = { state: "counting" } | { state: "counted"; count: number } | { state: "failed" };

export function AdminOverviewScreen() {
  const { profile: practice } = usePractice();
  const navigate = useNavigate();
  const [roster, setRoster] = useState<RosterCount>({ state: "counting" });

  useEffect(() => {
    let live = true;
    queueTelemetryEvent({ kind: "admin_page_opened", page: "overview" });
    DataStore.countActiveRosterMembers().then(
      (count) => {
        if (live) setRoster({ state: "counted", count });
      },
      () => {
        if (live) setRoster({ state: "failed" });
      },
    );
    return () => {
      live = false;
    };
  }, []);

  const follow = (link: AdminLink): void => {
    recordAction(link.action);
    void navigate(link.to);
  };

  let rosterLine;
  if (roster.state === "counting") {
    rosterLine = <p className="sv-admin-card-text">Counting active roster profiles…</p>;
  } else if (roster.state === "failed") {
    rosterLine = (
      <p className="sv-admin-card-text status-line status-error" role="alert">
        Could not count the active roster.
      </p>
    );
  } else {
    rosterLine = <p className="sv-admin-card-text">{activeRosterText(roster.count)}</p>;
  }

  return (
    <>
      <a className="skip-link" href="#main-content">
        Skip to main content
      </a>
      <ScreenTopBar backTo="/" breadcrumbs={[{ label: "Home", to: "/" }, { label: "Admin overview" }]} />
      <main
        className="screen sv-admin-screen"
        id="main-content"
        data-screen="adminOverview"
        data-roster={roster.state}
        tabIndex={-1}
      >
        <section className="sv-admin-header" aria-label="Admin overview">
          <EngravedText as="h1" className="sv-admin-title">
            Admin overview
          </EngravedText>
          <p className="sv-admin-lead">Firm: {practice.label}.</p>
        </section>

        <ul className="sv-admin-cards">
          <li>
            <Card className="sv-admin-card" noHoverLift>
              <h2 className="sv-admin-card-title">Active roster</h2>
              {rosterLine}
              <div className="sv-admin-actions">
                <Button variant="primary" onClick={() => follow(MANAGE_ROSTER_LINK)}>
                  {MANAGE_ROSTER_LINK.label}
                </Button>
              </div>
            </Card>
          </li>
          <li>
            <Card className="sv-admin-card" noHoverLift>
              <h2 className="sv-admin-card-title">Quick links</h2>
              <div className="sv-admin-actions">
                {ADMIN_QUICK_LINKS.map((link) => (
                  <Button key={link.to} onClick={() => follow(link)}>
                    {link.label}
                  </Button>
                ))}
              </div>
            </Card>
          </li>
        </ul>
      </main>
    </>
  );
}
