// @vitest-environment jsdom
// The sign-in state against the real native core (scrivane-ipc and SQLite).
import { act, cleanup, renderHook, waitFor } from "@testing-library/react";
import { StrictMode, type ReactNode } from "react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { Profile } from "../../../../app/data/roster";
import { buildSettings } from "../../../../app/platform/buildSettings";
import { installNativeBridge, type NativeBridgeSession } from "../../support/nativeBridge";

const SESSION_KEY = "scrivane-session-v1";

// PINs are hashed with Web Crypto. Vitest's jsdom environment keeps Node's
// webcrypto as the global `crypto` (jsdom alone has no `subtle`), so nothing
// needs wiring here; should that change, install
// `(await import("node:crypto")).webcrypto` as `globalThis.crypto` instead.
beforeAll(() => {
  expect(typeof globalThis.crypto.subtle.digest).toBe("function");
});

// Fresh modules per test: the data layer caches its connection, and each test
// has its own native core and database.
async function freshAuth() {
  vi.resetModules();
  const { AuthProvider, useAuth } = await import("../../../../app/ui/auth/AuthProvider");
  const { DataStore } = await import("../../../../app/data/dataStore");
  const mount = async () => {
    const view = renderHook(() => useAuth(), { wrapper: AuthProvider });
    expect(view.result.current.ready).toBe(false);
    await waitFor(() => expect(view.result.current.ready).toBe(true), { timeout: 10_000 });
    return view;
  };
  return { AuthProvider, useAuth, DataStore, mount };
}

function storedSession(): unknown {
  const text = localStorage.getItem(SESSION_KEY);
  return text === null ? null : JSON.parse(text);
}

