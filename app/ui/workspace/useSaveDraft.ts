// Save Draft: a new case is stored and followed to its own route; a stored
// case is saved over the change stamp this workspace last saw, so somebody
// else's save in between is met as a conflict rather than overwritten.
import { CaseConflictError } from "../../data/cases";
import { DataStore } from "../../data/dataStore";
import type { WorkspaceForm } from "../../data/workspaceForm";
import { useAuth } from "../auth/AuthProvider";
import { recordAction, recordErrorCategory, recordTiming } from "../shared/telemetryHelpers";
import { formForCase } from "./generationWorkflow";
import { hasCaseDetail } from "./intakeFields";
import type { CaseEditing } from "./useCaseEditing";
import type { CaseLoading } from "./useCaseLoading";
import type { NewCaseStore } from "./useNewCaseStore";
import type { WorkspaceMessages } from "./useWorkspaceMessages";
import { actorOf, type WorkspaceWrites, type WriteEnd } from "./useWorkspaceWrites";
import { FAILURE_MS, SAVED_MS, WORKSPACE_TEXTS } from "./workspaceTexts";

export interface SaveDraftOptions {
  caseId: string | null;
  editing: Pick<CaseEditing, "form" | "petitionDraft" | "selectedTemplate">;
  writes: WorkspaceWrites;
  messages: Pick<WorkspaceMessages, "showSaveStatus">;
  newCase: NewCaseStore;
  reloadAfterConflict: CaseLoading["reloadAfterConflict"];
}

export function useSaveDraft({
  caseId,
  editing: { form, petitionDraft, selectedTemplate },
  writes,
  messages: { showSaveStatus },
  newCase,
  reloadAfterConflict,
}: SaveDraftOptions): () => void {
  const { user } = useAuth();

  const saveNewCase = async (caseForm: WorkspaceForm): Promise<WriteEnd> => {
    const startedAt = performance.now();
    recordAction("case_save_draft");
    try {
      const newId = await newCase.store(caseForm, selectedTemplate);
      return newCase.leaveFor(newId, caseForm, { saveStatus: WORKSPACE_TEXTS.saved });
    } catch {
      recordErrorCategory("case_save_failed");
      showSaveStatus(WORKSPACE_TEXTS.saveFailedNew, FAILURE_MS);
      return "stayed";
    } finally {
      recordTiming("case_save_new", startedAt);
    }
  };

  const saveStoredCase = async (storedId: string, caseForm: WorkspaceForm): Promise<WriteEnd> => {
    const expected = writes.stored().caseUpdatedAt;
    if (expected === null) return "stayed";
    const startedAt = performance.now();
    recordAction("case_save_draft");
    try {
      const result = await DataStore.saveCaseWorkspace(storedId, caseForm, selectedTemplate, {
        expectedCaseUpdatedAt: expected,
        ...actorOf(user),
        action: "workspace_save",
      });
      writes.adopt(result.caseUpdatedAt, caseForm);
      showSaveStatus(WORKSPACE_TEXTS.saved, SAVED_MS);
    } catch (failure) {
      if (failure instanceof CaseConflictError) {
        showSaveStatus(WORKSPACE_TEXTS.saveBlocked, FAILURE_MS);
        await reloadAfterConflict(failure);
      } else {
        recordErrorCategory("case_save_failed");
        showSaveStatus(WORKSPACE_TEXTS.saveFailed, FAILURE_MS);
      }
    } finally {
      recordTiming("case_save_existing", startedAt);
    }
    return "stayed";
  };

  return (): void => {
    if (form === null || writes.busy) return;
    const caseForm = formForCase(form, petitionDraft);
    if (caseId !== null) {
      if (user !== null) void writes.run("save", () => saveStoredCase(caseId, caseForm));
      return;
    }
    if (!hasCaseDetail(form)) {
      showSaveStatus(WORKSPACE_TEXTS.needDetail, FAILURE_MS);
      return;
    }
    void writes.run("save", () => saveNewCase(caseForm));
  };
}
