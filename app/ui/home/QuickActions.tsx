// The three ways out of the home screen, faded up one after another.
import { Card } from "../shared/Card";

export interface QuickActionsProps {
  /** With no cases on file the grid is laid out as the screen's centrepiece. */
  empty: boolean;
  onNewCase: () => void;
  onGenerate: () => void;
  onProfiles: () => void;
}

const FADE_STEP_MS = 50;

export function QuickActions({ empty, onNewCase, onGenerate, onProfiles }: QuickActionsProps) {
  const actions = [
    {
      title: "New Case",
      line: "Open a blank matter and capture case details.",
      label: "Start a new case",
      run: onNewCase,
    },
    {
      title: "Generate",
      line: "Pick a case, choose a template, and build filings.",
      label: "Generate documents for a case",
      run: onGenerate,
    },
    {
      title: "Profiles",
      line: "Review roster members, roles, and PIN access.",
      label: "Manage attorney and staff profiles",
      run: onProfiles,
    },
  ];
  return (
    <section className="sv-home-actions-region" aria-label="Quick actions">
      <ul className={empty ? "sv-home-actions sv-home-actions--empty" : "sv-home-actions"}>
        {actions.map((action, index) => (
          <li
            key={action.title}
            className="sv-fade-up"
            style={{ animationDelay: `${index * FADE_STEP_MS}ms` }}
          >
            <Card className="sv-action-card" ariaLabel={action.label} onClick={action.run}>
              <span className="sv-action-title">{action.title}</span>
              <span className="sv-action-line">{action.line}</span>
            </Card>
          </li>
        ))}
      </ul>
    </section>
  );
}
