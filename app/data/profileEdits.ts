// Signing in and changing the roster, as the sign-in state performs them.
// Kept apart from the React provider so each rule can be exercised directly;
// the provider only adds state. Every refusal is a fixed sentence that the
// profile screens show as it is.
import { newId } from "./ids";
import { hashPin, isPinLongEnough, newPinSalt, normalizePin, verifyPin } from "./pin";
import { failed, succeeded, type OperationResult } from "./results";
import type { Profile } from "./roster";
import { normalizeRole, type RoleId } from "./roles";
import { isGuestProfile, newGuestProfile, type SessionRecord } from "./session";
import { nowIso } from "./time";

/** The roster operations these rules need; `DataStore` provides them. */
export interface RosterOperations {
  getRosterMember(id: string): Promise<Profile | null>;
  saveRosterMember(profile: Profile): Promise<void>;
  deactivateRosterMember(id: string): Promise<void>;
}

/** Who is acting: the signed-in profile (or the guest profile, or nobody). */
export interface Actor {
  user: Profile | null;
  isGuest: boolean;
}

export interface ProfileDraft {
  name: string;
  role: RoleId;
  barNumber: string;
  email: string;
  initials: string;
  isAdmin: boolean;
}

export interface ProfileSaveOptions {
  /** The profile to edit; absent for a new profile. */
  targetId?: string | null;
  /** The new PIN; absent or blank keeps the current one. */
  pinPlain?: string | null;
}

export const PROFILE_MESSAGES = {
  notSignedIn: "Not signed in.",
  guestCannotAdd: "Add firm profiles in the desktop app (local database). Guest mode is for browsing only.",
  nameRequired: "Name is required.",
  emailRequired: "Email is required.",
  initialsRequired: "Initials are required.",
  pinRequired: "PIN is required for new profiles.",
  notFound: "Profile not found.",
  noEditPermission: "You do not have permission to edit this profile.",
  cannotGrantAdmin: "Only an administrator can grant admin access.",
  cannotChangeAdmin: "Only an administrator can change admin status.",
  pinTooShort: "PIN must be at least 4 characters.",
  saveFailed: "Could not save profile (database unavailable).",
  onlyAdminsRemove: "Only administrators can remove profiles.",
  guestCannotRemove: "Guest mode cannot change the roster.",
  cannotRemoveSelf: "You cannot remove your own account while signed in.",
  removeFailed: "Could not remove profile (database unavailable).",
} as const;

const INITIALS_MAX_LENGTH = 4;

function actingAsGuest(actor: Actor): boolean {
  return actor.isGuest || isGuestProfile(actor.user);
}

/** Whether `user` may edit `target` (null: a new profile). */
export function canEditProfile(
  user: Profile | null,
  target: Pick<Profile, "id"> | null | undefined,
): boolean {
  if (user === null) return false;
  if (target === null || target === undefined) return user.isAdmin;
  if (target.id === user.id) return true;
  return user.isAdmin;
}

/** Trimmed fields; initials also upper-cased and cut to their first four characters. */
export function normalizeProfileDraft(draft: ProfileDraft): ProfileDraft {
  return {
    name: draft.name.trim(),
    role: normalizeRole(draft.role),
    barNumber: draft.barNumber.trim(),
    email: draft.email.trim(),
    initials: [...draft.initials.trim().toUpperCase()].slice(0, INITIALS_MAX_LENGTH).join(""),
    isAdmin: draft.isAdmin,
  };
}

export type ProfileSaveOutcome = { ok: true; saved: Profile } | { ok: false; error: string };

function refuse(error: string): ProfileSaveOutcome {
  return { ok: false, error };
}

/**
 * Adds a profile (no target) or edits one. Someone who is not an
 * administrator can only edit their own profile, and its stored role and
 * administrator flag stay as they are, whatever the draft says. A blank PIN on an edit
 * keeps the current one.
 */
