import { describe, expect, it } from "vitest";
import {
  auditScope,
  canAccessAdmin,
  canManageRoster,
  canManageTemplates,
  canViewAuditLog,
} from "../../../app/data/permissions";
import type { RoleId } from "../../../app/data/roles";
import { newGuestProfile } from "../../../app/data/session";

function member(role: RoleId, isAdmin: boolean) {
  return { id: `${role}-${String(isAdmin)}`, role, isAdmin };
}

describe("permissions", () => {
  // [who, isGuest, admin screens, audit log, templates, whole roster, audit scope]
  it.each<
    [string, ReturnType<typeof member> | null, boolean, boolean, boolean, boolean, boolean, string | null]
  >([
    ["nobody", null, false, false, false, false, false, null],
    ["the guest", newGuestProfile(), true, false, false, false, false, null],
    // The guest profile is refused even if a caller forgets the guest flag.
    ["the guest profile without the flag", newGuestProfile(), false, false, false, false, false, null],
    ["an administrator who is staff", member("staff", true), false, true, true, true, true, "full"],
    ["an attorney", member("attorney", false), false, false, true, true, true, "full"],
    ["an attorney administrator", member("attorney", true), false, true, true, true, true, "full"],
    ["a paralegal", member("paralegal", false), false, false, true, false, false, "own"],
    ["a legal assistant", member("legal_assistant", false), false, false, true, false, false, "own"],
    ["staff", member("staff", false), false, false, true, false, false, "own"],
    [
      "an administrator passed with the guest flag",
      member("attorney", true),
      true,
      false,
      false,
      false,
      false,
      null,
    ],
  ])("%s", (_who, user, isGuest, admin, audit, templates, roster, scope) => {
    expect(canAccessAdmin(user, isGuest)).toBe(admin);
    expect(canViewAuditLog(user, isGuest)).toBe(audit);
    expect(canManageTemplates(user, isGuest)).toBe(templates);
    expect(canManageRoster(user, isGuest)).toBe(roster);
    expect(auditScope(user, isGuest)).toBe(scope);
  });
});
