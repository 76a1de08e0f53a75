// The top bar as every signed-in screen shows it: the signed-in person, their
// menu entries, and a theme picker of the screen's own.
import { useState } from "react";
import { useNavigate } from "react-router";
import { useAuth } from "../auth/AuthProvider";
import { ThemePicker } from "../theme/ThemePicker";
import { routePermissionsFor } from "./routePermissions";
import { TopBar, type TopBarProps } from "./TopBar";

export interface ScreenTopBarProps extends Pick<
  TopBarProps,
  "backTo" | "onHome" | "onBack" | "breadcrumbs" | "actions"
> {
  /**
   * Given, every way out of the screen (back, home, profile, the drawer's
   * links, signing out) hands it the leaving instead of leaving at once, so a
   * screen can hold on to unsaved work and leave later, or not at all.
   */
  guardLeaving?: (leave: () => void) => void;
}

export function ScreenTopBar({ guardLeaving, ...props }: ScreenTopBarProps) {
  const { user, isGuest, logout } = useAuth();
  const navigate = useNavigate();
  const [themePickerOpen, setThemePickerOpen] = useState(false);
  const goTo = (to: string) => () => void navigate(to);
  const guarded =
    guardLeaving === undefined
      ? {}
      : {
          onHome: () => guardLeaving(goTo("/")),
          onBack: () => guardLeaving(goTo(props.backTo ?? "/")),
          onNavigate: (to: string) => guardLeaving(goTo(to)),
        };
  return (
    <>
      <TopBar
        {...props}
        {...guarded}
        userName={user?.name ?? "Guest"}
        userInitials={user?.initials.trim() ?? ""}
        permissions={routePermissionsFor(user, isGuest)}
        onOpenProfile={guardLeaving === undefined ? goTo("/profiles") : () => guardLeaving(goTo("/profiles"))}
        onOpenTheme={() => setThemePickerOpen(true)}
        onSignOut={guardLeaving === undefined ? logout : () => guardLeaving(logout)}
      />
      <ThemePicker open={themePickerOpen} onClose={() => setThemePickerOpen(false)} />
    </>
  );
}