describe("AuthProvider in the desktop app", () => {
  let session: NativeBridgeSession | undefined;
  beforeEach(async () => {
    localStorage.clear();
    session = await installNativeBridge();
  });
  afterEach(async () => {
    cleanup();
    const stderr = session?.client.stderr;
    expect(await session?.dispose(), `scrivane-ipc exit code; stderr: ${stderr}`).toBe(0);
    session = undefined;
  });

  it("seeds an empty roster at the first start only, then waits for someone to sign in", async () => {
    const { DataStore, mount } = await freshAuth();
    const first = await mount();
    expect(first.result.current).toMatchObject({ user: null, isAdmin: false, isGuest: false });
    const seeded = first.result.current.profiles;
    expect(seeded.map((profile) => [profile.role, profile.isAdmin])).toEqual([
      ["attorney", true],
      ["staff", false],
    ]);
    first.unmount();

    const second = await mount();
    expect(second.result.current.profiles).toEqual(seeded);
    expect(await DataStore.countActiveRosterMembers()).toBe(2);
  });

  it("seeds once when the provider is mounted twice at start, as strict mode does", async () => {
    const { AuthProvider, useAuth, DataStore } = await freshAuth();
    const wrapper = ({ children }: { children: ReactNode }) => (
      <StrictMode>
        <AuthProvider>{children}</AuthProvider>
      </StrictMode>
    );
    const view = renderHook(() => useAuth(), { wrapper });
    await waitFor(() => expect(view.result.current.ready).toBe(true), { timeout: 10_000 });
    expect(view.result.current.profiles).toHaveLength(2);
    expect(await DataStore.countActiveRosterMembers()).toBe(2);
  });

  it("signs in with the PIN, trimmed, remembers the profile across starts and forgets it on sign-out", async () => {
    const { mount } = await freshAuth();
    const view = await mount();
    const [attorney] = view.result.current.profiles as [Profile];

    expect(await act(() => view.result.current.login(attorney.id, "0000"))).toBe(false);
    expect(view.result.current.user).toBeNull();
    expect(storedSession()).toBeNull();

    expect(
      await act(() => view.result.current.login(attorney.id, ` ${buildSettings.initialSamplePin} `)),
    ).toBe(true);
    expect(view.result.current).toMatchObject({ user: attorney, isAdmin: true, isGuest: false });
    expect(storedSession()).toEqual({ kind: "profile", profileId: attorney.id });
    view.unmount();

    const restarted = await mount();
    expect(restarted.result.current.user).toEqual(attorney);
    act(() => restarted.result.current.logout());
    expect(restarted.result.current.user).toBeNull();
    expect(storedSession()).toBeNull();
  });

  it("restores a session stored in the earlier form, and drops it once the profile is removed", async () => {
    const { DataStore, mount } = await freshAuth();
    const view = await mount();
    const [attorney, staff] = view.result.current.profiles as [Profile, Profile];
    view.unmount();

    localStorage.setItem(SESSION_KEY, JSON.stringify({ profileId: staff.id }));
    const remembered = await mount();
    expect(remembered.result.current.user).toEqual(staff);
    remembered.unmount();

    await DataStore.deactivateRosterMember(staff.id);
    const afterRemoval = await mount();
    expect(afterRemoval.result.current.user).toBeNull();
    expect(afterRemoval.result.current.profiles).toEqual([attorney]);
    expect(storedSession()).toBeNull();
    expect(await act(() => afterRemoval.result.current.login(staff.id, buildSettings.initialSamplePin))).toBe(
      false,
    );
  });

  it("lets the guest browse but never change the roster", async () => {
    const { DataStore, mount } = await freshAuth();
    const view = await mount();
    const [, staff] = view.result.current.profiles as [Profile, Profile];

    act(() => view.result.current.loginAsGuest());
    expect(view.result.current).toMatchObject({
      user: { id: "scrivane-guest", name: "Guest" },
      isAdmin: true,
      isGuest: true,
    });
    expect(storedSession()).toEqual({ kind: "guest" });
    const draft = {
      name: "Nadia Brook",
      role: "staff",
      barNumber: "",
      email: "n@sample-firm.example",
      initials: "NB",
      isAdmin: true,
    } as const;
    expect(await act(() => view.result.current.upsertProfile(draft, { pinPlain: "4826" }))).toEqual({
      ok: false,
      error: "Add firm profiles in the desktop app (local database). Guest mode is for browsing only.",
    });
    expect(await act(() => view.result.current.deleteProfile(staff.id))).toEqual({
      ok: false,
      error: "Guest mode cannot change the roster.",
    });
    expect(await DataStore.countActiveRosterMembers()).toBe(2);
    view.unmount();

    const restarted = await mount();
    expect(restarted.result.current.isGuest).toBe(true);
  });

  it("shows an administrator's own edits at once and reloads the roster after each change", async () => {
    const { mount } = await freshAuth();
    const view = await mount();
    const [attorney, staff] = view.result.current.profiles as [Profile, Profile];
    await act(() => view.result.current.login(attorney.id, buildSettings.initialSamplePin));
    expect(view.result.current.canEditProfile(staff)).toBe(true);
    expect(view.result.current.canEditProfile(null)).toBe(true);

    const renamed = { ...attorney, name: "Eleanor Vance-Hart", initials: "evh" };
    expect(await act(() => view.result.current.upsertProfile(renamed, { targetId: attorney.id }))).toEqual({
      ok: true,
    });
    expect(view.result.current.user).toMatchObject({
      id: attorney.id,
      name: "Eleanor Vance-Hart",
      initials: "EVH",
    });
    expect(view.result.current.profiles.map((profile) => profile.name)).toEqual([
      "Eleanor Vance-Hart",
      staff.name,
    ]);

    expect(await act(() => view.result.current.deleteProfile(attorney.id))).toEqual({
      ok: false,
      error: "You cannot remove your own account while signed in.",
    });
    expect(await act(() => view.result.current.deleteProfile(staff.id))).toEqual({ ok: true });
    expect(view.result.current.profiles.map((profile) => profile.id)).toEqual([attorney.id]);
  });

  it("keeps a staff member to their own profile", async () => {
    const { mount } = await freshAuth();
    const view = await mount();
    const [attorney, staff] = view.result.current.profiles as [Profile, Profile];
    await act(() => view.result.current.login(staff.id, buildSettings.initialSamplePin));
    expect(view.result.current.isAdmin).toBe(false);
    expect(view.result.current.canEditProfile(staff)).toBe(true);
    expect(view.result.current.canEditProfile(attorney)).toBe(false);
    expect(view.result.current.canEditProfile(null)).toBe(false);
    expect(await act(() => view.result.current.deleteProfile(attorney.id))).toEqual({
      ok: false,
      error: "Only administrators can remove profiles.",
    });
  });

  it("drops a sign-in whose answer arrives after the provider is gone", async () => {
    const { mount } = await freshAuth();
    const view = await mount();
    const [attorney] = view.result.current.profiles as [Profile];
    const { login } = view.result.current;
    const pending = login(attorney.id, buildSettings.initialSamplePin);
    view.unmount();
    expect(await pending).toBe(false);
    expect(storedSession()).toBeNull();
  });
});
