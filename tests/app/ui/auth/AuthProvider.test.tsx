// @vitest-environment jsdom
// The sign-in state in a plain browser: no native core, so no database.
import { act, cleanup, render, renderHook, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AuthProvider, useAuth } from "../../../../app/ui/auth/AuthProvider";

const SESSION_KEY = "scrivane-session-v1";

async function mountReady() {
  const view = renderHook(() => useAuth(), { wrapper: AuthProvider });
  await waitFor(() => expect(view.result.current.ready).toBe(true));
  return view;
}

describe("AuthProvider without a database", () => {
  beforeEach(() => localStorage.clear());
  afterEach(cleanup);

  it("cannot be read outside its provider", () => {
    // React reports the render failure on the console as well; keep the run quiet.
    vi.spyOn(console, "error").mockImplementation(() => {});
    function Reader() {
      useAuth();
      return null;
    }
    expect(() => render(<Reader />)).toThrow("useAuth must be used within AuthProvider");
  });

  it("starts with an empty roster and nobody signed in; only guest mode gets in", async () => {
    const view = await mountReady();
    expect(view.result.current).toMatchObject({ profiles: [], user: null, isAdmin: false, isGuest: false });
    expect(await act(() => view.result.current.login("anyone", "2580"))).toBe(false);

    act(() => view.result.current.loginAsGuest());
    expect(view.result.current).toMatchObject({
      user: { id: "scrivane-guest" },
      isGuest: true,
      isAdmin: true,
    });
    expect(view.result.current.canEditProfile(null)).toBe(true);
    act(() => view.result.current.logout());
    expect(view.result.current).toMatchObject({ user: null, isGuest: false, isAdmin: false });
    expect(localStorage.getItem(SESSION_KEY)).toBeNull();
  });

  it("forgets a remembered profile it cannot find, but keeps a remembered guest", async () => {
    localStorage.setItem(SESSION_KEY, JSON.stringify({ kind: "profile", profileId: "p1" }));
    const forgotten = await mountReady();
    expect(forgotten.result.current.user).toBeNull();
    expect(localStorage.getItem(SESSION_KEY)).toBeNull();
    forgotten.unmount();

    localStorage.setItem(SESSION_KEY, JSON.stringify({ kind: "guest" }));
    const guest = await mountReady();
    expect(guest.result.current.isGuest).toBe(true);
    expect(localStorage.getItem(SESSION_KEY)).toBe('{"kind":"guest"}');
  });
});
