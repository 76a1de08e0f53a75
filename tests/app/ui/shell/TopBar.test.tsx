// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { MemoryRouter, Route, Routes, useLocation } from "react-router";
import { afterEach, describe, expect, it, vi } from "vitest";
import { navigationLinks } from "../../../../app/ui/shell/NavigationDrawer";
import type { RoutePermissions } from "../../../../app/ui/shell/routeTable";
import { TopBar, type TopBarProps } from "../../../../app/ui/shell/TopBar";

const NOBODY: RoutePermissions = { canViewAuditLog: false, canAccessAdmin: false, canManageTemplates: false };
const ATTORNEY: RoutePermissions = { canViewAuditLog: true, canAccessAdmin: false, canManageTemplates: true };
const ADMIN: RoutePermissions = { canViewAuditLog: true, canAccessAdmin: true, canManageTemplates: true };

function Where() {
  return <p data-testid="path">{useLocation().pathname}</p>;
}

function renderTopBar(props: Partial<TopBarProps> = {}, path = "/profiles") {
  const handlers = { onOpenProfile: vi.fn(), onOpenTheme: vi.fn(), onSignOut: vi.fn() };
  render(
    <MemoryRouter initialEntries={[path]}>
      <Routes>
        <Route
          path="*"
          element={
            <>
              <TopBar
                permissions={ATTORNEY}
                userName="Ada Lovelace"
                userInitials=""
                {...handlers}
                {...props}
              />
              <button type="button">Elsewhere</button>
              <Where />
            </>
          }
        />
      </Routes>
    </MemoryRouter>,
  );
  return handlers;
}

afterEach(cleanup);

describe("navigationLinks", () => {
  it.each([
    { who: "the guest", permissions: NOBODY, daily: ["Home", "New Case", "Profiles"], admin: [] },
    {
      who: "an attorney",
      permissions: ATTORNEY,
      daily: ["Home", "New Case", "Profiles", "Audit Log"],
      admin: ["Templates (admin)"],
    },
    {
      who: "an administrator",
      permissions: ADMIN,
      daily: ["Home", "New Case", "Profiles", "Audit Log"],
      admin: ["Admin overview", "Templates (admin)", "Settings", "Diagnostics"],
    },
  ])("offers $who only what they may open", ({ permissions, daily, admin }) => {
    const links = navigationLinks(permissions);
    expect(links.daily.map((link) => link.label)).toEqual(daily);
    expect(links.administrative.map((link) => link.label)).toEqual(admin);
  });
});

describe("TopBar", () => {
  it("shows the user's initials, the breadcrumb trail and the current crumb", () => {
    renderTopBar({ backTo: "/", breadcrumbs: [{ label: "Home", to: "/" }, { label: "Profile Management" }] });
    const menuButton = screen.getByRole("button", { name: "User menu" });
    expect(menuButton.textContent).toBe("ALAda Lovelace▾");
    const trail = screen.getByRole("navigation", { name: "Breadcrumb" });
    expect(within(trail).getByRole("link", { name: "Home" }).getAttribute("href")).toBe("/");
    expect(within(trail).getByText("Profile Management").getAttribute("aria-current")).toBe("page");
    expect(screen.getByRole("link", { name: "Go back" }).getAttribute("href")).toBe("/");
    expect(screen.getByRole("img", { name: "Scrivane" }).getAttribute("src")).toBe("/scrivane-logo.png");
  });

  it("lets a screen that guards unsaved work take over going home and back", () => {
    const onHome = vi.fn();
    const onBack = vi.fn();
    renderTopBar({ onHome, onBack, breadcrumbs: [{ label: "Home", to: "/" }, { label: "Case" }] });
    fireEvent.click(screen.getByRole("button", { name: "Scrivane, go to home" }));
    fireEvent.click(
      within(screen.getByRole("navigation", { name: "Breadcrumb" })).getByRole("button", { name: "Home" }),
    );
    fireEvent.click(screen.getByRole("button", { name: "Go back" }));
    expect(onHome).toHaveBeenCalledTimes(2);
    expect(onBack).toHaveBeenCalledTimes(1);
    expect(screen.getByTestId("path").textContent).toBe("/profiles");
  });

  it("closes the user menu before acting on its items, and on Escape or a press outside", () => {
    const handlers = renderTopBar();
    const menuButton = screen.getByRole("button", { name: "User menu" });

    fireEvent.click(menuButton);
    expect(menuButton.getAttribute("aria-expanded")).toBe("true");
    const menu = screen.getByRole("menu", { name: "User menu dropdown" });
    expect(
      within(menu)
        .getAllByRole("menuitem")
        .map((item) => item.textContent),
    ).toEqual(["Profile", "Theme", "Sign Out"]);
    fireEvent.click(within(menu).getByRole("menuitem", { name: "Theme" }));
    expect(handlers.onOpenTheme).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole("menu")).toBeNull();

    fireEvent.click(menuButton);
    fireEvent.keyDown(document.body, { key: "Escape" });
    expect(screen.queryByRole("menu")).toBeNull();

    fireEvent.click(menuButton);
    fireEvent.pointerDown(screen.getByRole("button", { name: "Elsewhere" }));
    expect(screen.queryByRole("menu")).toBeNull();

    fireEvent.click(menuButton);
    fireEvent.click(screen.getByRole("menuitem", { name: "Sign Out" }));
    expect(handlers.onSignOut).toHaveBeenCalledTimes(1);
    expect(handlers.onOpenProfile).not.toHaveBeenCalled();
  });

  it("opens the drawer, marks the current page, and closes it on the backdrop or a followed link", () => {
    renderTopBar({ permissions: ADMIN }, "/profiles");
    const toggle = screen.getByRole("button", { name: "Open menu" });
    expect(toggle.getAttribute("aria-controls")).toBe("app-nav-drawer");

    fireEvent.click(toggle);
    const drawer = screen.getByRole("navigation", { name: "Main menu" });
    expect(drawer.id).toBe("app-nav-drawer");
    expect(screen.getByRole("button", { name: "Close menu" }).getAttribute("aria-expanded")).toBe("true");
    expect(within(drawer).getByRole("link", { name: "Profiles" }).getAttribute("aria-current")).toBe("page");
    expect(within(drawer).getByRole("link", { name: "Home" }).hasAttribute("aria-current")).toBe(false);

    fireEvent.pointerDown(document.querySelector(".nav-drawer-backdrop") as Element);
    expect(screen.queryByRole("navigation", { name: "Main menu" })).toBeNull();

    fireEvent.click(screen.getByRole("button", { name: "Open menu" }));
    fireEvent.click(screen.getByRole("link", { name: "Settings" }));
    expect(screen.getByTestId("path").textContent).toBe("/settings");
    expect(screen.queryByRole("navigation", { name: "Main menu" })).toBeNull();
  });
});
