// What generation reads from the rest of the application: the workspace form
// as the case workspace edits it, and the roster's profiles. Both are plain
// records so that document generation stays independent of the stores that
// load them.
import type { WorkspaceFormInput, WorkspaceFormKey } from "../data/workspaceForm";

/** The roster fields generation uses. */
export interface RosterProfileInput {
  readonly id: string;
  readonly name: string;
  readonly role: string;
  readonly barNumber?: string | null;
  readonly email?: string | null;
  readonly isAdmin?: boolean;
}

/** A form value as entered; absent keys and stray non-text values read as "". */
export function formText(form: WorkspaceFormInput, key: WorkspaceFormKey): string {
  const value: unknown = form[key];
  if (value === undefined || value === null) return "";
  return typeof value === "string" ? value : String(value);
}

export function isBlank(value: string | null | undefined): boolean {
  return value === null || value === undefined || value.trim() === "";
}
