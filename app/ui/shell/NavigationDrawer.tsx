import type { MouseEvent, RefObject } from "react";
import { Link } from "react-router";
import { OverlayLayer } from "../shared/OverlayLayer";
import type { RoutePermissions } from "./routeTable";

export const NAV_DRAWER_ID = "app-nav-drawer";

export interface NavigationLink {
  label: string;
  to: string;
}

export interface NavigationGroups {
  daily: NavigationLink[];
  administrative: NavigationLink[];
}

/** The drawer's links for a person with these permissions, in drawer order. */
export function navigationLinks(permissions: RoutePermissions): NavigationGroups {
  const daily: NavigationLink[] = [
    { label: "Home", to: "/" },
    { label: "New Case", to: "/case/new" },
    { label: "Profiles", to: "/profiles" },
  ];
  if (permissions.canViewAuditLog) daily.push({ label: "Audit Log", to: "/audit" });
  const administrative: NavigationLink[] = [];
  if (permissions.canAccessAdmin) administrative.push({ label: "Admin overview", to: "/admin" });
  if (permissions.canManageTemplates)
    administrative.push({ label: "Templates (admin)", to: "/admin/templates" });
  if (permissions.canAccessAdmin) {
    administrative.push({ label: "Settings", to: "/settings" }, { label: "Diagnostics", to: "/diagnostics" });
  }
  return { daily, administrative };
}

export interface NavigationDrawerProps {
  open: boolean;
  permissions: RoutePermissions;
  currentPath: string;
  onClose: () => void;
  /** Given, a link to another path asks it to go there rather than going itself. */
  onNavigate?: (to: string) => void;
  panelRef?: RefObject<HTMLElement | null>;
}

function LinkGroup({
  name,
  links,
  currentPath,
  onClose,
  onNavigate,
}: {
  name: string;
  links: NavigationLink[];
  currentPath: string;
  onClose: () => void;
  onNavigate?: (to: string) => void;
}) {
  const follow = (to: string) => (event: MouseEvent<HTMLAnchorElement>) => {
    onClose();
    // The current path leaves nothing behind, so it needs nobody's leave.
    if (onNavigate === undefined || to === currentPath) return;
    event.preventDefault();
    onNavigate(to);
  };
  return (
    <ul aria-label={name}>
      {links.map((link) => (
        <li key={link.to}>
          <Link
            to={link.to}
            aria-current={link.to === currentPath ? "page" : undefined}
            onClick={follow(link.to)}
          >
            {link.label}
          </Link>
        </li>
      ))}
    </ul>
  );
}

export function NavigationDrawer({
  open,
  permissions,
  currentPath,
  onClose,
  onNavigate,
  panelRef,
}: NavigationDrawerProps) {
  if (!open) return null;
  const { daily, administrative } = navigationLinks(permissions);
  return (
    <OverlayLayer>
      <div className="nav-drawer-layer">
        <div className="nav-drawer-backdrop" aria-hidden="true" />
        <nav className="nav-drawer" id={NAV_DRAWER_ID} aria-label="Main menu" ref={panelRef}>
          <h2>Menu</h2>
          <hr />
          <LinkGroup
            name="Daily use navigation"
            links={daily}
            currentPath={currentPath}
            onClose={onClose}
            onNavigate={onNavigate}
          />
          {administrative.length > 0 ? (
            <>
              <hr />
              <LinkGroup
                name="Administrative navigation"
                links={administrative}
                currentPath={currentPath}
                onClose={onClose}
                onNavigate={onNavigate}
              />
            </>
          ) : null}
        </nav>
      </div>
    </OverlayLayer>
  );
}
