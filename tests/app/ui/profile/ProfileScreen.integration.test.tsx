// @vitest-environment jsdom
// Profile management as each kind of person sees it, with the roster, PIN
// hashing and the edit rules of the real sign-in state and database.
import { cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DataStore } from "../../../../app/data/dataStore";
import { verifyPin } from "../../../../app/data/pin";
import type { Profile } from "../../../../app/data/roster";
import { installNativeBridge, type NativeBridgeSession } from "../../support/nativeBridge";
import { addRosterMember, mountWindow, settledScreen } from "../support/signedInHarness";

let bridge: NativeBridgeSession | undefined;
let administrator: Profile;
let attorney: Profile;
let paralegal: Profile;

beforeEach(async () => {
  bridge = await installNativeBridge();
  administrator = await addRosterMember("Margaret Hollis", "attorney", true, "1357", { barNumber: "023145" });
  attorney = await addRosterMember("Daniel Reyes", "attorney", false, "2468", {
    email: "dreyes@firm.example",
  });
  paralegal = await addRosterMember("Paul Ortega", "paralegal", false, "9753", { initials: "po" });
});

afterEach(async () => {
  cleanup();
  expect(await bridge?.dispose()).toBe(0);
  bridge = undefined;
});

const field = (label: RegExp) => screen.getByLabelText(label) as HTMLInputElement;
const type = (label: RegExp, value: string) => fireEvent.change(field(label), { target: { value } });
const save = () => fireEvent.click(screen.getByRole("button", { name: /^Sav(e|ing…)$/ }));
const errorLine = () => within(screen.getByRole("region", { name: /profile/i })).getByRole("alert");

async function stored(id: string): Promise<Profile> {
  const profile = await DataStore.getRosterMember(id);
  if (profile === null) throw new Error(`profile ${id} is gone`);
  return profile;
}

describe("profile management for an administrator", () => {
  it("adds a profile, refusing mismatched and short PINs, and saves the PIN trimmed", async () => {
    mountWindow("/profiles", administrator);
    await settledScreen("profiles");
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Profile Management");
    expect(screen.getByText(/^Roster and PIN-based sign-in are stored on this device\./)).toBeTruthy();
    expect(screen.getByText("3 people")).toBeTruthy();
    const adminCard = screen.getByRole("button", { name: "Edit Margaret Hollis" });
    expect(adminCard.textContent).toBe(
      "Margaret HollisAttorney · Bar 023145 · margaret@firm.exampleAdminPIN",
    );
    expect(screen.getByRole("button", { name: "Edit Paul Ortega" }).textContent).toBe(
      "Paul OrtegaParalegal · paul@firm.examplePIN",
    );
    expect(screen.getByRole("heading", { name: "Select a profile" })).toBeTruthy();

    fireEvent.click(screen.getByRole("button", { name: "Add profile" }));
    expect(screen.getByRole("heading", { name: "New profile" })).toBeTruthy();
    expect((screen.getByLabelText(/^Role/) as HTMLSelectElement).value).toBe("attorney");
    expect((screen.getByLabelText(/^Administrator/) as HTMLSelectElement).value).toBe("no");
    type(/^Full name/, "Lena Ward");
    fireEvent.change(screen.getByLabelText(/^Role/), { target: { value: "legal_assistant" } });
    type(/^Email/, "lward@firm.example");
    type(/^Initials/, "lwxyz");
    expect(field(/^Initials/).value).toBe("LWXY");

    // Compared as typed: a trailing blank on one side is a mismatch.
    type(/^PIN \(required\)/, "4826 ");
    type(/^Confirm PIN/, "4826");
    save();
    expect(errorLine().textContent).toBe("PIN confirmation does not match.");

    // The sign-in state's own refusal is shown as it is, and the form stays.
    type(/^PIN \(required\)/, "482");
    type(/^Confirm PIN/, "482");
    save();
    await waitFor(() => expect(errorLine().textContent).toBe("PIN must be at least 4 characters."));
    expect(field(/^Full name/).value).toBe("Lena Ward");

    type(/^PIN \(required\)/, "4826 ");
    type(/^Confirm PIN/, "4826 ");
    save();
    await screen.findByText("4 people");
    expect(screen.getByRole("heading", { name: "Select a profile" })).toBeTruthy();
    const added = (await DataStore.listActiveRoster()).find((profile) => profile.name === "Lena Ward");
    expect(added).toMatchObject({ role: "legal_assistant", initials: "LWXY", isAdmin: false });
    expect(await verifyPin(added as Profile, "4826")).toBe(true);
  });

  it("removes another profile after a danger confirmation, but never offers to remove their own", async () => {
    mountWindow("/profiles", administrator);
    await settledScreen("profiles");

    fireEvent.click(screen.getByRole("button", { name: "Edit Margaret Hollis" }));
    expect(screen.getByRole("heading", { name: "Edit profile" })).toBeTruthy();
    expect(screen.getByLabelText(/^New PIN \(leave blank to keep current\)/)).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Remove profile" })).toBeNull();

    fireEvent.click(screen.getByRole("button", { name: "Edit Daniel Reyes" }));
    expect(field(/^Full name/).value).toBe("Daniel Reyes");
    fireEvent.click(screen.getByRole("button", { name: "Remove profile" }));
    const dialog = await screen.findByRole("dialog", { name: "Remove profile" });
    expect(
      within(dialog).getByText(
        "Remove Daniel Reyes from the roster? They will no longer be able to sign in.",
      ),
    ).toBeTruthy();
    await waitFor(() => expect(document.activeElement?.textContent).toBe("Cancel"));
    const deactivations = vi.spyOn(DataStore, "deactivateRosterMember");
    // A double click removes once, and the screen shows that it is busy meanwhile.
    fireEvent.click(within(dialog).getByRole("button", { name: "Remove" }));
    fireEvent.click(within(dialog).getByRole("button", { name: "Remove" }));
    expect(screen.getByRole("button", { name: "Removing…" }).hasAttribute("disabled")).toBe(true);

    await screen.findByText("2 people");
    expect(deactivations).toHaveBeenCalledTimes(1);
    deactivations.mockRestore();
    expect(screen.queryByRole("button", { name: "Edit Daniel Reyes" })).toBeNull();
    expect(screen.getByRole("heading", { name: "Select a profile" })).toBeTruthy();
    expect(await DataStore.getRosterMember(attorney.id)).toBeNull();
  });
});

