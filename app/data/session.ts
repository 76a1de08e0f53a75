// Who is signed in on this device, remembered in local storage until sign-out,
// and the guest profile used where there is no database. The guest is never a
// roster row: actor columns get null for it.
import type { Profile } from "./roster";
import { nowIso } from "./time";

export const SESSION_STORAGE_KEY = "scrivane-session-v1";

export type SessionRecord = { kind: "guest" } | { kind: "profile"; profileId: string };

/** The part of web storage the session needs. */
export type SessionStorage = Pick<Storage, "getItem" | "setItem" | "removeItem">;

function isRecordObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/**
 * A stored session text as a record. Records written before `kind` existed
 * held only a non-empty `profileId`; they still name that profile. Anything
 * else, including text that is not JSON, is no session.
 */
export function parseSessionRecord(text: string | null): SessionRecord | null {
  if (text === null) return null;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (!isRecordObject(value)) return null;
  const { kind, profileId } = value;
  if (kind === "guest") return { kind: "guest" };
  if (kind === "profile") return typeof profileId === "string" ? { kind: "profile", profileId } : null;
  if (kind === undefined && typeof profileId === "string" && profileId !== "") {
    return { kind: "profile", profileId };
  }
  return null;
}

// Storage can be missing (tests, a locked-down web view) or refuse access;
// the session then simply is not remembered.
function deviceStorage(): SessionStorage | null {
  try {
    return typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    return null;
  }
}

export function readSessionRecord(storage: SessionStorage | null = deviceStorage()): SessionRecord | null {
  try {
    return parseSessionRecord(storage?.getItem(SESSION_STORAGE_KEY) ?? null);
  } catch {
    return null;
  }
}

export function writeSessionRecord(
  record: SessionRecord,
  storage: SessionStorage | null = deviceStorage(),
): void {
  try {
    storage?.setItem(SESSION_STORAGE_KEY, JSON.stringify(record));
  } catch {
    // Full or refused storage: signed in for this run only.
  }
}

export function clearSessionRecord(storage: SessionStorage | null = deviceStorage()): void {
  try {
    storage?.removeItem(SESSION_STORAGE_KEY);
  } catch {
    // Nothing stored that could be removed.
  }
}

export const GUEST_PROFILE_ID = "scrivane-guest";

/**
 * A fresh guest, stamped with the moment guest mode was entered. Its
 * administrator flag grants nothing: every permission check refuses the guest
 * before looking at it.
 */
export function newGuestProfile(enteredAt: string = nowIso()): Profile {
  return {
    id: GUEST_PROFILE_ID,
    name: "Guest",
    role: "staff",
    barNumber: "",
    email: "",
    initials: "GS",
    pinSalt: "",
    pinHash: "",
    isAdmin: true,
    createdAt: enteredAt,
  };
}

export function isGuestProfile(profile: Pick<Profile, "id"> | null | undefined): boolean {
  return profile?.id === GUEST_PROFILE_ID;
}

/**
 * The id an actor column records: null for the guest, who is no roster row
 * (every actor column references the roster), and for nobody. Every store
 * passes its actor through here, so no caller has to remember the guest.
 */
export function recordedActorId(id: string | null | undefined): string | null {
  return id === null || id === undefined || id === "" || id === GUEST_PROFILE_ID ? null : id;
}

/** The roster id to record as actor: null for the guest and for nobody. */
export function actorRosterId(profile: Pick<Profile, "id"> | null | undefined): string | null {
  return recordedActorId(profile?.id);
}
