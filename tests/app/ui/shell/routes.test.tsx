// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { Link, MemoryRouter, useLocation, useNavigationType } from "react-router";
import { afterEach, describe, expect, it, vi } from "vitest";
import { canAccessAdmin, canManageTemplates, canViewAuditLog } from "../../../../app/data/permissions";
import type { Profile } from "../../../../app/data/roster";
import type { RoleId } from "../../../../app/data/roles";
import { newGuestProfile } from "../../../../app/data/session";
import { AppRoutes } from "../../../../app/ui/shell/AppRoutes";
import type { RoutePermissions } from "../../../../app/ui/shell/routeTable";

function member(role: RoleId, isAdmin: boolean): Profile {
  return {
    id: `${role}-${isAdmin ? "admin" : "member"}`,
    name: "Pat Doe",
    role,
    barNumber: "",
    email: "pat@example.test",
    initials: "PD",
    pinSalt: "",
    pinHash: "",
    isAdmin,
    createdAt: "2026-01-01T00:00:00.000Z",
  };
}

const PEOPLE = {
  guest: { user: newGuestProfile("2026-01-01T00:00:00.000Z"), isGuest: true },
  attorney: { user: member("attorney", false), isGuest: false },
  paralegal: { user: member("paralegal", false), isGuest: false },
  "administrator paralegal": { user: member("paralegal", true), isGuest: false },
};

function permissionsOf(person: keyof typeof PEOPLE): RoutePermissions {
  const { user, isGuest } = PEOPLE[person];
  return {
    canViewAuditLog: canViewAuditLog(user, isGuest),
    canAccessAdmin: canAccessAdmin(user, isGuest),
    canManageTemplates: canManageTemplates(user, isGuest),
  };
}

function Home() {
  return (
    <main data-screen="home">
      <Link to="/profiles">Profiles</Link>
    </main>
  );
}

function PathProbe() {
  return (
    <p data-testid="path" data-arrival={useNavigationType()}>
      {useLocation().pathname}
    </p>
  );
}

function shownScreen(): string | null {
  return document.querySelector("[data-screen]")?.getAttribute("data-screen") ?? null;
}

afterEach(cleanup);

describe("route table with its guards", () => {
  it.each([
    { person: "guest", path: "/admin", screen: "home" },
    { person: "guest", path: "/audit", screen: "home" },
    { person: "guest", path: "/admin/templates", screen: "home" },
    { person: "attorney", path: "/admin/templates", screen: "templates" },
    { person: "attorney", path: "/settings", screen: "home" },
    { person: "attorney", path: "/audit", screen: "audit" },
    { person: "paralegal", path: "/audit", screen: "audit" },
    { person: "paralegal", path: "/diagnostics", screen: "home" },
    { person: "paralegal", path: "/admin/templates", screen: "home" },
    { person: "administrator paralegal", path: "/diagnostics", screen: "diagnostics" },
    { person: "administrator paralegal", path: "/admin/templates", screen: "templates" },
    { person: "guest", path: "/profiles", screen: "profiles" },
    { person: "guest", path: "/case/new", screen: "newCase" },
    { person: "guest", path: "/case/4b1c", screen: "caseWorkspace" },
    { person: "attorney", path: "/no/such/screen", screen: "home" },
  ] as const)("takes the $person at $path to $screen", async ({ person, path, screen: expected }) => {
    render(
      <MemoryRouter initialEntries={[path]}>
        <AppRoutes permissions={permissionsOf(person)} screens={{ home: <Home /> }} />
        <PathProbe />
      </MemoryRouter>,
    );
    if (expected === "home") {
      // A refusal replaces the entry instead of adding one.
      await screen.findByRole("link", { name: "Profiles" });
      expect(screen.getByTestId("path").textContent).toBe("/");
      expect(screen.getByTestId("path").dataset["arrival"]).toBe("REPLACE");
    } else {
      expect(screen.getByTestId("path").textContent).toBe(path);
    }
    expect(shownScreen()).toBe(expected);
  });
});

describe("page transitions", () => {
  it("lets the old screen leave before the new one enters", async () => {
    vi.useFakeTimers();
    try {
      render(
        <MemoryRouter initialEntries={["/"]}>
          <AppRoutes permissions={permissionsOf("attorney")} screens={{ home: <Home /> }} />
        </MemoryRouter>,
      );
      fireEvent.click(screen.getByRole("link", { name: "Profiles" }));
      const frame = (): Element | null => document.querySelector(".page-transition");
      expect(shownScreen()).toBe("home");
      expect(frame()?.getAttribute("data-phase")).toBe("leaving");

      await act(async () => {
        await vi.advanceTimersByTimeAsync(199);
      });
      expect(shownScreen()).toBe("home");
      await act(async () => {
        await vi.advanceTimersByTimeAsync(1);
      });
      expect(shownScreen()).toBe("profiles");
      expect(frame()?.getAttribute("data-phase")).toBe("entering");
    } finally {
      vi.useRealTimers();
    }
  });
});
