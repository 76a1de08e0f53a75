// The guard Generate, Download and Save as PDF pass before anything is built:
// a form or letter holding a Social Security, card or account number stops
// there, with the field named, marked and focused.
import type { WorkspaceForm, WorkspaceFormKey } from "../../data/workspaceForm";
import type { TemplateType } from "../../docgen/catalogue";
import type { LetterFields } from "../../docgen/model";
import { findSensitiveLetterValue, sensitiveDataRefusal } from "./generationWorkflow";
import { tabOfField, type WorkspaceTabId } from "./intakeFields";
import { letterFieldId } from "./LetterPanel";

export interface SensitiveDataGuardSteps {
  setFieldErrors: (marks: Partial<Record<WorkspaceFormKey, string>>) => void;
  setGenerateError: (message: string) => void;
  /** Brings the intake field's tab forward and focuses the field. */
  showField: (tab: WorkspaceTabId, key: WorkspaceFormKey) => void;
  /** Focuses an element of the document's own panel once it is drawn. */
  focusElement: (id: string) => void;
}

/** True when the build must stop; the screen then shows why through `steps`. */
export function refuseSensitiveData(
  caseForm: WorkspaceForm,
  templateType: TemplateType,
  letterFields: LetterFields,
  steps: SensitiveDataGuardSteps,
): boolean {
  const refusal = sensitiveDataRefusal(caseForm);
  if (refusal !== null) {
    steps.setGenerateError(refusal.message);
    const tab = tabOfField(refusal.key);
    if (tab === null) {
      steps.setFieldErrors({});
      // A petition entry has no intake editor; its panel is brought into view.
      document.getElementById("case-ws-doc-fields")?.scrollIntoView({ block: "start" });
    } else {
      steps.setFieldErrors(refusal.marks);
      steps.showField(tab, refusal.key);
    }
    return true;
  }
  // The letter's own fields are kept beside the form and printed as typed.
  const letterHit = templateType === "wdletter" ? findSensitiveLetterValue(letterFields) : null;
  if (letterHit === null) return false;
  steps.setFieldErrors({});
  steps.setGenerateError(letterHit.message);
  steps.focusElement(letterFieldId(letterHit.key));
  return true;
}
