// The routed screens, for whoever is signed in. Each guard is given the answer
// of the permission check for this person.
import { BrowserRouter } from "react-router";
import { useAuth } from "../auth/AuthProvider";
import { AdminOverviewScreen } from "../admin/AdminOverviewScreen";
import { TemplatesScreen } from "../admin/TemplatesScreen";
import { AuditScreen } from "../audit/AuditScreen";
import { DiagnosticsScreen } from "../diagnostics/DiagnosticsScreen";
import { HomeScreen } from "../home/HomeScreen";
import { ProfileScreen } from "../profile/ProfileScreen";
import { SettingsScreen } from "../settings/SettingsScreen";
import { CaseWorkspaceScreen } from "../workspace/CaseWorkspaceScreen";
import { AppRoutes } from "./AppRoutes";
import { RoutedPlaceholder } from "./RoutedPlaceholder";
import { routePermissionsFor } from "./routePermissions";

const SCREENS = {
  home: <HomeScreen />,
  newCase: <CaseWorkspaceScreen />,
  caseWorkspace: <CaseWorkspaceScreen />,
  profiles: <ProfileScreen />,
  audit: <AuditScreen />,
  settings: <SettingsScreen />,
  adminOverview: <AdminOverviewScreen />,
  templates: <TemplatesScreen />,
  diagnostics: <DiagnosticsScreen />,
};

export function SignedInRoutes() {
  const { user, isGuest } = useAuth();
  return (
    <AppRoutes
      permissions={routePermissionsFor(user, isGuest)}
      screens={SCREENS}
      placeholder={(screen) => <RoutedPlaceholder screen={screen} />}
    />
  );
}

/** The router opens at the page's current path, so a reload or a sign-in returns to the same screen. */
export function SignedInApp() {
  return (
    <BrowserRouter>
      <SignedInRoutes />
    </BrowserRouter>
  );
}
