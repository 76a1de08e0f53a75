// The pleading templates built into this release, with the version metadata
// the firm's documents are generated from. Read-only: templates ship with the
// application and are not uploaded, edited or synchronised here.
import { useEffect, useState } from "react";
import { useNavigate } from "react-router";
import { canAccessAdmin } from "../../data/permissions";
import { listTemplates } from "../../docgen/catalogue";
import { APP_VERSION } from "../../reliability/appVersion";
import { useAuth } from "../auth/AuthProvider";
import { Button } from "../shared/Button";
import { Card } from "../shared/Card";
import { EngravedText } from "../shared/EngravedText";
import { queueTelemetryEvent, recordAction } from "../shared/telemetryHelpers";
import { ScreenTopBar } from "../shell/ScreenTopBar";
import { TEMPLATES_DIAGNOSTICS_LINK, serviceBranchesText, templatesTrail } from "./adminNavigation";

export function TemplatesScreen() {
  const { user, isGuest } = useAuth();
  const isAdministrator = canAccessAdmin(user, isGuest);
  const navigate = useNavigate();
  // The catalogue is compiled in; it is read once per visit.
  const [templates] = useState(listTemplates);
  const trail = templatesTrail(isAdministrator);

  useEffect(() => {
    queueTelemetryEvent({ kind: "admin_page_opened", page: "templates" });
  }, []);

  return (
    <>
      <a className="skip-link" href="#main-content">
        Skip to main content
      </a>
      <ScreenTopBar backTo={trail.backTo} breadcrumbs={trail.breadcrumbs} />
      <main
        className="screen sv-admin-screen sv-templates-screen"
        id="main-content"
        data-screen="templates"
        tabIndex={-1}
      >
        <section className="sv-admin-header" aria-label="Templates">
          <EngravedText as="h1" className="sv-admin-title">
            Templates
          </EngravedText>
          <p className="sv-admin-lead">
            Bundled petition templates — read-only. Clause-level detail lives in{" "}
            <code className="sv-code">src/templates</code>.
          </p>
          <p className="sv-admin-lead">
            App release <strong>{APP_VERSION}</strong> — templates ship with the desktop build. Remote
            template sync / “last update from Ostrelle” is not enabled in this channel yet; when Console
            delivery is wired, this page will show received-at timestamps per template.
          </p>
        </section>

        <ul className="sv-templates-list" aria-label="Bundled templates">
          {templates.map((template) => (
            <li key={template.type} data-template={template.type}>
              <Card className="sv-template-card" noHoverLift>
                <h2 className="sv-template-name">
                  {template.name} <span className="sv-template-meta">({template.shortName})</span>
                </h2>
                <p className="sv-template-line">Type: {template.type}</p>
                <p className="sv-template-line">Version: {template.versionMetadata.version}</p>
                <p className="sv-template-line">Effective: {template.versionMetadata.effectiveDate}</p>
                <p className="sv-template-line">Reviewer: {template.versionMetadata.reviewer}</p>
                <p className="sv-template-line">
                  Service branches: {serviceBranchesText(template.serviceBranches)}
                </p>
                <p className="sv-template-description">{template.description}</p>
              </Card>
            </li>
          ))}
        </ul>

        {isAdministrator ? (
          <div className="sv-admin-actions">
            <Button
              onClick={() => {
                recordAction(TEMPLATES_DIAGNOSTICS_LINK.action);
                void navigate(TEMPLATES_DIAGNOSTICS_LINK.to);
              }}
            >
              {TEMPLATES_DIAGNOSTICS_LINK.label}
            </Button>
          </div>
        ) : null}
      </main>
    </>
  );
}
