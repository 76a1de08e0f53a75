// The firm's roster: one profile per person, stored in `roster`. Removal only
// clears `is_active`, so audit entries, documents and cases keep pointing at
// the row; every read here returns active profiles only.
import { buildSettings } from "../platform/buildSettings";
import { requireDatabase, withDatabaseOr, withDatabaseOrSkip, type Database } from "./connection";
import { newId } from "./ids";
import { hashPin, newPinSalt, normalizePin } from "./pin";
import { normalizeRole, type RoleId } from "./roles";
import { flag, flagValue, nullIfEmpty, numberOrZero, optionalTextAsEmpty, requiredText } from "./rows";
import { nowIso } from "./time";

export interface Profile {
  id: string;
  name: string;
  role: RoleId;
  barNumber: string;
  email: string;
  initials: string;
  pinSalt: string;
  pinHash: string;
  isAdmin: boolean;
  createdAt: string;
}

interface RosterRow {
  id: unknown;
  name: unknown;
  role: unknown;
  bar_no: unknown;
  email: unknown;
  initials: unknown;
  pin_salt: unknown;
  pin_hash: unknown;
  admin: unknown;
  created_at: unknown;
}

export function toProfile(row: RosterRow): Profile {
  return {
    id: requiredText(row.id),
    name: requiredText(row.name),
    role: normalizeRole(row.role),
    barNumber: optionalTextAsEmpty(row.bar_no),
    email: optionalTextAsEmpty(row.email),
    initials: optionalTextAsEmpty(row.initials),
    pinSalt: requiredText(row.pin_salt),
    pinHash: requiredText(row.pin_hash),
    isAdmin: flag(row.admin),
    createdAt: requiredText(row.created_at),
  };
}

const PROFILE_COLUMNS = "id, name, role, bar_no, email, initials, pin_salt, pin_hash, admin, created_at";

/** Active profiles, oldest first by the text of `created_at`; [] without a database. */
export function listActiveRoster(): Promise<Profile[]> {
  return withDatabaseOr([], async (db) => {
    const rows = await db.select<RosterRow>(
      `SELECT ${PROFILE_COLUMNS} FROM roster WHERE is_active = 1 ORDER BY created_at ASC`,
    );
    return rows.map(toProfile);
  });
}

/** The active profile with that id; null for a removed or unknown one, and without a database. */
export function getRosterMember(id: string): Promise<Profile | null> {
  return withDatabaseOr(null, async (db) => {
    const [row] = await db.select<RosterRow>(
      `SELECT ${PROFILE_COLUMNS} FROM roster WHERE id = $1 AND is_active = 1`,
      [id],
    );
    return row === undefined ? null : toProfile(row);
  });
}

async function countActive(db: Database): Promise<number> {
  const [row] = await db.select<{ c: unknown }>("SELECT COUNT(*) AS c FROM roster WHERE is_active = 1");
  return numberOrZero(row?.c);
}

/** The number of active profiles, in one query; 0 without a database. */
export function countActiveRosterMembers(): Promise<number> {
  return withDatabaseOr(0, countActive);
}

function rosterValues(profile: Profile): (string | number | null)[] {
  return [
    profile.id,
    profile.name,
    profile.role,
    flagValue(profile.isAdmin),
    nullIfEmpty(profile.barNumber),
    nullIfEmpty(profile.email),
    nullIfEmpty(profile.initials),
    profile.pinSalt,
    profile.pinHash,
    profile.createdAt,
  ];
}

/**
 * Inserts the profile as active, or updates the row with its id and makes it
 * active again. `created_at` is set only by the insert.
 */
export async function saveRosterMember(profile: Profile): Promise<void> {
  const db = await requireDatabase();
  const result = await db.execute(
    `INSERT INTO roster (id, name, role, admin, bar_no, email, initials, pin_salt, pin_hash, created_at, is_active)
     VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, 1)
     ON CONFLICT (id) DO UPDATE SET
       name = excluded.name, role = excluded.role, admin = excluded.admin, bar_no = excluded.bar_no,
       email = excluded.email, initials = excluded.initials, pin_salt = excluded.pin_salt,
       pin_hash = excluded.pin_hash, is_active = 1`,
    rosterValues(profile),
  );
  if (result.rowsAffected < 1) throw new Error("The profile was not saved.");
}

/** Removes the profile from every list and from sign-in; the row itself stays. */
export async function deactivateRosterMember(id: string): Promise<void> {
  const db = await requireDatabase();
  const result = await db.execute("UPDATE roster SET is_active = 0 WHERE id = $1", [id]);
  if (result.rowsAffected < 1) throw new Error("Profile not found.");
}

/** Display values of the two profiles a fresh installation starts with. */
export const SAMPLE_PROFILES = [
  {
    name: "Eleanor Vance",
    role: "attorney",
    isAdmin: true,
    barNumber: "123456",
    email: "eleanor.vance@sample-firm.example",
    initials: "EV",
  },
  {
    name: "Theo Marsh",
    role: "staff",
    isAdmin: false,
    barNumber: "",
    email: "theo.marsh@sample-firm.example",
    initials: "TM",
  },
] as const satisfies readonly Omit<Profile, "id" | "pinSalt" | "pinHash" | "createdAt">[];

async function buildSampleProfiles(): Promise<Profile[]> {
  const createdAt = nowIso();
  const pin = normalizePin(buildSettings.initialSamplePin);
  return Promise.all(
    SAMPLE_PROFILES.map(async (sample) => {
      const pinSalt = newPinSalt();
      return { ...sample, id: newId(), pinSalt, pinHash: await hashPin(pin, pinSalt), createdAt };
    }),
  );
}

/**
 * Seeds the two sample profiles when no profile is active, so that a fresh
 * installation can be entered at all. Nothing without a database.
 *
 * Both rows go in as one statement that re-checks the roster itself: two
 * start-ups running at once (a remounted provider) then seed once, not twice.
 */
export function seedRosterIfEmpty(): Promise<void> {
  return withDatabaseOrSkip(async (db) => {
    if ((await countActive(db)) > 0) return;
    const [attorney, staff] = await buildSampleProfiles();
    if (attorney === undefined || staff === undefined) return;
    await db.execute(
      `INSERT INTO roster (id, name, role, admin, bar_no, email, initials, pin_salt, pin_hash, created_at, is_active)
       SELECT column1, column2, column3, CAST(column4 AS INTEGER), column5, column6, column7, column8, column9,
              column10, 1
         FROM (VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10),
                      ($11, $12, $13, $14, $15, $16, $17, $18, $19, $20)) AS sample_profiles
        WHERE NOT EXISTS (SELECT 1 FROM roster WHERE is_active = 1)`,
      [...rosterValues(attorney), ...rosterValues(staff)],
    );
  });
}

/** The roster's share of `DataStore`. */
export const rosterOperations = {
  seedRosterIfEmpty,
  listActiveRoster,
  getRosterMember,
  saveRosterMember,
  deactivateRosterMember,
  countActiveRosterMembers,
} as const;
