// Roster operations against the real native core (scrivane-ipc and SQLite).
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { Database } from "../../../app/data/connection";
import { hashPin, newPinSalt, verifyPin } from "../../../app/data/pin";
import type { Profile } from "../../../app/data/roster";
import { buildSettings } from "../../../app/platform/buildSettings";
import { freshDataLayer } from "../support/freshModules";
import { installNativeBridge, type NativeBridgeSession } from "../support/nativeBridge";

async function makeProfile(overrides: Partial<Profile> = {}): Promise<Profile> {
  const pinSalt = newPinSalt();
  return {
    id: crypto.randomUUID(),
    name: "Rosa Delgado",
    role: "paralegal",
    barNumber: "",
    email: "rosa.delgado@sample-firm.example",
    initials: "RD",
    pinSalt,
    pinHash: await hashPin("7391", pinSalt),
    isAdmin: false,
    createdAt: "2025-03-04T16:05:09.123Z",
    ...overrides,
  };
}

function rosterRows(db: Database) {
  return db.select<Record<string, unknown>>(
    "SELECT id, name, role, admin, bar_no, email, initials, is_active, created_at FROM roster ORDER BY created_at, name",
  );
}

describe("the roster with the native core", () => {
  let session: NativeBridgeSession | undefined;
  beforeEach(async () => {
    session = await installNativeBridge();
  });
  afterEach(async () => {
    const stderr = session?.client.stderr;
    expect(await session?.dispose(), `scrivane-ipc exit code; stderr: ${stderr}`).toBe(0);
    session = undefined;
  });

  it("seeds the two sample profiles once, on an empty roster, with the initial sample PIN", async () => {
    const { DataStore, requireDatabase } = await freshDataLayer();
    await DataStore.seedRosterIfEmpty();
    const seeded = await DataStore.listActiveRoster();
    expect(seeded).toEqual([
      expect.objectContaining({
        role: "attorney",
        isAdmin: true,
        barNumber: "123456",
        email: expect.stringMatching(/@sample-firm\.example$/),
        initials: expect.stringMatching(/^[A-Z]{2}$/),
      }),
      expect.objectContaining({
        role: "staff",
        isAdmin: false,
        barNumber: "",
        email: expect.stringMatching(/@sample-firm\.example$/),
        initials: expect.stringMatching(/^[A-Z]{2}$/),
      }),
    ]);
    const [attorney, staff] = seeded as [Profile, Profile];
    expect(attorney.createdAt).toBe(staff.createdAt);
    expect(attorney.id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(attorney.id).not.toBe(staff.id);
    expect(attorney.pinSalt).not.toBe(staff.pinSalt);
    expect(attorney.pinHash).not.toBe(staff.pinHash);
    for (const profile of seeded) {
      expect(await verifyPin(profile, buildSettings.initialSamplePin)).toBe(true);
    }
    // The staff member's empty bar number is stored as NULL.
    const db = await requireDatabase();
    expect((await rosterRows(db)).map((row) => row["bar_no"])).toEqual(["123456", null]);

    await DataStore.seedRosterIfEmpty();
    expect(await DataStore.countActiveRosterMembers()).toBe(2);
    expect(await DataStore.listActiveRoster()).toEqual(seeded);
  });

  it("seeds once when two start-ups ask at the same moment", async () => {
    const { DataStore } = await freshDataLayer();
    await Promise.all([DataStore.seedRosterIfEmpty(), DataStore.seedRosterIfEmpty()]);
    expect(await DataStore.countActiveRosterMembers()).toBe(2);
  });

  it("seeds again only when no active profile is left, removed rows staying behind", async () => {
    const { DataStore, requireDatabase } = await freshDataLayer();
    const kept = await makeProfile();
    await DataStore.saveRosterMember(kept);
    await DataStore.seedRosterIfEmpty();
    expect((await DataStore.listActiveRoster()).map((profile) => profile.id)).toEqual([kept.id]);

    await DataStore.deactivateRosterMember(kept.id);
    expect(await DataStore.countActiveRosterMembers()).toBe(0);
    await DataStore.seedRosterIfEmpty();
    const roster = await DataStore.listActiveRoster();
    expect(roster.map((profile) => profile.role)).toEqual(["attorney", "staff"]);
    expect((await rosterRows(await requireDatabase())).length).toBe(3);
  });

  it("hides a removed profile from every read, and a save brings it back", async () => {
    const { DataStore, requireDatabase } = await freshDataLayer();
    const first = await makeProfile({ name: "Ada Quill", createdAt: "2025-01-01T09:00:00.000Z" });
    const second = await makeProfile({ name: "Ben Ortiz", createdAt: "2025-02-01T09:00:00.000Z" });
    await DataStore.saveRosterMember(second);
    await DataStore.saveRosterMember(first);
    expect(await DataStore.listActiveRoster()).toEqual([first, second]);
    expect(await DataStore.getRosterMember(first.id)).toEqual(first);
    expect(await DataStore.countActiveRosterMembers()).toBe(2);

    await DataStore.deactivateRosterMember(first.id);
    expect(await DataStore.listActiveRoster()).toEqual([second]);
    expect(await DataStore.getRosterMember(first.id)).toBeNull();
    expect(await DataStore.countActiveRosterMembers()).toBe(1);
    const db = await requireDatabase();
    expect(await db.select("SELECT is_active FROM roster WHERE id = $1", [first.id])).toEqual([
      { is_active: 0 },
    ]);

    await DataStore.saveRosterMember(first);
    expect(await DataStore.getRosterMember(first.id)).toEqual(first);
  });

  it("updates a profile in place, never touching its creation time", async () => {
    const { DataStore, requireDatabase } = await freshDataLayer();
    const original = await makeProfile({ barNumber: "998877" });
    await DataStore.saveRosterMember(original);
    const pinSalt = newPinSalt();
    const edited: Profile = {
      ...original,
      name: "Rosa Delgado-Park",
      role: "attorney",
      isAdmin: true,
      barNumber: "",
      email: "rosa.park@sample-firm.example",
      initials: "RDP",
      pinSalt,
      pinHash: await hashPin("5555", pinSalt),
      createdAt: "2030-12-31T00:00:00.000Z",
    };
    await DataStore.saveRosterMember(edited);
    expect(await DataStore.getRosterMember(original.id)).toEqual({
      ...edited,
      createdAt: original.createdAt,
    });
    expect(await rosterRows(await requireDatabase())).toEqual([
      {
        id: original.id,
        name: "Rosa Delgado-Park",
        role: "attorney",
        admin: 1,
        bar_no: null,
        email: "rosa.park@sample-firm.example",
        initials: "RDP",
        is_active: 1,
        created_at: original.createdAt,
      },
    ]);
  });

  it("reads stored values it does not know by the safe rules", async () => {
    const { DataStore, requireDatabase } = await freshDataLayer();
    const db = await requireDatabase();
    await db.execute(
      `INSERT INTO roster (id, name, role, admin, bar_no, email, initials, pin_salt, pin_hash, created_at)
       VALUES ('p-partner', 'Quinn Avery', 'Partner', 2, NULL, NULL, NULL, 's', 'h', '2025-01-01T00:00:00.000Z'),
              ('p-admin', 'Sam Ito', 'ATTORNEY', 1, '4242', 'sam@sample-firm.example', 'SI', 's', 'h',
               '2025-01-02T00:00:00.000Z')`,
    );
    expect(await DataStore.listActiveRoster()).toEqual([
      {
        id: "p-partner",
        name: "Quinn Avery",
        role: "staff",
        barNumber: "",
        email: "",
        initials: "",
        pinSalt: "s",
        pinHash: "h",
        isAdmin: false,
        createdAt: "2025-01-01T00:00:00.000Z",
      },
      expect.objectContaining({ id: "p-admin", role: "attorney", isAdmin: true, barNumber: "4242" }),
    ]);
  });

  it("refuses to remove a profile that does not exist", async () => {
    const { DataStore } = await freshDataLayer();
    await expect(DataStore.deactivateRosterMember("no-such-profile")).rejects.toThrow("Profile not found.");
  });
});

describe("the roster outside the desktop app", () => {
  it("reads empty, skips seeding and refuses writes", async () => {
    const { DataStore, DesktopOnlyError } = await freshDataLayer();
    await expect(DataStore.seedRosterIfEmpty()).resolves.toBeUndefined();
    expect(await DataStore.listActiveRoster()).toEqual([]);
    expect(await DataStore.getRosterMember("anyone")).toBeNull();
    expect(await DataStore.countActiveRosterMembers()).toBe(0);
    await expect(DataStore.saveRosterMember(await makeProfile())).rejects.toBeInstanceOf(DesktopOnlyError);
    await expect(DataStore.deactivateRosterMember("anyone")).rejects.toBeInstanceOf(DesktopOnlyError);
  });
});
