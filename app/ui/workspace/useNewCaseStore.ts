// Storing a new case, from Save Draft or from Generate: what the conflict
// check found is recorded with it, and once it is stored its own route takes
// over, carrying the message the stored case's screen shows on arrival.
import { useNavigate } from "react-router";
import { DataStore } from "../../data/dataStore";
import type { WorkspaceForm } from "../../data/workspaceForm";
import { useAuth } from "../auth/AuthProvider";
import { conflictCheckAuditDetails } from "./conflictCheck";
import type { ConflictCheckView } from "./useConflictCheck";
import { actorOf, type WriteEnd } from "./useWorkspaceWrites";
import type { WorkspaceArrival } from "./workspaceTexts";

export interface NewCaseStore {
  /** Stores the case with its chosen template; answers the new case's id. */
  store: (caseForm: WorkspaceForm, templateId: string | null) => Promise<string>;
  /** The new case is stored: its own route takes over, and the message goes with it. */
  leaveFor: (newId: string, caseForm: WorkspaceForm, arrival: WorkspaceArrival) => WriteEnd;
}

export function useNewCaseStore(
  conflictCheck: Pick<ConflictCheckView, "matchesOnSave">,
  setBaseline: (baseline: WorkspaceForm) => void,
): NewCaseStore {
  const { user } = useAuth();
  const navigate = useNavigate();

  /** What the conflict check found, recorded with a new case; nothing when it could not run. */
  const conflictRecord = async (caseForm: WorkspaceForm) => {
    const matches = await conflictCheck.matchesOnSave(caseForm);
    return matches === null ? undefined : { ...actorOf(user), ...conflictCheckAuditDetails(matches) };
  };

  const store = async (caseForm: WorkspaceForm, templateId: string | null): Promise<string> =>
    DataStore.createCaseWithWorkspace(caseForm, templateId, await conflictRecord(caseForm));

  const leaveFor = (newId: string, caseForm: WorkspaceForm, arrival: WorkspaceArrival): WriteEnd => {
    setBaseline(caseForm);
    void navigate(`/case/${newId}`, { replace: true, state: { workspaceArrival: arrival } });
    return "left";
  };

  return { store, leaveFor };
}
