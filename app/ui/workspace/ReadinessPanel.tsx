// What a notice still needs before it can be generated, or, once everything
// is there, where those fields live. The fields themselves stay on the tabs.
import { Fragment } from "react";
import type { ReadinessRow, ReadinessSummary } from "../../docgen/catalogue";
import { WORKSPACE_TABS, type WorkspaceTabId } from "./intakeFields";

export interface ReadinessPanelProps {
  summary: ReadinessSummary;
  templateName: string;
  onShowTab: (tab: WorkspaceTabId) => void;
  /** Switches to the row's tab and brings its field into view. */
  onShowField: (tab: WorkspaceTabId, key: ReadinessRow["workspaceKey"]) => void;
}

function TabNameList() {
  return (
    <>
      {WORKSPACE_TABS.map((tab, index) => {
        const last = index === WORKSPACE_TABS.length - 1;
        const separator = index === 0 ? "" : last ? ", and " : ", ";
        return (
          <Fragment key={tab.id}>
            {separator}
            <em>{tab.label}</em>
          </Fragment>
        );
      })}
    </>
  );
}

export function ReadinessPanel({ summary, templateName, onShowTab, onShowField }: ReadinessPanelProps) {
  if (summary.state === "complete") {
    return (
      <div className="sv-readiness sv-readiness--complete">
        <p>
          {"Everything for this filing lives in the "}
          <TabNameList />
          {" tabs above. Edit there once; this panel no longer repeats those fields."}
        </p>
        <p className="sv-readiness-tabs">
          {"This filing draws from: "}
          {WORKSPACE_TABS.map((tab, index) => (
            <Fragment key={tab.id}>
              {index > 0 ? " | " : null}
              <button type="button" className="sv-link-button" onClick={() => onShowTab(tab.id)}>
                {tab.label}
              </button>
            </Fragment>
          ))}
        </p>
        <p>Edit any of these tabs to make changes before generating.</p>
      </div>
    );
  }
  return (
    <div className="sv-readiness sv-readiness--incomplete">
      <div className="sv-readiness-card" role="group" aria-labelledby="case-ws-required-heading">
        <h4 id="case-ws-required-heading">Required for this filing</h4>
        <ul className="sv-readiness-list">
          {summary.rows.map((row) => (
            <li
              key={row.workspaceKey}
              className={row.filled ? "sv-readiness-row sv-readiness-row--filled" : "sv-readiness-row"}
            >
              <span className="sv-readiness-mark" aria-label={row.filled ? "Filled" : "Missing"}>
                {row.filled ? "✓" : "✗"}
              </span>
              {row.filled ? (
                <span>{row.label}</span>
              ) : (
                <button
                  type="button"
                  className="sv-link-button"
                  onClick={() => onShowField(row.tab, row.workspaceKey)}
                >
                  {row.label}
                </button>
              )}
            </li>
          ))}
        </ul>
      </div>
      {summary.emptyOptional.length > 0 ? (
        <>
          <hr className="sv-readiness-separator" />
          <div className="sv-readiness-card" role="group" aria-labelledby="case-ws-optional-heading">
            <h4 id="case-ws-optional-heading">Optional</h4>
            <ul className="sv-readiness-list sv-readiness-list--optional">
              {summary.emptyOptional.map((field) => (
                <li key={field.caseKey}>{`${field.label} — ${field.note}`}</li>
              ))}
            </ul>
          </div>
        </>
      ) : null}
      <p className="sv-readiness-closing">
        {"When you are ready, use the "}
        <em>{`Generate ${templateName}`}</em>
        {" button at the bottom of this page to build and download the Word file."}
      </p>
    </div>
  );
}
