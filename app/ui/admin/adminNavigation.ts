// Where the administration screens lead, with the usage action each link
// records and the top-bar trail each screen shows.
import type { Breadcrumb } from "../shell/TopBar";

export interface AdminLink {
  label: string;
  to: string;
  /** The usage action recorded when the link is followed. */
  action: string;
}

export const MANAGE_ROSTER_LINK: AdminLink = {
  label: "Manage roster",
  to: "/profiles",
  action: "admin_nav_profiles",
};

export const ADMIN_QUICK_LINKS: readonly AdminLink[] = [
  { label: "Firm settings", to: "/settings", action: "admin_nav_settings" },
  { label: "Diagnostics", to: "/diagnostics", action: "admin_nav_diagnostics" },
  { label: "Audit log", to: "/audit", action: "admin_nav_audit" },
];

export const TEMPLATES_DIAGNOSTICS_LINK: AdminLink = {
  label: "Open Diagnostics",
  to: "/diagnostics",
  action: "templates_open_diagnostics",
};

/** The roster card's statement of how many profiles are active. */
export function activeRosterText(count: number): string {
  return `${count} ${count === 1 ? "profile is" : "profiles are"} in use on the active roster.`;
}

export interface ScreenTrail {
  backTo: string;
  breadcrumbs: readonly Breadcrumb[];
}

/**
 * Administrators reach the templates from the admin overview and go back
 * there; attorneys reach them from home.
 */
export function templatesTrail(isAdministrator: boolean): ScreenTrail {
  return isAdministrator
    ? {
        backTo: "/admin",
        breadcrumbs: [{ label: "Home", to: "/" }, { label: "Admin", to: "/admin" }, { label: "Templates" }],
      }
    : { backTo: "/", breadcrumbs: [{ label: "Home", to: "/" }, { label: "Templates" }] };
}

/** The service branches a template is limited to, or "all" when it is offered in every branch. */
export function serviceBranchesText(serviceBranches: readonly string[] | undefined): string {
  return serviceBranches === undefined || serviceBranches.length === 0 ? "all" : serviceBranches.join(", ");
}
