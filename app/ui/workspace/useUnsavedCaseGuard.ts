// The guard around a new case that is typed in but not stored: closing the
// window asks the web view to confirm, and every way out of the screen the
// screen offers (top bar, drawer, user menu) waits for the "Unsaved case"
// answer. Saving there goes through the workspace's write sequence, so it
// cannot run beside Save Draft or Generate.
import { useEffect, useState } from "react";
import { DataStore } from "../../data/dataStore";
import type { WorkspaceForm } from "../../data/workspaceForm";
import { petitionDraftOrDefault, type PetitionDraft } from "../../docgen/petitionDraft";
import { formForCase, isFormDirty } from "./generationWorkflow";
import { hasCaseDetail, loadNewCaseForm } from "./intakeFields";
import type { UnsavedCaseDialogProps } from "./WorkspaceDialogs";
import type { WorkspaceWrites, WriteEnd } from "./useWorkspaceWrites";

export interface UnsavedCaseGuardOptions {
  isNew: boolean;
  form: WorkspaceForm | null;
  petitionDraft: PetitionDraft;
  selectedTemplate: string | null;
  writes: WorkspaceWrites;
  /** "Discard": the new-case defaults go back on screen. */
  onDiscarded: (defaults: WorkspaceForm) => void;
  onSaveFailed: () => void;
}

export interface UnsavedCaseGuard {
  /** Sets the form the new case counts as unchanged against (its defaults, or what was stored). */
  setBaseline: (baseline: WorkspaceForm) => void;
  /** Leaves at once, or once the person has answered "Unsaved case". */
  guardLeaving: (leave: () => void) => void;
  dialog: UnsavedCaseDialogProps;
}

export function useUnsavedCaseGuard({
  isNew,
  form,
  petitionDraft,
  selectedTemplate,
  writes,
  onDiscarded,
  onSaveFailed,
}: UnsavedCaseGuardOptions): UnsavedCaseGuard {
  const [baseline, setBaseline] = useState<WorkspaceForm | null>(null);
  const [pendingLeave, setPendingLeave] = useState<{ leave: () => void } | null>(null);

  const dirty =
    isNew &&
    form !== null &&
    baseline !== null &&
    (isFormDirty({ ...form, petitionDraftJson: "" }, { ...baseline, petitionDraftJson: "" }) ||
      JSON.stringify(petitionDraft) !== JSON.stringify(petitionDraftOrDefault(baseline.petitionDraftJson)));

  useEffect(() => {
    if (!dirty) return;
    const onBeforeUnload = (event: BeforeUnloadEvent): void => {
      event.preventDefault();
      // Older engines ask only when a return value is set.
      event.returnValue = "";
    };
    window.addEventListener("beforeunload", onBeforeUnload);
    return () => window.removeEventListener("beforeunload", onBeforeUnload);
  }, [dirty]);

  const guardLeaving = (leave: () => void): void => {
    if (!dirty) leave();
    else setPendingLeave({ leave });
  };

  const saveThenLeave = async (current: WorkspaceForm, leave: () => void): Promise<WriteEnd> => {
    const caseForm = formForCase(current, petitionDraft);
    try {
      await DataStore.createCaseWithWorkspace(caseForm, selectedTemplate);
    } catch {
      onSaveFailed();
      return "stayed";
    }
    setBaseline(caseForm);
    setPendingLeave(null);
    leave();
    return "left";
  };

  const save = (): void => {
    if (form === null || pendingLeave === null || !hasCaseDetail(form)) return;
    void writes.run("leave", () => saveThenLeave(form, pendingLeave.leave));
  };

  const discard = async (): Promise<void> => {
    if (pendingLeave === null || writes.busy) return;
    try {
      const defaults = await loadNewCaseForm();
      onDiscarded(defaults);
      setBaseline(defaults);
    } catch {
      // Leaving must not depend on the firm defaults being readable.
      if (form !== null) setBaseline(formForCase(form, petitionDraft));
    }
    setPendingLeave(null);
    pendingLeave.leave();
  };

  return {
    setBaseline,
    guardLeaving,
    dialog: {
      open: pendingLeave !== null,
      canSave: form !== null && hasCaseDetail(form),
      saving: writes.busy,
      onCancel: () => setPendingLeave(null),
      onDiscard: () => void discard(),
      onSave: save,
    },
  };
}
