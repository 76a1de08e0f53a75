// The rules that decide before any statement runs, and what happens without a
// database (no native bridge here, as in a plain browser).
import { describe, expect, it } from "vitest";
import {
  canEditProfile,
  normalizeProfileDraft,
  removeProfileAs,
  restoreSessionUser,
  saveProfileAs,
  type ProfileDraft,
  type ProfileSaveOptions,
} from "../../../app/data/profileEdits";
import type { Profile } from "../../../app/data/roster";
import { DataStore } from "../../../app/data/dataStore";
import { GUEST_PROFILE_ID, newGuestProfile } from "../../../app/data/session";

function profile(id: string, overrides: Partial<Profile> = {}): Profile {
  return {
    id,
    name: `Person ${id}`,
    role: "staff",
    barNumber: "",
    email: `${id}@sample-firm.example`,
    initials: "PP",
    pinSalt: "",
    pinHash: "",
    isAdmin: false,
    createdAt: "2025-03-04T16:05:09.123Z",
    ...overrides,
  };
}

const admin = profile("admin", { role: "attorney", isAdmin: true });
const staff = profile("staff");
const draft: ProfileDraft = {
  name: "Nadia Brook",
  role: "staff",
  barNumber: "",
  email: "nadia@sample-firm.example",
  initials: "NB",
  isAdmin: false,
};

describe("adding or editing a profile", () => {
  it.each<[string, Profile | null, boolean, Partial<ProfileDraft>, ProfileSaveOptions, string]>([
    ["nobody signed in", null, false, { name: "" }, {}, "Not signed in."],
    [
      "the guest",
      newGuestProfile(),
      true,
      { name: "" },
      {},
      "Add firm profiles in the desktop app (local database). Guest mode is for browsing only.",
    ],
    [
      "the guest profile passed without its flag",
      newGuestProfile(),
      false,
      {},
      { pinPlain: "4826" },
      "Add firm profiles in the desktop app (local database). Guest mode is for browsing only.",
    ],
    ["a blank name", admin, false, { name: "   ", email: "" }, {}, "Name is required."],
    ["a blank e-mail", admin, false, { email: " ", initials: "" }, {}, "Email is required."],
    ["blank initials", admin, false, { initials: "  " }, {}, "Initials are required."],
    [
      "a new profile without a PIN",
      admin,
      false,
      {},
      { pinPlain: "  " },
      "PIN is required for new profiles.",
    ],
    [
      "a new profile by someone who is not an administrator",
      staff,
      false,
      {},
      { pinPlain: "4826" },
      "You do not have permission to edit this profile.",
    ],
  ])("refuses %s", async (_case, user, isGuest, changes, options, error) => {
    expect(await saveProfileAs({ user, isGuest }, { ...draft, ...changes }, options, DataStore)).toEqual({
      ok: false,
      error,
    });
  });

  it("trims the fields and cuts initials to four upper-case characters", () => {
    expect(
      normalizeProfileDraft({
        name: "  Nadia Brook ",
        role: "ATTORNEY" as ProfileDraft["role"],
        barNumber: " 031337 ",
        email: "\tnadia@sample-firm.example ",
        initials: " nbqxz ",
        isAdmin: true,
      }),
    ).toEqual({
      name: "Nadia Brook",
      role: "attorney",
      barNumber: "031337",
      email: "nadia@sample-firm.example",
      initials: "NBQX",
      isAdmin: true,
    });
  });

  it("without a database, cannot save a new profile and finds none to edit or remove", async () => {
    const asAdmin = { user: admin, isGuest: false };
    expect(await saveProfileAs(asAdmin, draft, { pinPlain: "4826" }, DataStore)).toEqual({
      ok: false,
      error: "Could not save profile (database unavailable).",
    });
    expect(await saveProfileAs(asAdmin, draft, { targetId: staff.id }, DataStore)).toEqual({
      ok: false,
      error: "Profile not found.",
    });
    expect(await removeProfileAs(asAdmin, staff.id, DataStore)).toEqual({
      ok: false,
      error: "Profile not found.",
    });
  });
});

describe("removing a profile", () => {
  it.each<[string, Profile | null, boolean, string]>([
    ["nobody signed in", null, false, "Only administrators can remove profiles."],
    ["someone who is not an administrator", staff, false, "Only administrators can remove profiles."],
    ["the guest", newGuestProfile(), true, "Guest mode cannot change the roster."],
    [
      "an administrator removing themselves",
      profile("other", { isAdmin: true }),
      false,
      "You cannot remove your own account while signed in.",
    ],
  ])("refuses %s", async (_case, user, isGuest, error) => {
    expect(await removeProfileAs({ user, isGuest }, "other", DataStore)).toEqual({ ok: false, error });
  });
});

describe("who may edit which profile", () => {
  it.each<[string, Profile | null, Pick<Profile, "id"> | null, boolean]>([
    ["nobody, a new profile", null, null, false],
    ["nobody, a profile", null, staff, false],
    ["an administrator, a new profile", admin, null, true],
    ["an administrator, someone else", admin, staff, true],
    ["staff, a new profile", staff, null, false],
    ["staff, someone else", staff, admin, false],
    ["staff, their own profile", staff, { id: "staff" }, true],
    ["an attorney, someone else", profile("atty", { role: "attorney" }), staff, false],
  ])("%s", (_case, user, target, allowed) => {
    expect(canEditProfile(user, target)).toBe(allowed);
  });
});

describe("restoring a remembered session", () => {
  const roster = [admin, staff];

  it("finds the remembered profile among the active ones", () => {
    expect(restoreSessionUser({ kind: "profile", profileId: "staff" }, roster)).toEqual({
      user: staff,
      forgetSession: false,
    });
  });

  it("forgets a session whose profile is no longer active", () => {
    expect(restoreSessionUser({ kind: "profile", profileId: "removed" }, roster)).toEqual({
      user: null,
      forgetSession: true,
    });
    expect(restoreSessionUser({ kind: "profile", profileId: "staff" }, [])).toEqual({
      user: null,
      forgetSession: true,
    });
  });

  it("starts a new guest for a guest session, and nobody without a session", () => {
    expect(restoreSessionUser({ kind: "guest" }, [], "2025-03-04T16:05:09.123Z")).toEqual({
      user: newGuestProfile("2025-03-04T16:05:09.123Z"),
      forgetSession: false,
    });
    expect(restoreSessionUser({ kind: "guest" }, roster).user?.id).toBe(GUEST_PROFILE_ID);
    expect(restoreSessionUser(null, roster)).toEqual({ user: null, forgetSession: false });
  });
});
