// What the form must pass before a document is built from it, for Generate,
// Download and Save as PDF alike: the template's required values (a
// petition's marriage among them), and no protected number in the form or
// the letter. A build stopped here marks the fields and says why.
import type { WorkspaceForm } from "../../data/workspaceForm";
import type { AnyTemplateDefinition, TemplateType } from "../../docgen/catalogue";
import { buildDocument, type BuiltDocument } from "../../docgen/generate";
import { useAuth } from "../auth/AuthProvider";
import { formForCase, generationRequirementMarks, petitionMissesMarriage } from "./generationWorkflow";
import { refuseSensitiveData } from "./sensitiveDataGuard";
import { afterTwoFrames, type CaseEditing } from "./useCaseEditing";
import type { WorkspaceMessages } from "./useWorkspaceMessages";
import { failureText, WORKSPACE_TEXTS } from "./workspaceTexts";

export interface BuildChecks {
  /** Marks what a build needs and is missing; true when the build may go ahead. */
  checkRequirements: (definition: AnyTemplateDefinition, missingMessage: string) => boolean;
  /** Stops a build whose form or letter holds a protected number, showing the field. */
  refusedForSensitiveData: (caseForm: WorkspaceForm, templateType: TemplateType) => boolean;
  /** The document as Download builds it; null, with the reason shown, when the form may not be built. */
  buildChecked: (definition: AnyTemplateDefinition, missingMessage: string) => BuiltDocument | null;
}

export function useBuildChecks(
  { form, petitionDraft, letterFields, setFieldErrors, showField }: CaseEditing,
  { setGenerateError, clearGenerateMessages }: WorkspaceMessages,
): BuildChecks {
  const { profiles } = useAuth();

  const checkRequirements = (definition: AnyTemplateDefinition, missingMessage: string): boolean => {
    if (form === null) return false;
    const marks = generationRequirementMarks(form, definition);
    if (Object.keys(marks).length > 0) {
      setFieldErrors(marks);
      setGenerateError(missingMessage);
      return false;
    }
    if (definition.type === "petition" && petitionMissesMarriage(petitionDraft)) {
      setFieldErrors({});
      setGenerateError(WORKSPACE_TEXTS.petitionMarriage);
      return false;
    }
    setFieldErrors({});
    return true;
  };

  const refusedForSensitiveData = (caseForm: WorkspaceForm, templateType: TemplateType): boolean =>
    refuseSensitiveData(caseForm, templateType, letterFields, {
      setFieldErrors,
      setGenerateError,
      showField,
      // Focusing scrolls the field into view.
      focusElement: (id) => afterTwoFrames(() => document.getElementById(id)?.focus()),
    });

  const buildChecked = (definition: AnyTemplateDefinition, missingMessage: string): BuiltDocument | null => {
    clearGenerateMessages();
    if (form === null || !checkRequirements(definition, missingMessage)) return null;
    const caseForm = formForCase(form, petitionDraft);
    if (refusedForSensitiveData(caseForm, definition.type)) return null;
    try {
      return buildDocument({ templateType: definition.type, form: caseForm, roster: profiles, letterFields });
    } catch (failure) {
      setGenerateError(failureText(failure, WORKSPACE_TEXTS.downloadFailed));
      return null;
    }
  };

  return { checkRequirements, refusedForSensitiveData, buildChecked };
}
