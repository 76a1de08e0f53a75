// Service branches: the kind of service the firm gives a matter. A case moves
// between them freely; each move is kept as a transition and audited.
import { auditEntryStatement } from "./audit";
import { errorMessageOr, type Actor } from "./caseValues";
import { DesktopOnlyError, openDatabase, withDatabaseOr } from "./connection";
import { newId } from "./ids";
import { readJsonObject, toJsonText, type JsonObject } from "./json";
import { failed, succeeded, type OperationResult } from "./results";
import { optionalText, optionalTextAsEmpty, requiredText } from "./rows";
import { recordedActorId } from "./session";
import { nowIso } from "./time";

export const SERVICE_BRANCHES = [
  { id: "self_serve", label: "Self-serve" },
  { id: "file_family", label: "File family law" },
  { id: "firm_retained", label: "Firm" },
] as const;

export type ServiceBranch = (typeof SERVICE_BRANCHES)[number]["id"];

/** Cases that predate branches, and any unreadable value, were handled by the firm. */
export const DEFAULT_SERVICE_BRANCH: ServiceBranch = "firm_retained";

export function isServiceBranch(value: unknown): value is ServiceBranch {
  return SERVICE_BRANCHES.some((branch) => branch.id === value);
}

export function normalizeServiceBranch(value: unknown): ServiceBranch {
  if (value === null || value === undefined) return DEFAULT_SERVICE_BRANCH;
  const text = String(value).trim();
  return isServiceBranch(text) ? text : DEFAULT_SERVICE_BRANCH;
}

export function serviceBranchLabel(branch: ServiceBranch): string {
  return SERVICE_BRANCHES.find((entry) => entry.id === branch)?.label ?? branch;
}

export interface ServiceBranchChange {
  toBranch: string;
  actor: Actor;
  reason?: string | null;
  details?: JsonObject;
}

/**
 * Moves a case to another branch. Unlike the editor's writes it carries no
 * version check; it stamps a new version, so an editor holding the old one is
 * refused at its next write.
 */
export async function setCaseServiceBranch(
  caseId: string,
  change: ServiceBranchChange,
): Promise<OperationResult> {
  const db = await openDatabase();
  if (db === null) return failed(new DesktopOnlyError().message);

  const target = String(change.toBranch).trim();
  if (!isServiceBranch(target)) return failed("Invalid service branch.");

  let current: { service_branch: unknown } | undefined;
  try {
    [current] = await db.select<{ service_branch: unknown }>(
      "SELECT service_branch FROM cases WHERE id = $1",
      [caseId],
    );
  } catch (failure) {
    return failed(errorMessageOr(failure, "Update failed."));
  }
  if (current === undefined) return failed("Case not found.");
  const fromBranch = normalizeServiceBranch(current.service_branch);
  if (fromBranch === target) return succeeded();

  const time = nowIso();
  const actorId = recordedActorId(change.actor.id);
  const trimmedReason = (change.reason ?? "").trim();
  const reason = trimmedReason === "" ? null : trimmedReason;
  const details = change.details ?? {};
  try {
    await db.transaction([
      {
        query:
          "UPDATE cases SET service_branch = $1, updated_at = $2, updated_by_id = $3, updated_by_name = $4 WHERE id = $5",
        values: [target, time, actorId, change.actor.name, caseId],
      },
      {
        query: `INSERT INTO case_service_transitions
         (id, case_id, from_branch, to_branch, transitioned_at, actor_roster_id, actor_name, reason, details_json)
       VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)`,
        values: [
          newId(),
          caseId,
          fromBranch,
          target,
          time,
          actorId,
          change.actor.name,
          reason,
          toJsonText(details),
        ],
      },
      auditEntryStatement({
        personId: actorId,
        personName: change.actor.name,
        action: "case_service_branch_changed",
        caseId,
        details: { from_branch: fromBranch, to_branch: target, reason, ...details },
      }),
    ]);
  } catch (failure) {
    return failed(errorMessageOr(failure, "Update failed."));
  }
  return succeeded();
}

export interface ServiceTransition {
  id: string;
  caseId: string;
  fromBranch: ServiceBranch;
  toBranch: ServiceBranch;
  transitionedAt: string;
  actorRosterId: string | null;
  actorName: string;
  reason: string | null;
  details: JsonObject;
}

interface TransitionRow {
  id: unknown;
  case_id: unknown;
  from_branch: unknown;
  to_branch: unknown;
  transitioned_at: unknown;
  actor_roster_id: unknown;
  actor_name: unknown;
  reason: unknown;
  details_json: unknown;
}

/** A case's branch history, oldest first. */
export function listCaseServiceTransitions(caseId: string): Promise<ServiceTransition[]> {
  return withDatabaseOr([], async (db) => {
    const rows = await db.select<TransitionRow>(
      `SELECT id, case_id, from_branch, to_branch, transitioned_at, actor_roster_id, actor_name, reason, details_json
         FROM case_service_transitions WHERE case_id = $1
        ORDER BY transitioned_at ASC, id ASC`,
      [caseId],
    );
    return rows.map((row) => ({
      id: requiredText(row.id),
      caseId: requiredText(row.case_id),
      fromBranch: normalizeServiceBranch(row.from_branch),
      toBranch: normalizeServiceBranch(row.to_branch),
      transitionedAt: requiredText(row.transitioned_at),
      actorRosterId: optionalText(row.actor_roster_id),
      actorName: optionalTextAsEmpty(row.actor_name),
      reason: optionalText(row.reason),
      details: readJsonObject(row.details_json),
    }));
  });
}

export const serviceBranchOperations = { listCaseServiceTransitions, setCaseServiceBranch } as const;
