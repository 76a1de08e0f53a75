// The top bar as every signed-in screen shows it: the signed-in person, their
// menu entries, and a theme picker of the screen's own.
import { useState } from "react";
import { useNavigate } from "react-router";
import { useAuth } from "../auth/AuthProvider";
import { ThemePicker } from "../theme/ThemePicker";
import { routePermissionsFor } from "./routePermissions";
import { TopBar, type TopBarProps } from "./TopBar";

export type ScreenTopBarProps = Pick<TopBarProps, "backTo" | "onHome" | "onBack" | "breadcrumbs" | "actions">;

export function ScreenTopBar(props: ScreenTopBarProps) {
  const { user, isGuest, logout } = useAuth();
  const navigate = useNavigate();
  const [themePickerOpen, setThemePickerOpen] = useState(false);
  return (
    <>
      <TopBar
        {...props}
        userName={user?.name ?? "Guest"}
        userInitials={user?.initials.trim() ?? ""}
        permissions={routePermissionsFor(user, isGuest)}
        onOpenProfile={() => void navigate("/profiles")}
        onOpenTheme={() => setThemePickerOpen(true)}
        onSignOut={logout}
      />
      <ThemePicker open={themePickerOpen} onClose={() => setThemePickerOpen(false)} />
    </>
  );
}
