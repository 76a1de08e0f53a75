// The form card's tab list. Only the active tab is in the tab order; the
// arrow keys, Home and End move between tabs the way a tab list does.
import type { KeyboardEvent, ReactNode } from "react";
import { WORKSPACE_TABS, type WorkspaceTabId } from "./intakeFields";
import { indexAfterArrowKey } from "../shared/keyboardNavigation";

export function workspaceTabId(tab: WorkspaceTabId): string {
  return `case-ws-tab-${tab}`;
}

export function workspacePanelId(tab: WorkspaceTabId): string {
  return `case-ws-panel-${tab}`;
}

export interface WorkspaceTabsProps {
  active: WorkspaceTabId;
  onSelect: (tab: WorkspaceTabId) => void;
  /** The active tab's panel. */
  children: ReactNode;
}

export function WorkspaceTabs({ active, onSelect, children }: WorkspaceTabsProps) {
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>): void => {
    const index = WORKSPACE_TABS.findIndex((tab) => tab.id === active);
    const next = indexAfterArrowKey(event.key, index, WORKSPACE_TABS.length);
    const tab = next === null ? undefined : WORKSPACE_TABS[next];
    if (tab === undefined) return;
    event.preventDefault();
    onSelect(tab.id);
    // The new tab button exists only after the re-render.
    requestAnimationFrame(() => document.getElementById(workspaceTabId(tab.id))?.focus());
  };

  return (
    <div className="sv-ws-tabs">
      <div className="sv-ws-tablist" role="tablist" aria-label="Case form tabs" onKeyDown={onKeyDown}>
        {WORKSPACE_TABS.map((tab) => {
          const selected = tab.id === active;
          return (
            <button
              key={tab.id}
              type="button"
              role="tab"
              id={workspaceTabId(tab.id)}
              className={selected ? "sv-ws-tab sv-ws-tab--active" : "sv-ws-tab"}
              aria-selected={selected}
              aria-controls={workspacePanelId(tab.id)}
              tabIndex={selected ? 0 : -1}
              onClick={() => onSelect(tab.id)}
            >
              {tab.label}
            </button>
          );
        })}
      </div>
      <div
        className="sv-ws-tabpanel"
        role="tabpanel"
        id={workspacePanelId(active)}
        aria-labelledby={workspaceTabId(active)}
      >
        {children}
      </div>
    </div>
  );
}
