// Loading the case onto the workspace: the new-case defaults at "/case/new",
// the stored case at "/case/{id}", again whenever the case or the practice's
// templates change, and again when a write met somebody else's change (the
// "Case was updated elsewhere" notice names who).
import { useEffect, useEffectEvent, useRef, useState } from "react";
import type { CaseConflictError, CaseWorkspace } from "../../data/cases";
import { DataStore } from "../../data/dataStore";
import { DEFAULT_SERVICE_BRANCH } from "../../data/serviceBranches";
import type { WorkspaceForm } from "../../data/workspaceForm";
import { defaultTemplateType, resolveTemplateType } from "../../docgen/catalogue";
import { defaultLetterFields } from "../../docgen/model";
import { defaultPetitionDraft, petitionDraftOrDefault } from "../../docgen/petitionDraft";
import { formForCase } from "./generationWorkflow";
import { loadNewCaseForm, withDefaultFirmName } from "./intakeFields";
import type { CaseEditing, CaseOnScreen } from "./useCaseEditing";
import { useStillShown } from "../shared/useStillShown";
import type { WorkspaceMessages } from "./useWorkspaceMessages";
import type { WorkspaceWrites } from "./useWorkspaceWrites";
import { failureText, WORKSPACE_TEXTS } from "./workspaceTexts";

export type LoadState = "idle" | "loading" | "ready" | "error";

export function newCaseOnScreen(loaded: WorkspaceForm, enabledTemplateIds: readonly string[]): CaseOnScreen {
  return {
    form: loaded,
    draft: defaultPetitionDraft(),
    serviceBranch: DEFAULT_SERVICE_BRANCH,
    selectedTemplate: defaultTemplateType(enabledTemplateIds, DEFAULT_SERVICE_BRANCH),
    status: "active",
    letterFields: defaultLetterFields(),
  };
}

export function storedCaseOnScreen(
  workspace: CaseWorkspace,
  enabledTemplateIds: readonly string[],
): CaseOnScreen {
  const loaded = withDefaultFirmName(workspace.form);
  return {
    form: loaded,
    draft: petitionDraftOrDefault(loaded.petitionDraftJson),
    serviceBranch: workspace.serviceBranch,
    selectedTemplate: resolveTemplateType(
      workspace.selectedTemplateId,
      enabledTemplateIds,
      workspace.serviceBranch,
    ),
    status: workspace.status,
  };
}

export interface CaseLoadingOptions {
  caseId: string | null;
  enabledTemplateIds: readonly string[];
  editing: Pick<CaseEditing, "fill">;
  /** The unsaved-case guard's: what the new case counts as unchanged against. */
  setBaseline: (baseline: WorkspaceForm) => void;
  writes: Pick<WorkspaceWrites, "adopt">;
  messages: Pick<WorkspaceMessages, "showSaveStatus" | "clearGenerateMessages">;
}

export interface CaseLoading {
  loadState: LoadState;
  loadError: string;
  /** Who changed the case while it was being edited; null when nobody did. */
  updatedBy: string | null;
  /** Names who wrote meanwhile and loads the case again. */
  reloadAfterConflict: (conflict: CaseConflictError) => Promise<void>;
  dismissUpdatedBy: () => void;
}

export function useCaseLoading({
  caseId,
  enabledTemplateIds,
  editing,
  setBaseline,
  writes,
  messages,
}: CaseLoadingOptions): CaseLoading {
  const [loadState, setLoadState] = useState<LoadState>("loading");
  const [loadError, setLoadError] = useState("");
  const [updatedBy, setUpdatedBy] = useState<string | null>(null);
  const shown = useStillShown();
  const loadTicket = useRef(0);

  const show = (loaded: CaseOnScreen, caseUpdatedAt: string | null): void => {
    editing.fill(loaded);
    setBaseline(loaded.form);
    writes.adopt(caseUpdatedAt, formForCase(loaded.form, loaded.draft));
    setLoadState("ready");
  };

  const applyNewCase = (loaded: WorkspaceForm): void => {
    messages.showSaveStatus("");
    messages.clearGenerateMessages();
    show(newCaseOnScreen(loaded, enabledTemplateIds), null);
  };

  const applyStoredCase = (workspace: CaseWorkspace | null): void => {
    if (workspace === null) applyLoadFailure(WORKSPACE_TEXTS.caseNotFound);
    else show(storedCaseOnScreen(workspace, enabledTemplateIds), workspace.caseUpdatedAt);
  };

  const applyLoadFailure = (text: string): void => {
    setLoadError(text);
    setLoadState("error");
  };

  /**
   * Fills the screen from the new-case defaults or the stored case, replacing
   * whatever was edited. The screen starts out loading; a later reload (after
   * a conflict, or a change of the practice profile) keeps the form on view
   * until the new one is there. Only the latest load may fill the screen.
   */
  const loadCase = (): Promise<void> => {
    const ticket = ++loadTicket.current;
    const latest = (): boolean => ticket === loadTicket.current && shown.current;
    if (caseId === null) {
      return loadNewCaseForm().then(
        (loaded) => {
          if (latest()) applyNewCase(loaded);
        },
        (failure: unknown) => {
          if (latest()) applyLoadFailure(failureText(failure, WORKSPACE_TEXTS.somethingWrong));
        },
      );
    }
    return DataStore.getCaseWorkspace(caseId).then(
      (workspace) => {
        if (latest()) applyStoredCase(workspace);
      },
      () => {
        if (latest()) applyLoadFailure(WORKSPACE_TEXTS.couldNotLoad);
      },
    );
  };

  const loadOnEntry = useEffectEvent(() => void loadCase());
  useEffect(() => {
    loadOnEntry();
  }, [caseId, enabledTemplateIds]);

  const reloadAfterConflict = async (conflict: CaseConflictError): Promise<void> => {
    setUpdatedBy(conflict.updatedByName);
    await loadCase();
  };

  return {
    loadState,
    loadError,
    updatedBy,
    reloadAfterConflict,
    dismissUpdatedBy: () => setUpdatedBy(null),
  };
}
