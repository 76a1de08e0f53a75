import { useRef, useState, type ReactNode } from "react";
import { Link, useLocation } from "react-router";
import { useDismiss } from "./dismiss";
import { NAV_DRAWER_ID, NavigationDrawer } from "./NavigationDrawer";
import type { RoutePermissions } from "./routeTable";
import { userInitialsFor } from "./userInitials";

export const PRODUCT_LOGO_SRC = "/scrivane-logo.png";

export interface Breadcrumb {
  label: string;
  /** A path inside the application. */
  to?: string;
  /** A link that leaves the application. */
  href?: string;
}

export interface TopBarProps {
  backTo?: string;
  /** Replaces navigation home, for screens that must ask about unsaved work first. */
  onHome?: () => void;
  /** Replaces the back link, for the same reason. */
  onBack?: () => void;
  /** Replaces the drawer's navigation to another path, for the same reason. */
  onNavigate?: (to: string) => void;
  breadcrumbs?: readonly Breadcrumb[];
  actions?: ReactNode;
  userName?: string;
  userInitials?: string;
  permissions: RoutePermissions;
  onOpenProfile: () => void;
  onOpenTheme: () => void;
  onSignOut: () => void;
}

function Crumb({ crumb, current, onHome }: { crumb: Breadcrumb; current: boolean; onHome?: () => void }) {
  const currentMark = current ? ("page" as const) : undefined;
  if (crumb.to === "/" && onHome !== undefined) {
    return (
      <button type="button" aria-current={currentMark} onClick={onHome}>
        {crumb.label}
      </button>
    );
  }
  if (crumb.to !== undefined) {
    return (
      <Link to={crumb.to} aria-current={currentMark}>
        {crumb.label}
      </Link>
    );
  }
  if (crumb.href !== undefined) {
    return (
      <a href={crumb.href} aria-current={currentMark} rel="noreferrer">
        {crumb.label}
      </a>
    );
  }
  return <span aria-current={currentMark}>{crumb.label}</span>;
}

export function TopBar({
  backTo,
  onHome,
  onBack,
  onNavigate,
  breadcrumbs = [],
  actions,
  userName = "Guest",
  userInitials,
  permissions,
  onOpenProfile,
  onOpenTheme,
  onSignOut,
}: TopBarProps) {
  const { pathname } = useLocation();
  const [menuOpen, setMenuOpen] = useState(false);
  const [drawerOpen, setDrawerOpen] = useState(false);
  const [seenPath, setSeenPath] = useState(pathname);
  if (seenPath !== pathname) {
    setSeenPath(pathname);
    setMenuOpen(false);
    setDrawerOpen(false);
  }

  const menuArea = useRef<HTMLDivElement>(null);
  const menuButton = useRef<HTMLButtonElement>(null);
  const drawerPanel = useRef<HTMLElement>(null);
  const drawerButton = useRef<HTMLButtonElement>(null);
  useDismiss(menuOpen, [menuArea], () => setMenuOpen(false));
  useDismiss(drawerOpen, [drawerPanel, drawerButton], () => setDrawerOpen(false));

  // The chosen item disappears with the menu, so focus goes back to the menu
  // button first; a dialog the item opens then returns focus there too.
  const choose = (action: () => void) => () => {
    setMenuOpen(false);
    menuButton.current?.focus();
    action();
  };

  const logo = <img className="topbar-logo" src={PRODUCT_LOGO_SRC} width={550} height={112} alt="Scrivane" />;
  const showTrail = backTo !== undefined || onBack !== undefined || breadcrumbs.length > 0;

  return (
    <header className="topbar">
      <div className="topbar-brand-column">
        {onHome !== undefined ? (
          <button type="button" className="topbar-brand" aria-label="Scrivane, go to home" onClick={onHome}>
            {logo}
          </button>
        ) : (
          <Link to="/" className="topbar-brand" aria-label="Scrivane, go to home">
            {logo}
          </Link>
        )}
        {showTrail ? (
          <div className="topbar-trail">
            {onBack !== undefined ? (
              <button type="button" className="topbar-back" aria-label="Go back" onClick={onBack}>
                ←
              </button>
            ) : backTo !== undefined ? (
              <Link to={backTo} className="topbar-back" aria-label="Go back">
                ←
              </Link>
            ) : null}
            {breadcrumbs.length > 0 ? (
              <nav className="breadcrumbs" aria-label="Breadcrumb">
                <ol>
                  {breadcrumbs.map((crumb, index) => (
                    <li key={`${index}-${crumb.label}`}>
                      <Crumb crumb={crumb} current={index === breadcrumbs.length - 1} onHome={onHome} />
                    </li>
                  ))}
                </ol>
              </nav>
            ) : null}
          </div>
        ) : null}
      </div>
      <div className="topbar-centre" />
      <div className="topbar-actions">
        {actions}
        <div className="user-menu-area" ref={menuArea}>
          <button
            type="button"
            className="user-menu-button"
            ref={menuButton}
            aria-label="User menu"
            aria-haspopup="menu"
            aria-expanded={menuOpen}
            onClick={() => setMenuOpen((open) => !open)}
          >
            <span className="user-initials" aria-hidden="true">
              {userInitialsFor(userInitials, userName)}
            </span>
            <span className="user-name">{userName}</span>
            <span aria-hidden="true">▾</span>
          </button>
          {menuOpen ? (
            <div className="user-menu" role="menu" aria-label="User menu dropdown">
              <button type="button" role="menuitem" onClick={choose(onOpenProfile)}>
                Profile
              </button>
              <button type="button" role="menuitem" onClick={choose(onOpenTheme)}>
                Theme
              </button>
              <hr role="separator" />
              <button type="button" role="menuitem" onClick={choose(onSignOut)}>
                Sign Out
              </button>
            </div>
          ) : null}
        </div>
        <button
          type="button"
          className="menu-button"
          ref={drawerButton}
          aria-label={drawerOpen ? "Close menu" : "Open menu"}
          aria-controls={NAV_DRAWER_ID}
          aria-expanded={drawerOpen}
          onClick={() => setDrawerOpen((open) => !open)}
        >
          <span />
          <span />
          <span />
        </button>
      </div>
      <NavigationDrawer
        open={drawerOpen}
        permissions={permissions}
        currentPath={pathname}
        onClose={() => setDrawerOpen(false)}
        onNavigate={onNavigate}
        panelRef={drawerPanel}
      />
    </header>
  );
}
