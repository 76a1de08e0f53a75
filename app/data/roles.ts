// The firm's roles. The administrator flag is separate from the role: an
// administrator keeps whatever role they have, and only attorneys are offered
// as attorneys of record on documents.

export const ROLES = [
  { id: "attorney", label: "Attorney" },
  { id: "paralegal", label: "Paralegal" },
  { id: "legal_assistant", label: "Legal assistant" },
  { id: "staff", label: "Staff" },
] as const;

export type RoleId = (typeof ROLES)[number]["id"];

export const DEFAULT_ROLE: RoleId = "staff";

function knownRole(value: string): RoleId | undefined {
  return ROLES.find((role) => role.id === value)?.id;
}

/** A stored role, lower-cased; anything that is not one of the four ids reads as "staff". */
export function normalizeRole(value: unknown): RoleId {
  if (value === null || value === undefined) return DEFAULT_ROLE;
  return knownRole(String(value).toLowerCase()) ?? DEFAULT_ROLE;
}

/** The label of a role id; "Staff" for anything else. */
export function roleLabel(role: string): string {
  return ROLES.find((entry) => entry.id === role)?.label ?? "Staff";
}

/** Whether the profile may be named attorney of record. */
export function isAttorneyRole(role: string): boolean {
  return role === "attorney";
}
