// What a signed-in person may see and do. Every check refuses nobody and the
// guest before anything else: the guest profile carries an administrator flag
// that must never count.
import type { Profile } from "./roster";
import { isAttorneyRole } from "./roles";
import { isGuestProfile } from "./session";

export type AuditScope = "full" | "own";

type PermissionUser = Pick<Profile, "id" | "role" | "isAdmin"> | null | undefined;

function signedInMember(
  user: PermissionUser,
  isGuest: boolean,
): Exclude<PermissionUser, null | undefined> | null {
  if (user === null || user === undefined || isGuest || isGuestProfile(user)) return null;
  return user;
}

function isAdminOrAttorney(user: Pick<Profile, "role" | "isAdmin">): boolean {
  return user.isAdmin || isAttorneyRole(user.role);
}

/** Administration, settings and diagnostics. */
export function canAccessAdmin(user: PermissionUser, isGuest: boolean): boolean {
  return signedInMember(user, isGuest)?.isAdmin ?? false;
}

export function canViewAuditLog(user: PermissionUser, isGuest: boolean): boolean {
  return signedInMember(user, isGuest) !== null;
}

export function canManageTemplates(user: PermissionUser, isGuest: boolean): boolean {
  const member = signedInMember(user, isGuest);
  return member !== null && isAdminOrAttorney(member);
}

/** Whether profile management shows the whole roster rather than the user's own profile. */
export function canManageRoster(user: PermissionUser, isGuest: boolean): boolean {
  const member = signedInMember(user, isGuest);
  return member !== null && isAdminOrAttorney(member);
}

/** "full" for administrators and attorneys, "own" for other roles; null for nobody and the guest. */
export function auditScope(user: PermissionUser, isGuest: boolean): AuditScope | null {
  const member = signedInMember(user, isGuest);
  if (member === null) return null;
  return isAdminOrAttorney(member) ? "full" : "own";
}