describe("profile management for people who are not administrators", () => {
  it("shows an attorney the whole roster but lets them open only their own card", async () => {
    mountWindow("/profiles", attorney);
    await settledScreen("profiles");
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Profile Management");
    expect(
      screen.getByText(/^You can edit your own profile\. The firm roster below is read-only/),
    ).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Add profile" })).toBeNull();
    expect(
      screen.getAllByRole("button", { name: /^Edit / }).map((card) => card.getAttribute("aria-label")),
    ).toEqual(["Edit Daniel Reyes"]);
    expect(screen.getByText("Paul Ortega")).toBeTruthy();

    fireEvent.click(screen.getByRole("button", { name: "Edit Daniel Reyes" }));
    expect(screen.queryByLabelText(/^Administrator/)).toBeNull();
    expect(screen.queryByRole("button", { name: "Remove profile" })).toBeNull();
  });

  it("lands a paralegal on their own form; a save with blank PINs keeps the PIN and the stored role", async () => {
    mountWindow("/profiles", paralegal);
    await settledScreen("profiles");
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Your profile");
    expect(screen.getByText(/^Update your name, email, initials, and PIN\./)).toBeTruthy();
    expect(screen.queryByRole("heading", { name: "Firm roster" })).toBeNull();
    expect(field(/^Full name/).value).toBe("Paul Ortega");
    // The form shows what is stored; a save stores it upper-cased.
    expect(field(/^Initials/).value).toBe("po");

    type(/^Full name/, "Paul A. Ortega");
    fireEvent.change(screen.getByLabelText(/^Role/), { target: { value: "attorney" } });
    save();
    // The top bar shows the new name at once, and the form reloads what is stored.
    await waitFor(() =>
      expect(screen.getByRole("button", { name: "User menu" }).textContent).toBe("POPaul A. Ortega▾"),
    );
    await waitFor(() => expect(field(/^Full name/).value).toBe("Paul A. Ortega"));
    expect((screen.getByLabelText(/^Role/) as HTMLSelectElement).value).toBe("paralegal");
    const saved = await stored(paralegal.id);
    expect(saved).toMatchObject({
      name: "Paul A. Ortega",
      role: "paralegal",
      initials: "PO",
      isAdmin: false,
    });
    expect(await verifyPin(saved, "9753")).toBe(true);
  });
});
