import { expect } from "vitest";
// Mounts the window's tree below the start-up workers (theme, practice area,
// sign-in state, gate and routes) against whatever bridge the test installed,
// and adds roster members the way the sign-in state stores them.
import { render, screen, waitFor } from "@testing-library/react";
import { DataStore } from "../../../../app/data/dataStore";
import { newId } from "../../../../app/data/ids";
import { hashPin, newPinSalt } from "../../../../app/data/pin";
import type { Profile } from "../../../../app/data/roster";
import type { RoleId } from "../../../../app/data/roles";
import { nowIso } from "../../../../app/data/time";
import { AuthProvider } from "../../../../app/ui/auth/AuthProvider";
import { PracticeProvider } from "../../../../app/ui/practice/PracticeProvider";
import { AuthGate } from "../../../../app/ui/shell/AuthGate";
import { ThemeProvider } from "../../../../app/ui/theme/ThemeProvider";

export const SESSION_KEY = "scrivane-session-v1";

export async function addRosterMember(
  name: string,
  role: RoleId,
  isAdmin: boolean,
  pin: string,
  extra: Partial<Pick<Profile, "barNumber" | "email" | "initials">> = {},
): Promise<Profile> {
  const pinSalt = newPinSalt();
  const profile: Profile = {
    id: newId(),
    name,
    role,
    barNumber: extra.barNumber ?? "",
    email: extra.email ?? `${name.split(" ")[0]?.toLowerCase() ?? "someone"}@firm.example`,
    initials: extra.initials ?? "",
    pinSalt,
    pinHash: await hashPin(pin, pinSalt),
    isAdmin,
    createdAt: nowIso(),
  };
  await DataStore.saveRosterMember(profile);
  return profile;
}

/** Opens the window at `path`, remembered as signed in as `profile` (or nobody, or the guest). */
export function mountWindow(path: string, signedIn: Profile | "guest" | null = null) {
  localStorage.clear();
  if (signedIn === "guest") localStorage.setItem(SESSION_KEY, JSON.stringify({ kind: "guest" }));
  else if (signedIn !== null) {
    localStorage.setItem(SESSION_KEY, JSON.stringify({ kind: "profile", profileId: signedIn.id }));
  }
  window.history.replaceState({}, "", path);
  return render(
    <ThemeProvider>
      <PracticeProvider>
        <AuthProvider>
          <AuthGate />
        </AuthProvider>
      </PracticeProvider>
    </ThemeProvider>,
  );
}

/** The routed screen once it has settled (a refused route first leaves, then home enters). */
export async function settledScreen(expected: string): Promise<void> {
  await waitFor(
    () => {
      expect(document.querySelector("main[data-screen]")?.getAttribute("data-screen")).toBe(expected);
      expect(document.querySelector(".page-transition")?.getAttribute("data-phase")).toBe("entering");
    },
    { timeout: 10_000 },
  );
}

export async function signInScreenShown(): Promise<void> {
  await screen.findByRole("heading", { name: "Scrivane" }, { timeout: 10_000 });
}
