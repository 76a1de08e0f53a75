import { canAccessAdmin, canManageTemplates, canViewAuditLog } from "../../data/permissions";
import type { Profile } from "../../data/roster";
import type { RoutePermissions } from "./routeTable";

/** The route and menu permissions of the signed-in person. */
export function routePermissionsFor(user: Profile | null, isGuest: boolean): RoutePermissions {
  return {
    canViewAuditLog: canViewAuditLog(user, isGuest),
    canAccessAdmin: canAccessAdmin(user, isGuest),
    canManageTemplates: canManageTemplates(user, isGuest),
  };
}
