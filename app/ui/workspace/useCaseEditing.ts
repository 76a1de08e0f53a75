// The case as it is being edited on the workspace: the intake form, the
// petition draft and the letter kept beside it, the chosen template, the
// case's status, the marks a build left on missing fields, and the intake tab
// on view. Changing what a document is built from clears the generate bar's
// last word about the previous one.
import { useState, type Dispatch, type SetStateAction } from "react";
import type { CaseStatus } from "../../data/cases";
import { DEFAULT_SERVICE_BRANCH, type ServiceBranch } from "../../data/serviceBranches";
import type { WorkspaceForm, WorkspaceFormKey } from "../../data/workspaceForm";
import type { TemplateType } from "../../docgen/catalogue";
import { defaultLetterFields, type LetterFields } from "../../docgen/model";
import { defaultPetitionDraft, type PetitionDraft } from "../../docgen/petitionDraft";
import { focusField, type WorkspaceTabId } from "./intakeFields";

export type FieldMarks = Partial<Record<WorkspaceFormKey, string>>;

/** What a load puts on screen. */
export interface CaseOnScreen {
  form: WorkspaceForm;
  draft: PetitionDraft;
  serviceBranch: ServiceBranch;
  selectedTemplate: TemplateType | null;
  status: CaseStatus;
  /** The letter is never stored: a new case starts a blank one, a reload keeps the one being written. */
  letterFields?: LetterFields;
}

export interface CaseEditing {
  /** Null until the first load has filled the screen. */
  form: WorkspaceForm | null;
  setForm: Dispatch<SetStateAction<WorkspaceForm | null>>;
  petitionDraft: PetitionDraft;
  setPetitionDraft: (draft: PetitionDraft) => void;
  letterFields: LetterFields;
  selectedTemplate: TemplateType | null;
  setSelectedTemplate: (type: TemplateType | null) => void;
  serviceBranch: ServiceBranch;
  status: CaseStatus;
  setStatus: (status: CaseStatus) => void;
  fieldErrors: FieldMarks;
  setFieldErrors: (marks: FieldMarks) => void;
  activeTab: WorkspaceTabId;
  setActiveTab: (tab: WorkspaceTabId) => void;
  /** Brings the field's tab forward and focuses the field. */
  showField: (tab: WorkspaceTabId, key: string) => void;
  fill: (loaded: CaseOnScreen) => void;
  changeField: (key: WorkspaceFormKey, value: string) => void;
  changePetition: (next: PetitionDraft) => void;
  changeLetter: (next: LetterFields) => void;
  chooseTemplate: (type: TemplateType) => void;
}

// Two frames: one for the tab switch to render the panel, one for its layout.
export function afterTwoFrames(action: () => void): void {
  requestAnimationFrame(() => requestAnimationFrame(action));
}

export function useCaseEditing(clearGenerateMessages: () => void): CaseEditing {
  const [form, setForm] = useState<WorkspaceForm | null>(null);
  const [activeTab, setActiveTab] = useState<WorkspaceTabId>("case-info");
  const [selectedTemplate, setSelectedTemplate] = useState<TemplateType | null>(null);
  const [serviceBranch, setServiceBranch] = useState<ServiceBranch>(DEFAULT_SERVICE_BRANCH);
  const [status, setStatus] = useState<CaseStatus>("active");
  const [petitionDraft, setPetitionDraft] = useState<PetitionDraft>(() => defaultPetitionDraft());
  const [letterFields, setLetterFields] = useState<LetterFields>(defaultLetterFields);
  const [fieldErrors, setFieldErrors] = useState<FieldMarks>({});

  const fill = (loaded: CaseOnScreen): void => {
    setForm(loaded.form);
    setServiceBranch(loaded.serviceBranch);
    setSelectedTemplate(loaded.selectedTemplate);
    setFieldErrors({});
    if (loaded.letterFields !== undefined) setLetterFields(loaded.letterFields);
    setPetitionDraft(loaded.draft);
    setStatus(loaded.status);
  };

  const changeField = (key: WorkspaceFormKey, value: string): void => {
    setForm((current) => (current === null ? current : { ...current, [key]: value }));
    setFieldErrors((current) => {
      if (current[key] === undefined) return current;
      return Object.fromEntries(Object.entries(current).filter(([marked]) => marked !== key));
    });
  };

  const changePetition = (next: PetitionDraft): void => {
    setPetitionDraft(next);
    clearGenerateMessages();
  };

  const changeLetter = (next: LetterFields): void => {
    setLetterFields(next);
    clearGenerateMessages();
  };

  const chooseTemplate = (type: TemplateType): void => {
    setSelectedTemplate(type);
    clearGenerateMessages();
  };

  const showField = (tab: WorkspaceTabId, key: string): void => {
    setActiveTab(tab);
    afterTwoFrames(() => focusField(key));
  };

  return {
    form,
    setForm,
    petitionDraft,
    setPetitionDraft,
    letterFields,
    selectedTemplate,
    setSelectedTemplate,
    serviceBranch,
    status,
    setStatus,
    fieldErrors,
    setFieldErrors,
    activeTab,
    setActiveTab,
    showField,
    fill,
    changeField,
    changePetition,
    changeLetter,
    chooseTemplate,
  };
}
