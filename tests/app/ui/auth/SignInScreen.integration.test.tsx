// @vitest-environment jsdom
// Signing in on a first desktop start: the seeded sample profiles, the
// screen's messages, and the way into the routed screens.
import { cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { buildSettings } from "../../../../app/platform/buildSettings";
import { installNativeBridge, type NativeBridgeSession } from "../../support/nativeBridge";
import { mountWindow, SESSION_KEY, settledScreen, signInScreenShown } from "../support/signedInHarness";

let bridge: NativeBridgeSession | undefined;

beforeEach(async () => {
  bridge = await installNativeBridge();
});

afterEach(async () => {
  cleanup();
  expect(await bridge?.dispose()).toBe(0);
  bridge = undefined;
});

const profileSelect = () => screen.getByLabelText(/^Profile/) as HTMLSelectElement;
const pinInput = () => screen.getByLabelText(/^PIN/) as HTMLInputElement;
const signInButton = () => screen.getByRole("button", { name: /^Sign(ing)? in/ });
const alertText = () => screen.getByRole("alert").textContent;

function submitPin(pin: string): void {
  fireEvent.change(pinInput(), { target: { value: pin } });
  fireEvent.click(signInButton());
}

describe("the sign-in screen on a first desktop start", () => {
  it("answers blanks, a wrong PIN and the sample PIN as a person meets them", async () => {
    mountWindow("/profiles");
    expect(screen.getByRole("status").textContent).toBe("Loading…");
    await signInScreenShown();
    await waitFor(() => expect(profileSelect().options).toHaveLength(2));
    const [attorney, staff] = Array.from(profileSelect().options);
    expect(attorney?.textContent).toMatch(/ \(Attorney\)$/);
    expect(staff?.textContent).toMatch(/ \(Staff\)$/);
    expect(profileSelect().value).toBe(attorney?.value);
    expect(screen.getByRole("region", { name: "Scrivane" })).toBeTruthy();
    expect(document.body.textContent).not.toContain(buildSettings.initialSamplePin);

    // Only blanks never reach the PIN check.
    submitPin("   ");
    expect(alertText()).toBe("Enter your PIN.");
    expect(pinInput().value).toBe("   ");

    // The wrong PIN keeps the chosen profile and empties the field.
    fireEvent.change(profileSelect(), { target: { value: staff?.value } });
    submitPin(buildSettings.initialSamplePin === "0000" ? "1111" : "0000");
    expect(signInButton().textContent).toBe("Signing in…");
    expect((signInButton() as HTMLButtonElement).disabled).toBe(true);
    await waitFor(() => expect(alertText()).toBe("PIN does not match this profile."));
    expect(pinInput().value).toBe("");
    expect(profileSelect().value).toBe(staff?.value);
    expect(signInButton().textContent).toBe("Sign in");

    // The right PIN, blanks around it, opens the screen at the page's path.
    submitPin(` ${buildSettings.initialSamplePin} `);
    await settledScreen("profiles");
    expect(JSON.parse(localStorage.getItem(SESSION_KEY) ?? "null")).toEqual({
      kind: "profile",
      profileId: staff?.value,
    });
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Your profile");

    // Signing out brings the screen back fresh: first profile, empty PIN, no message.
    fireEvent.click(screen.getByRole("button", { name: "Sign out" }));
    await signInScreenShown();
    expect(profileSelect().value).toBe(attorney?.value);
    expect(pinInput().value).toBe("");
    expect(alertText()).toBe("");
    expect(localStorage.getItem(SESSION_KEY)).toBeNull();
    expect(
      within(screen.getByRole("main")).queryByRole("button", { name: "Continue without signing in" }),
    ).toBeNull();
  });
});
