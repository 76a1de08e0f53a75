import type { ReactNode } from "react";
import { Navigate, Route } from "react-router";
import { AdminGuard, AuditGuard, TemplatesGuard } from "./guards";
import { PageTransitionHost, TransitionRoutes } from "./PageTransitionHost";
import { ScreenPlaceholder } from "./ScreenPlaceholder";
import {
  ROUTE_TABLE,
  guardAllows,
  type RouteGuardKind,
  type RoutePermissions,
  type ScreenName,
} from "./routeTable";

export interface AppRoutesProps {
  permissions: RoutePermissions;
  /** The screens that exist so far; any other shows its placeholder. */
  screens?: Partial<Record<ScreenName, ReactNode>>;
  /** What stands in for a screen not supplied; a bare titled page by default. */
  placeholder?: (screen: ScreenName) => ReactNode;
}

const defaultPlaceholder = (screen: ScreenName): ReactNode => <ScreenPlaceholder screen={screen} />;

function guarded(guard: RouteGuardKind, permissions: RoutePermissions, element: ReactNode): ReactNode {
  const allowed = guardAllows(guard, permissions);
  switch (guard) {
    case "signedIn":
      return element;
    case "audit":
      return <AuditGuard allowed={allowed}>{element}</AuditGuard>;
    case "admin":
      return <AdminGuard allowed={allowed}>{element}</AdminGuard>;
    case "templates":
      return <TemplatesGuard allowed={allowed}>{element}</TemplatesGuard>;
  }
}

/** The signed-in routes; must sit inside a router. */
export function AppRoutes({ permissions, screens = {}, placeholder = defaultPlaceholder }: AppRoutesProps) {
  return (
    <TransitionRoutes>
      <Route path="/" element={<PageTransitionHost />}>
        {ROUTE_TABLE.map((entry) => {
          const element = guarded(
            entry.guard,
            permissions,
            screens[entry.screen] ?? placeholder(entry.screen),
          );
          return entry.path === null ? (
            <Route key={entry.screen} index element={element} />
          ) : (
            <Route key={entry.screen} path={entry.path} element={element} />
          );
        })}
        <Route path="*" element={<Navigate to="/" replace />} />
      </Route>
    </TransitionRoutes>
  );
}
