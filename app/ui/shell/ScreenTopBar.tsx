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
   * Given, the back, home and profile actions ask it to go to their path
   * instead of going there themselves, so a screen can hold on to unsaved work.
   */
  guardNavigation?: (to: string) => void;
}

export function ScreenTopBar({ guardNavigation, ...props }: ScreenTopBarProps) {
  const { user, isGuest, logout } = useAuth();
  const navigate = useNavigate();
  const [themePickerOpen, setThemePickerOpen] = useState(false);
  const guarded =
    guardNavigation === undefined
      ? {}
      : {
          onHome: () => guardNavigation("/"),
          onBack: () => guardNavigation(props.backTo ?? "/"),
        };
  return (
    <>
      <TopBar
        {...props}
        {...guarded}
        userName={user?.name ?? "Guest"}
        userInitials={user?.initials.trim() ?? ""}
        permissions={routePermissionsFor(user, isGuest)}
        onOpenProfile={() =>
          guardNavigation === undefined ? void navigate("/profiles") : guardNavigation("/profiles")
        }
        onOpenTheme={() => setThemePickerOpen(true)}
        onSignOut={logout}
      />
      <ThemePicker open={themePickerOpen} onClose={() => setThemePickerOpen(false)} />
    </>
  );
}
