// Small values shared by the case, draft and branch stores, kept apart so those
// stores need not import each other.
import { UNKNOWN_ACTOR_NAME } from "./audit";

/** Who makes a write: a roster profile, or the guest with a null id. */
export interface Actor {
  id: string | null;
  name: string;
}

/** What a case write says when its case is gone. */
export const CASE_NOT_FOUND = "Case not found.";

export type CaseStatus = "active" | "archived";

/** Anything but the exact text "archived" is an active case. */
export function normalizeCaseStatus(value: unknown): CaseStatus {
  return value === "archived" ? "archived" : "active";
}

/** The actor's name as written to records: trimmed, "Unknown user" when blank or missing. */
export function actorNameOrUnknown(name: string | null | undefined): string {
  const trimmed = (name ?? "").trim();
  return trimmed === "" ? UNKNOWN_ACTOR_NAME : trimmed;
}

/**
 * The message a { ok, error } operation shows for a failure: an Error's own
 * message, else the operation's fixed sentence.
 */
export function errorMessageOr(failure: unknown, fallback: string): string {
  return failure instanceof Error && failure.message !== "" ? failure.message : fallback;
}
