// Signing in and changing the roster against the real native core.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { Actor, ProfileDraft } from "../../../app/data/profileEdits";
import type { Profile } from "../../../app/data/roster";
import { buildSettings } from "../../../app/platform/buildSettings";
import { freshDataLayer } from "../support/freshModules";
import { installNativeBridge, type NativeBridgeSession, refuseWrites } from "../support/nativeBridge";

function draftOf(profile: Profile, changes: Partial<ProfileDraft> = {}): ProfileDraft {
  const { name, role, barNumber, email, initials, isAdmin } = profile;
  return { name, role, barNumber, email, initials, isAdmin, ...changes };
}

const newcomer: ProfileDraft = {
  name: "  Imogen Pell ",
  role: "paralegal",
  barNumber: " ",
  email: " imogen.pell@sample-firm.example ",
  initials: " ipxyz ",
  isAdmin: false,
};

async function start() {
  const data = await freshDataLayer();
  const edits = await import("../../../app/data/profileEdits");
  await data.DataStore.seedRosterIfEmpty();
  const [admin, staff] = (await data.DataStore.listActiveRoster()) as [Profile, Profile];
  const asUser = (user: Profile): Actor => ({ user, isGuest: false });
  return { ...data, ...edits, admin, staff, asUser };
}

describe("profile changes with the native core", () => {
  let session: NativeBridgeSession | undefined;
  beforeEach(async () => {
    session = await installNativeBridge();
  });
  afterEach(async () => {
    const stderr = session?.client.stderr;
    expect(await session?.dispose(), `scrivane-ipc exit code; stderr: ${stderr}`).toBe(0);
    session = undefined;
  });

  it("signs the seeded profiles in with the initial sample PIN, trimmed, and nothing else", async () => {
    const { DataStore, signInWithPin, admin } = await start();
    const pin = buildSettings.initialSamplePin;
    expect(await signInWithPin(admin.id, pin, DataStore)).toEqual(admin);
    expect(await signInWithPin(admin.id, ` ${pin}\t`, DataStore)).toEqual(admin);
    expect(await signInWithPin(admin.id, `${pin}0`, DataStore)).toBeNull();
    expect(await signInWithPin(admin.id, "", DataStore)).toBeNull();
    expect(await signInWithPin("no-such-profile", pin, DataStore)).toBeNull();
  });

  it("adds a profile with trimmed fields and PIN; the PIN then signs in with or without spaces", async () => {
    const { DataStore, saveProfileAs, signInWithPin, admin, asUser } = await start();
    const outcome = await saveProfileAs(asUser(admin), newcomer, { pinPlain: "  4826 " }, DataStore);
    if (!outcome.ok) throw new Error(outcome.error);
    const saved = outcome.saved;
    expect(saved).toEqual({
      id: expect.stringMatching(/^[0-9a-f-]{36}$/),
      name: "Imogen Pell",
      role: "paralegal",
      barNumber: "",
      email: "imogen.pell@sample-firm.example",
      initials: "IPXY",
      pinSalt: expect.stringMatching(/^[0-9a-f]{32}$/),
      pinHash: expect.stringMatching(/^[0-9a-f]{64}$/),
      isAdmin: false,
      createdAt: expect.stringMatching(/Z$/),
    });
    expect(await DataStore.getRosterMember(saved.id)).toEqual(saved);
    expect((await DataStore.listActiveRoster()).at(-1)).toEqual(saved);
    expect(await signInWithPin(saved.id, "4826", DataStore)).toEqual(saved);
    expect(await signInWithPin(saved.id, "   4826   ", DataStore)).toEqual(saved);
    expect(await signInWithPin(saved.id, "48 26", DataStore)).toBeNull();
  });

  it("asks new profiles for a PIN of at least four characters, letters included", async () => {
    const { DataStore, saveProfileAs, signInWithPin, admin, asUser } = await start();
    for (const [pinPlain, error] of [
      [undefined, "PIN is required for new profiles."],
      ["    ", "PIN is required for new profiles."],
      ["abc", "PIN must be at least 4 characters."],
      [" 123 ", "PIN must be at least 4 characters."],
    ] as const) {
      expect(await saveProfileAs(asUser(admin), newcomer, { pinPlain }, DataStore)).toEqual({
        ok: false,
        error,
      });
    }
    expect(await DataStore.countActiveRosterMembers()).toBe(2);

    const outcome = await saveProfileAs(asUser(admin), newcomer, { pinPlain: "plum" }, DataStore);
    if (!outcome.ok) throw new Error(outcome.error);
    expect(await signInWithPin(outcome.saved.id, "plum", DataStore)).not.toBeNull();
    expect(await DataStore.countActiveRosterMembers()).toBe(3);
  });

  it("keeps the PIN when an edit leaves it blank and replaces it when one is given", async () => {
    const { DataStore, saveProfileAs, signInWithPin, admin, staff, asUser } = await start();
    const pin = buildSettings.initialSamplePin;
    const renamed = await saveProfileAs(
      asUser(admin),
      draftOf(staff, { name: "Theo Marsh-Lund", initials: "tml" }),
      { targetId: staff.id, pinPlain: "   " },
      DataStore,
    );
    expect(renamed).toEqual({
      ok: true,
      saved: { ...staff, name: "Theo Marsh-Lund", initials: "TML" },
    });
    expect(await signInWithPin(staff.id, pin, DataStore)).toEqual({
      ...staff,
      name: "Theo Marsh-Lund",
      initials: "TML",
    });

    const repinned = await saveProfileAs(
      asUser(admin),
      draftOf(staff),
      { targetId: staff.id, pinPlain: " 9147 " },
      DataStore,
    );
    if (!repinned.ok) throw new Error(repinned.error);
    expect(repinned.saved).toMatchObject({ id: staff.id, createdAt: staff.createdAt });
    expect(repinned.saved.pinSalt).not.toBe(staff.pinSalt);
    expect(await signInWithPin(staff.id, pin, DataStore)).toBeNull();
    expect(await signInWithPin(staff.id, "9147", DataStore)).not.toBeNull();
    expect(await DataStore.countActiveRosterMembers()).toBe(2);
  });

  it("lets an administrator change anyone's role and flag", async () => {
    const { DataStore, saveProfileAs, admin, staff, asUser } = await start();
    const promoted = await saveProfileAs(
      asUser(admin),
      draftOf(staff, { role: "attorney", isAdmin: true, barNumber: " 031337 " }),
      { targetId: staff.id },
      DataStore,
    );
    expect(promoted.ok).toBe(true);
    expect(await DataStore.getRosterMember(staff.id)).toMatchObject({
      role: "attorney",
      isAdmin: true,
      barNumber: "031337",
    });
  });

  it("lets someone who is not an administrator edit only their own profile, keeping role and flag", async () => {
    const { DataStore, saveProfileAs, admin, staff, asUser } = await start();
    const own = await saveProfileAs(
      asUser(staff),
      draftOf(staff, { role: "attorney", name: "Theodore Marsh", email: "theo@sample-firm.example" }),
      { targetId: staff.id },
      DataStore,
    );
    expect(own).toEqual({
      ok: true,
      saved: { ...staff, name: "Theodore Marsh", email: "theo@sample-firm.example" },
    });
    expect(await DataStore.getRosterMember(staff.id)).toMatchObject({ role: "staff", isAdmin: false });

    expect(
      await saveProfileAs(
        asUser(staff),
        draftOf(staff, { isAdmin: true }),
        { targetId: staff.id },
        DataStore,
      ),
    ).toEqual({ ok: false, error: "Only an administrator can grant admin access." });
    expect(await saveProfileAs(asUser(staff), draftOf(admin), { targetId: admin.id }, DataStore)).toEqual({
      ok: false,
      error: "You do not have permission to edit this profile.",
    });
    expect(await saveProfileAs(asUser(staff), newcomer, { pinPlain: "4826" }, DataStore)).toEqual({
      ok: false,
      error: "You do not have permission to edit this profile.",
    });
    // Signed in before an administrator granted the flag: the stored flag is not theirs to withdraw.
    const granted = await saveProfileAs(
      asUser(admin),
      draftOf(staff, { isAdmin: true }),
      { targetId: staff.id },
      DataStore,
    );
    expect(granted).toMatchObject({ ok: true, saved: { isAdmin: true } });
    expect(
      await saveProfileAs(
        asUser(staff),
        draftOf(staff, { isAdmin: false, name: "Theo M." }),
        { targetId: staff.id },
        DataStore,
      ),
    ).toEqual({ ok: false, error: "Only an administrator can change admin status." });
    expect(await DataStore.getRosterMember(staff.id)).toEqual(granted.ok ? granted.saved : null);
  });

  it("removes a profile softly: gone from the roster and from sign-in", async () => {
    const { DataStore, removeProfileAs, saveProfileAs, signInWithPin, admin, staff, asUser } = await start();
    expect(await removeProfileAs(asUser(staff), admin.id, DataStore)).toEqual({
      ok: false,
      error: "Only administrators can remove profiles.",
    });
    expect(await removeProfileAs(asUser(admin), admin.id, DataStore)).toEqual({
      ok: false,
      error: "You cannot remove your own account while signed in.",
    });
    expect(await removeProfileAs(asUser(admin), "no-such-profile", DataStore)).toEqual({
      ok: false,
      error: "Profile not found.",
    });

    expect(await removeProfileAs(asUser(admin), staff.id, DataStore)).toEqual({ ok: true });
    expect((await DataStore.listActiveRoster()).map((profile) => profile.id)).toEqual([admin.id]);
    expect(await signInWithPin(staff.id, buildSettings.initialSamplePin, DataStore)).toBeNull();
    expect(await removeProfileAs(asUser(admin), staff.id, DataStore)).toEqual({
      ok: false,
      error: "Profile not found.",
    });
    expect(await saveProfileAs(asUser(admin), draftOf(staff), { targetId: staff.id }, DataStore)).toEqual({
      ok: false,
      error: "Profile not found.",
    });
  });

  it("reports a failing statement with the fixed sentences and changes nothing", async () => {
    const { DataStore, requireDatabase, removeProfileAs, saveProfileAs, admin, staff, asUser } =
      await start();
    await requireDatabase();
    // A real refusal from the engine, standing for a locked or damaged database.
    await refuseWrites("refuse_roster_update", "BEFORE UPDATE", "roster", "refused");
    await refuseWrites("refuse_roster_insert", "BEFORE INSERT", "roster", "refused");
    expect(await removeProfileAs(asUser(admin), staff.id, DataStore)).toEqual({
      ok: false,
      error: "Could not remove profile (database unavailable).",
    });
    expect(
      await saveProfileAs(
        asUser(admin),
        draftOf(staff, { name: "Changed" }),
        { targetId: staff.id },
        DataStore,
      ),
    ).toEqual({ ok: false, error: "Could not save profile (database unavailable)." });
    expect(await saveProfileAs(asUser(admin), newcomer, { pinPlain: "4826" }, DataStore)).toEqual({
      ok: false,
      error: "Could not save profile (database unavailable).",
    });
    expect(await DataStore.listActiveRoster()).toEqual([admin, staff]);
  });
});
