// Which screen answers which path, and who may open it. The router is built
// from this table; the screens themselves are supplied by whoever mounts it.

export type ScreenName =
  | "home"
  | "newCase"
  | "caseWorkspace"
  | "audit"
  | "diagnostics"
  | "settings"
  | "adminOverview"
  | "templates"
  | "profiles";

export type RouteGuardKind = "signedIn" | "audit" | "admin" | "templates";

export interface RouteEntry {
  /** The child path under "/"; null for the index route. */
  path: string | null;
  screen: ScreenName;
  guard: RouteGuardKind;
}

export const ROUTE_TABLE: readonly RouteEntry[] = [
  { path: null, screen: "home", guard: "signedIn" },
  { path: "case/new", screen: "newCase", guard: "signedIn" },
  { path: "case/:id", screen: "caseWorkspace", guard: "signedIn" },
  { path: "audit", screen: "audit", guard: "audit" },
  { path: "diagnostics", screen: "diagnostics", guard: "admin" },
  { path: "settings", screen: "settings", guard: "admin" },
  { path: "admin", screen: "adminOverview", guard: "admin" },
  { path: "admin/templates", screen: "templates", guard: "templates" },
  { path: "profiles", screen: "profiles", guard: "signedIn" },
];

/** The answers of the three permission checks for the signed-in person. */
export interface RoutePermissions {
  canViewAuditLog: boolean;
  canAccessAdmin: boolean;
  canManageTemplates: boolean;
}

/** Whether a guard lets the person through; everyone here is signed in already. */
export function guardAllows(guard: RouteGuardKind, permissions: RoutePermissions): boolean {
  switch (guard) {
    case "signedIn":
      return true;
    case "audit":
      return permissions.canViewAuditLog;
    case "admin":
      return permissions.canAccessAdmin;
    case "templates":
      return permissions.canManageTemplates;
  }
}

/** The screen titles the placeholders show until the screens themselves exist. */
export const SCREEN_TITLES: Readonly<Record<ScreenName, string>> = {
  home: "Home",
  newCase: "New Case",
  caseWorkspace: "Case workspace",
  audit: "Audit Log",
  diagnostics: "Diagnostics",
  settings: "Settings",
  adminOverview: "Admin overview",
  templates: "Templates",
  profiles: "Profile Management",
};
