// @vitest-environment jsdom
// A plain browser: no native core, so no roster. The window offers only guest
// mode, and the guest's profile screen says what guest mode cannot do.
import { cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { PROFILE_SCREEN_TEXTS } from "../../../../app/ui/profile/profileTexts";
import { mountWindow, SESSION_KEY, settledScreen, signInScreenShown } from "../support/signedInHarness";

afterEach(cleanup);

describe("guest mode in a plain browser", () => {
  it("offers only guest mode, then shows the guest texts on the profile screen", async () => {
    mountWindow("/profiles");
    await signInScreenShown();
    expect(screen.queryByLabelText(/^PIN/)).toBeNull();
    expect(document.querySelector(".login-lead")?.textContent).toBe(
      "No firm profiles are on this device yet. That is normal in the browser build (no local database) or before the desktop app has created its first roster.",
    );
    fireEvent.click(screen.getByRole("button", { name: "Continue without signing in" }));

    await settledScreen("profiles");
    expect(JSON.parse(localStorage.getItem(SESSION_KEY) ?? "null")).toEqual({ kind: "guest" });
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Your profile");
    expect(screen.getByText(PROFILE_SCREEN_TEXTS.guestLead)).toBeTruthy();
    expect(screen.getByRole("status").textContent).toBe(
      "You are signed in as a guest (no roster on this device). Use the desktop app to create stored profiles and PINs; guest mode cannot save roster changes.",
    );
    // The guest carries the administrator flag, which must count for nothing here.
    expect(screen.queryByRole("heading", { name: "Firm roster" })).toBeNull();
    expect(screen.queryByRole("button", { name: "Add profile" })).toBeNull();
    expect(screen.queryByRole("textbox")).toBeNull();
    expect(screen.getByRole("button", { name: "User menu" }).textContent).toBe("GSGuest▾");
  });

  it("gives the focus back to the user menu button when the theme picker it opened closes", async () => {
    mountWindow("/", "guest");
    await settledScreen("home");
    const menuButton = screen.getByRole("button", { name: "User menu" });
    fireEvent.click(menuButton);
    fireEvent.click(screen.getByRole("menuitem", { name: "Theme" }));
    const picker = await screen.findByRole("dialog", { name: "Choose Theme" });
    await waitFor(() => expect(picker.contains(document.activeElement)).toBe(true));
    // The picker is drawn over the window, not inside the screen that opened it.
    expect(document.querySelector(".page-transition")?.contains(picker)).toBe(false);
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    await waitFor(() => expect(screen.queryByRole("dialog", { name: "Choose Theme" })).toBeNull());
    expect(document.activeElement).toBe(menuButton);
  });
});