export async function saveProfileAs(
  actor: Actor,
  draft: ProfileDraft,
  options: ProfileSaveOptions,
  roster: RosterOperations,
): Promise<ProfileSaveOutcome> {
  const user = actor.user;
  if (user === null) return refuse(PROFILE_MESSAGES.notSignedIn);
  if (actingAsGuest(actor)) return refuse(PROFILE_MESSAGES.guestCannotAdd);

  const fields = normalizeProfileDraft(draft);
  if (fields.name === "") return refuse(PROFILE_MESSAGES.nameRequired);
  if (fields.email === "") return refuse(PROFILE_MESSAGES.emailRequired);
  if (fields.initials === "") return refuse(PROFILE_MESSAGES.initialsRequired);

  const targetId = options.targetId ?? null;
  const pin = normalizePin(options.pinPlain);
  if (targetId === null && pin === "") return refuse(PROFILE_MESSAGES.pinRequired);

  let target: Profile | null = null;
  if (targetId !== null) {
    try {
      target = await roster.getRosterMember(targetId);
    } catch {
      return refuse(PROFILE_MESSAGES.saveFailed);
    }
    if (target === null) return refuse(PROFILE_MESSAGES.notFound);
  }

  if (!canEditProfile(user, target)) return refuse(PROFILE_MESSAGES.noEditPermission);
  if (!user.isAdmin && fields.isAdmin) return refuse(PROFILE_MESSAGES.cannotGrantAdmin);
  if (!user.isAdmin && target !== null && fields.isAdmin !== target.isAdmin) {
    return refuse(PROFILE_MESSAGES.cannotChangeAdmin);
  }

  // Only an administrator changes who holds which rights; anyone else editing
  // their own profile keeps the stored role and flag.
  const storedAccess = target !== null && !user.isAdmin ? target : null;
  const isAdmin = storedAccess?.isAdmin ?? fields.isAdmin;
  const role = storedAccess?.role ?? fields.role;
  const details = {
    name: fields.name,
    role,
    barNumber: fields.barNumber,
    email: fields.email,
    initials: fields.initials,
    isAdmin,
  };

  let saved: Profile;
  if (target !== null && pin === "") {
    saved = {
      ...details,
      id: target.id,
      pinSalt: target.pinSalt,
      pinHash: target.pinHash,
      createdAt: target.createdAt,
    };
  } else {
    if (!isPinLongEnough(pin)) return refuse(PROFILE_MESSAGES.pinTooShort);
    const pinSalt = newPinSalt();
    saved = {
      ...details,
      id: target?.id ?? newId(),
      pinSalt,
      pinHash: await hashPin(pin, pinSalt),
      createdAt: target?.createdAt ?? nowIso(),
    };
  }

  try {
    await roster.saveRosterMember(saved);
  } catch {
    return refuse(PROFILE_MESSAGES.saveFailed);
  }
  return { ok: true, saved };
}

/**
 * Removes (deactivates) a profile. Only administrators may, and never their
 * own profile, so the signed-in administrator always stays active.
 */
export async function removeProfileAs(
  actor: Actor,
  id: string,
  roster: RosterOperations,
): Promise<OperationResult> {
  const user = actor.user;
  if (user === null || !user.isAdmin) return failed(PROFILE_MESSAGES.onlyAdminsRemove);
  if (actingAsGuest(actor)) return failed(PROFILE_MESSAGES.guestCannotRemove);
  if (id === user.id) return failed(PROFILE_MESSAGES.cannotRemoveSelf);
  try {
    if ((await roster.getRosterMember(id)) === null) return failed(PROFILE_MESSAGES.notFound);
    await roster.deactivateRosterMember(id);
  } catch {
    return failed(PROFILE_MESSAGES.removeFailed);
  }
  return succeeded();
}

/**
 * The active profile whose PIN matches, or null. The PIN is trimmed as it was
 * when it was set; a blank PIN never signs anyone in. No attempt limit.
 */
export async function signInWithPin(
  profileId: string,
  pinTyped: string,
  roster: Pick<RosterOperations, "getRosterMember">,
): Promise<Profile | null> {
  const pin = normalizePin(pinTyped);
  if (pin === "") return null;
  let profile: Profile | null;
  try {
    profile = await roster.getRosterMember(profileId);
  } catch {
    return null;
  }
  if (profile === null) return null;
  return (await verifyPin(profile, pin)) ? profile : null;
}

/**
 * The user a remembered session stands for, given the active roster. A
 * session of a profile that is no longer active is to be forgotten.
 */
export function restoreSessionUser(
  record: SessionRecord | null,
  profiles: readonly Profile[],
  enteredAt: string = nowIso(),
): { user: Profile | null; forgetSession: boolean } {
  if (record === null) return { user: null, forgetSession: false };
  if (record.kind === "guest") return { user: newGuestProfile(enteredAt), forgetSession: false };
  const user = profiles.find((profile) => profile.id === record.profileId) ?? null;
  return { user, forgetSession: user === null };
}
