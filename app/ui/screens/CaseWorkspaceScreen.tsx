// The case workspace: where a case is entered, saved, archived, deleted, and
// where its documents are generated. Serves "/case/new" (no id) and
// "/case/{id}". The rules it applies live in workspace/generationWorkflow and
// the catalogue; this component sequences them against the store.
import { useEffect, useEffectEvent, useRef, useState } from "react";
import { useLocation, useNavigate, useParams } from "react-router";
import { CaseConflictError, type CaseStatus, type CaseWorkspace } from "../../data/cases";
import { DataStore } from "../../data/dataStore";
import type { DocumentListItem } from "../../data/documents";
import { DEFAULT_SERVICE_BRANCH, type ServiceBranch } from "../../data/serviceBranches";
import type { WorkspaceForm, WorkspaceFormKey } from "../../data/workspaceForm";
import {
  defaultTemplateType,
  getTemplate,
  offeredTemplates,
  readinessSummary,
  resolveTemplateType,
  type AnyTemplateDefinition,
  type TemplateType,
} from "../../docgen/catalogue";
import { buildAndDownload, type BuiltDocument } from "../../docgen/generate";
import { defaultLetterFields, type LetterFields } from "../../docgen/model";
import { defaultPetitionDraft, petitionDraftOrDefault, type PetitionDraft } from "../../docgen/petitionDraft";
import { useAuth } from "../auth/AuthProvider";
import { usePractice } from "../practice/PracticeProvider";
import { Button } from "../shared/Button";
import { ConfirmDialog } from "../shared/ConfirmDialog";
import { useTimedMessage } from "../shared/useTimedMessage";
import {
  queueTelemetryEvent,
  recordAction,
  recordErrorCategory,
  recordTiming,
} from "../shared/telemetryHelpers";
import { ScreenTopBar } from "../shell/ScreenTopBar";
import { GeneratedDocuments } from "../workspace/GeneratedDocuments";
import { GenerateBar } from "../workspace/GenerateBar";
import {
  backfillMessage,
  caseFieldDifferences,
  clauseUseCount,
  documentGeneratedEvent,
  formForCase,
  generationRequirementMarks,
  isFormDirty,
  petitionDifferences,
  petitionExtensionOf,
  petitionMissesMarriage,
  revertToSaved,
  snapshotCaseFields,
  workspaceSubtitle,
  workspaceTitle,
  type PetitionExtension,
  type SavedCaseFields,
} from "../workspace/generationWorkflow";
import { IntakeTabPanel } from "../workspace/IntakeFieldEditors";
import {
  focusField,
  hasCaseDetail,
  loadNewCaseForm,
  withDefaultFirmName,
  type WorkspaceTabId,
} from "../workspace/intakeFields";
import { LetterPanel } from "../workspace/LetterPanel";
import { PetitionPanel } from "../workspace/PetitionPanel";
import { ReadinessPanel } from "../workspace/ReadinessPanel";
import { TemplatePicker } from "../workspace/TemplatePicker";
import { BackfillDialog, UnsavedCaseDialog } from "../workspace/WorkspaceDialogs";
import { WorkspaceTabs } from "../workspace/WorkspaceTabs";
import "../workspace/workspace.css";

export const WORKSPACE_TEXTS = {
  loadingDefaults: "Loading defaults…",
  loadingCase: "Loading case…",
  caseNotFound: "Case not found.",
  couldNotLoad: "Could not load this case.",
  somethingWrong: "Something went wrong.",
  needDetail: "Add at least one case detail before saving.",
  saved: "Saved.",
  saveFailedNew: "Save failed. Use the desktop app if the database is unavailable.",
  saveFailed: "Save failed.",
  saveBlocked: "Save blocked: case was updated elsewhere.",
  unsavedSaveFailed: "Could not save. Try again or use Discard.",
  archived: "Case archived.",
  restored: "Case restored.",
  statusFailed: "Could not update case status.",
  deleteFailed: "Could not delete case.",
  missingValues: "Review the tabs above—the highlighted labels are missing required values.",
  petitionMarriage: "Petition: add marriage date and location in the petition fields below.",
  generated: "Document generated and downloaded.",
  missingCaseData: "Missing case data.",
  updatedWhileEditing: "This case was updated while you were editing.",
  generationFailed: "Generation failed.",
  couldNotSaveCase: "Could not save case.",
  redownloadUnavailable: "Re-download is not available for this document type.",
  redownloadMissing: "Fill in required case fields on the tabs above, then try again.",
  downloaded: "Document downloaded.",
  downloadFailed: "Download failed.",
} as const;

const SAVED_MS = 2500;
const FAILURE_MS = 4000;
const GENERATED_MS = 4000;
const STATUS_CHANGED_MS = 3000;

/** Carried through the navigation from "/case/new" to the stored case, which mounts anew. */
interface WorkspaceArrival {
  saveStatus?: string;
  generated?: string;
}

function arrivalFrom(state: unknown): WorkspaceArrival | null {
  if (typeof state !== "object" || state === null) return null;
  const arrival = (state as { workspaceArrival?: unknown }).workspaceArrival;
  return typeof arrival === "object" && arrival !== null ? (arrival as WorkspaceArrival) : null;
}

type LoadState = "idle" | "loading" | "ready" | "error";

interface PendingBackfill {
  fileName: string;
  templateType: TemplateType;
  templateVersion: string;
  clauseUsesJson: string;
  formForCase: WorkspaceForm;
  caseUpdatedAtSnapshot: string;
  message: string;
}

function failureText(failure: unknown, fallback: string): string {
  if (failure instanceof Error && failure.message !== "") return failure.message;
  if (typeof failure === "string" && failure !== "") return failure;
  return fallback;
}

// Two frames: one for the tab switch to render the panel, one for its layout.
function afterTwoFrames(action: () => void): void {
  requestAnimationFrame(() => requestAnimationFrame(action));
}

export function CaseWorkspaceScreen() {
  const { id } = useParams();
  const caseId = id ?? null;
  const isNew = caseId === null;
  const navigate = useNavigate();
  const location = useLocation();
  const { user, profiles } = useAuth();
  const { practiceArea, profile: practice } = usePractice();
  const enabledTemplateIds = practice.enabledTemplateIds;

  const [loadState, setLoadState] = useState<LoadState>("loading");
  const [loadError, setLoadError] = useState("");
  const [form, setForm] = useState<WorkspaceForm | null>(null);
  const [baseline, setBaseline] = useState<WorkspaceForm | null>(null);
  const [activeTab, setActiveTab] = useState<WorkspaceTabId>("case-info");
  const [selectedTemplate, setSelectedTemplate] = useState<TemplateType | null>(null);
  const [serviceBranch, setServiceBranch] = useState<ServiceBranch>(DEFAULT_SERVICE_BRANCH);
  const [status, setStatus] = useState<CaseStatus>("active");
  const [petitionDraft, setPetitionDraft] = useState<PetitionDraft>(() => defaultPetitionDraft());
  const [letterFields, setLetterFields] = useState<LetterFields>(defaultLetterFields);
  const [fieldErrors, setFieldErrors] = useState<Partial<Record<WorkspaceFormKey, string>>>({});
  const [saveStatus, showSaveStatus] = useTimedMessage("");
  const [generateSuccess, showGenerateSuccess] = useTimedMessage("");
  const [generateError, setGenerateError] = useState("");
  const [generating, setGenerating] = useState(false);
  const [saving, setSaving] = useState(false);
  const [deleting, setDeleting] = useState(false);
  const [downloadingId, setDownloadingId] = useState<string | null>(null);
  const [documents, setDocuments] = useState<DocumentListItem[]>([]);
  const [documentsExpanded, setDocumentsExpanded] = useState(true);
  const [backfill, setBackfill] = useState<PendingBackfill | null>(null);
  const [backfillOpen, setBackfillOpen] = useState(false);
  const [conflictName, setConflictName] = useState<string | null>(null);
  const [archiveOpen, setArchiveOpen] = useState(false);
  const [deleteOpen, setDeleteOpen] = useState(false);
  const [leaveTo, setLeaveTo] = useState<string | null>(null);
  const [leaveSaving, setLeaveSaving] = useState(false);

  // Read by the asynchronous sequences, which must see the latest values
  // rather than those of the render that started them.
  const caseUpdatedAt = useRef<string | null>(null);
  const savedFields = useRef<SavedCaseFields | null>(null);
  const savedExtension = useRef<PetitionExtension | null>(null);
  const generatingNow = useRef(false);
  const shown = useRef(true);
  const loadTicket = useRef(0);
  useEffect(() => {
    shown.current = true;
    return () => {
      shown.current = false;
    };
  }, []);

  const takeSnapshots = (caseForm: WorkspaceForm, draft: PetitionDraft): void => {
    savedFields.current = snapshotCaseFields(caseForm);
    savedExtension.current = petitionExtensionOf(draft);
  };

  const clearGenerateMessages = (): void => {
    showGenerateSuccess("");
    setGenerateError("");
  };

  // ---------------------------------------------------------------- loading

  const applyNewCase = (loaded: WorkspaceForm): void => {
    const draft = defaultPetitionDraft();
    setForm(loaded);
    setBaseline(loaded);
    setServiceBranch(DEFAULT_SERVICE_BRANCH);
    setSelectedTemplate(defaultTemplateType(enabledTemplateIds, DEFAULT_SERVICE_BRANCH));
    setFieldErrors({});
    showSaveStatus("");
    clearGenerateMessages();
    setLetterFields(defaultLetterFields());
    setPetitionDraft(draft);
    caseUpdatedAt.current = null;
    setStatus("active");
    takeSnapshots(loaded, draft);
    setLoadState("ready");
  };

  const applyStoredCase = (workspace: CaseWorkspace | null): void => {
    if (workspace === null) {
      setLoadError(WORKSPACE_TEXTS.caseNotFound);
      setLoadState("error");
      return;
    }
    const loaded = withDefaultFirmName(workspace.form);
    const draft = petitionDraftOrDefault(loaded.petitionDraftJson);
    setForm(loaded);
    setBaseline(loaded);
    setServiceBranch(workspace.serviceBranch);
    setSelectedTemplate(
      resolveTemplateType(workspace.selectedTemplateId, enabledTemplateIds, workspace.serviceBranch),
    );
    setPetitionDraft(draft);
    setFieldErrors({});
    caseUpdatedAt.current = workspace.caseUpdatedAt;
    setStatus(workspace.status);
    takeSnapshots(loaded, draft);
    setLoadState("ready");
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

  // A message that came with the navigation from the new-case route is shown
  // once, then dropped from the history entry so a reload does not repeat it.
  const arrivalTaken = useRef(false);
  useEffect(() => {
    if (arrivalTaken.current) return;
    arrivalTaken.current = true;
    const arrival = arrivalFrom(location.state);
    if (arrival === null) return;
    if (arrival.saveStatus !== undefined) showSaveStatus(arrival.saveStatus, SAVED_MS);
    if (arrival.generated !== undefined) showGenerateSuccess(arrival.generated, GENERATED_MS);
    void navigate(location.pathname, { replace: true, state: null });
  }, [location.state, location.pathname, navigate, showSaveStatus, showGenerateSuccess]);

  const selectorRecorded = useRef(false);
  useEffect(() => {
    if (loadState !== "ready" || selectorRecorded.current) return;
    selectorRecorded.current = true;
    queueTelemetryEvent({ kind: "template_selector_opened" });
  }, [loadState]);

  // Bumped after every recorded document; the list is read again on each
  // change of this or of the load state.
  const [documentsVersion, setDocumentsVersion] = useState(0);
  const reloadDocuments = (): void => setDocumentsVersion((version) => version + 1);
  useEffect(() => {
    if (caseId === null) return;
    let live = true;
    DataStore.listDocumentsForCase(caseId).then(
      (list) => {
        if (live) setDocuments(list);
      },
      // The list is a convenience; the case stays workable without it.
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [caseId, loadState, documentsVersion]);

  // --------------------------------------------------------- derived values

  const offered = offeredTemplates(serviceBranch, enabledTemplateIds);
  if (
    loadState === "ready" &&
    (selectedTemplate === null || !offered.some((template) => template.type === selectedTemplate))
  ) {
    const fallback = defaultTemplateType(enabledTemplateIds, serviceBranch);
    if (fallback !== selectedTemplate) setSelectedTemplate(fallback);
  }
  const template: AnyTemplateDefinition | null = getTemplate(selectedTemplate);
  const usesReadiness =
    template !== null &&
    (template.type === "noa" || template.type === "nsc" || template.type === "withdrawal");
  const readiness = usesReadiness && form !== null ? readinessSummary(form, template) : null;
  const title = isNew ? "New Case" : form === null ? "Case" : workspaceTitle(form);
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

  // ---------------------------------------------------------------- editing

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

  // --------------------------------------------------------------- conflict

  const openConflict = async (conflict: CaseConflictError): Promise<void> => {
    setConflictName(conflict.updatedByName);
    await loadCase();
  };

  // ------------------------------------------------------------------- save

  const actor = { actorId: user?.id ?? null, actorName: user?.name ?? "" };

  const saveDraft = async (): Promise<void> => {
    if (form === null || saving) return;
    const caseForm = formForCase(form, petitionDraft);
    if (isNew) {
      if (!hasCaseDetail(form)) {
        showSaveStatus(WORKSPACE_TEXTS.needDetail, FAILURE_MS);
        return;
      }
      const startedAt = performance.now();
      setSaving(true);
      recordAction("case_save_draft");
      try {
        const newId = await DataStore.createCaseWithWorkspace(caseForm, selectedTemplate);
        // The stored case's own screen takes over; the message goes with it.
        setBaseline(form);
        void navigate(`/case/${newId}`, {
          replace: true,
          state: { workspaceArrival: { saveStatus: WORKSPACE_TEXTS.saved } },
        });
      } catch {
        recordErrorCategory("case_save_failed");
        showSaveStatus(WORKSPACE_TEXTS.saveFailedNew, FAILURE_MS);
      } finally {
        recordTiming("case_save_new", startedAt);
        if (shown.current) setSaving(false);
      }
      return;
    }
    const expected = caseUpdatedAt.current;
    if (caseId === null || expected === null || user === null) return;
    const startedAt = performance.now();
    setSaving(true);
    recordAction("case_save_draft");
    try {
      const result = await DataStore.saveCaseWorkspace(caseId, caseForm, selectedTemplate, {
        expectedCaseUpdatedAt: expected,
        ...actor,
        action: "workspace_save",
      });
      caseUpdatedAt.current = result.caseUpdatedAt;
      takeSnapshots(caseForm, petitionDraft);
      setForm(caseForm);
      showSaveStatus(WORKSPACE_TEXTS.saved, SAVED_MS);
    } catch (failure) {
      if (failure instanceof CaseConflictError) {
        showSaveStatus(WORKSPACE_TEXTS.saveBlocked, FAILURE_MS);
        await openConflict(failure);
      } else {
        recordErrorCategory("case_save_failed");
        showSaveStatus(WORKSPACE_TEXTS.saveFailed, FAILURE_MS);
      }
    } finally {
      recordTiming("case_save_existing", startedAt);
      if (shown.current) setSaving(false);
    }
  };

  // --------------------------------------------------------------- generate

  /** Marks what a build needs and is missing; true when the build may go ahead. */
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

  const documentRecord = (targetCaseId: string, caseForm: WorkspaceForm, built: RecordedBuild) => ({
    caseId: targetCaseId,
    generatedById: user?.id ?? null,
    leadAttorneyId: user?.id ?? null,
    templateType: built.templateType,
    fileName: built.fileName,
    submissionMonth: caseForm.submissionMonth,
    submissionYear: caseForm.submissionYear,
    mailingClerk: caseForm.mailingClerk,
    templateVersion: built.templateVersion,
    clauseUsesJson: built.clauseUsesJson,
  });

  /** Saves the case as built from and records the document against it. */
  const record = async (
    caseForm: WorkspaceForm,
    expected: string,
    built: RecordedBuild,
    event: { templateVersion: string; clauseCount: number; startedAt: number },
  ): Promise<void> => {
    if (caseId === null) return;
    const saved = await DataStore.saveCaseWorkspace(caseId, caseForm, built.templateType, {
      expectedCaseUpdatedAt: expected,
      ...actor,
      action: "generate_backfill",
    });
    // Adopted at once: should the document record fail now, the case is
    // still saved and the next save must not be refused for it.
    caseUpdatedAt.current = saved.caseUpdatedAt;
    const recorded = await DataStore.addGeneratedDocument(documentRecord(caseId, caseForm, built));
    caseUpdatedAt.current = recorded.caseUpdatedAt;
    const draft = petitionDraftOrDefault(caseForm.petitionDraftJson);
    takeSnapshots(caseForm, draft);
    if (shown.current) setForm(caseForm);
    reloadDocuments();
    queueTelemetryEvent(
      documentGeneratedEvent({
        templateType: built.templateType,
        templateVersion: event.templateVersion,
        clauseCount: event.clauseCount,
        startedAt: event.startedAt,
        now: performance.now(),
        success: true,
      }),
    );
    if (shown.current) showGenerateSuccess(WORKSPACE_TEXTS.generated, GENERATED_MS);
  };

  const generate = async (): Promise<void> => {
    if (backfill !== null || conflictName !== null || generatingNow.current || form === null) return;
    clearGenerateMessages();
    if (template === null) return;
    if (!checkRequirements(template, WORKSPACE_TEXTS.missingValues)) return;
    recordAction("case_generate");
    const startedAt = performance.now();
    generatingNow.current = true;
    setGenerating(true);
    try {
      const expected = caseUpdatedAt.current;
      if (!isNew && caseId !== null && expected !== null) await DataStore.assertCaseVersion(caseId, expected);
      const caseForm = formForCase(form, petitionDraft);
      const built: BuiltDocument = buildAndDownload({
        templateType: template.type,
        form: caseForm,
        roster: profiles,
        letterFields,
      });
      if (isNew) {
        const newId = await DataStore.createCaseWithWorkspace(caseForm, template.type);
        await DataStore.addGeneratedDocument(documentRecord(newId, caseForm, built));
        setBaseline(form);
        queueTelemetryEvent(
          documentGeneratedEvent({
            templateType: built.templateType,
            templateVersion: built.templateVersion,
            clauseCount: built.clauseUses.length,
            startedAt,
            now: performance.now(),
            success: true,
          }),
        );
        void navigate(`/case/${newId}`, {
          replace: true,
          state: { workspaceArrival: { generated: WORKSPACE_TEXTS.generated } },
        });
        return;
      }
      if (
        caseId === null ||
        expected === null ||
        savedFields.current === null ||
        savedExtension.current === null
      ) {
        setGenerateError(WORKSPACE_TEXTS.missingCaseData);
        return;
      }
      const caseChanges = caseFieldDifferences(savedFields.current, caseForm);
      const petitionChanges = petitionDifferences(savedExtension.current, petitionExtensionOf(petitionDraft));
      if (caseChanges.length === 0 && petitionChanges.length === 0) {
        await record(caseForm, expected, built, {
          templateVersion: built.templateVersion,
          clauseCount: built.clauseUses.length,
          startedAt,
        });
        return;
      }
      setBackfill({
        fileName: built.fileName,
        templateType: built.templateType,
        templateVersion: built.templateVersion,
        clauseUsesJson: built.clauseUsesJson,
        formForCase: caseForm,
        caseUpdatedAtSnapshot: expected,
        message: backfillMessage(workspaceTitle(caseForm), caseChanges, petitionChanges),
      });
      setBackfillOpen(true);
    } catch (failure) {
      if (failure instanceof CaseConflictError) {
        setGenerateError(WORKSPACE_TEXTS.updatedWhileEditing);
        await openConflict(failure);
      } else {
        setGenerateError(failureText(failure, WORKSPACE_TEXTS.generationFailed));
        recordErrorCategory("case_generate_failed");
        queueTelemetryEvent(
          documentGeneratedEvent({
            templateType: template.type,
            templateVersion: template.versionMetadata.version,
            clauseCount: 0,
            startedAt,
            now: performance.now(),
            success: false,
          }),
        );
      }
    } finally {
      recordTiming("case_generate", startedAt);
      generatingNow.current = false;
      if (shown.current) setGenerating(false);
    }
  };

  const confirmBackfill = async (): Promise<void> => {
    const pending = backfill;
    if (pending === null || generatingNow.current) return;
    const startedAt = performance.now();
    generatingNow.current = true;
    setGenerating(true);
    try {
      if (caseId === null) throw new Error(WORKSPACE_TEXTS.missingCaseData);
      await DataStore.assertCaseVersion(caseId, pending.caseUpdatedAtSnapshot);
      await record(pending.formForCase, pending.caseUpdatedAtSnapshot, pending, {
        templateVersion:
          pending.templateVersion === ""
            ? (getTemplate(pending.templateType)?.versionMetadata.version ?? "")
            : pending.templateVersion,
        clauseCount: clauseUseCount(pending.clauseUsesJson),
        startedAt,
      });
    } catch (failure) {
      if (failure instanceof CaseConflictError) {
        setGenerateError(WORKSPACE_TEXTS.updatedWhileEditing);
        await openConflict(failure);
      } else {
        setGenerateError(failureText(failure, WORKSPACE_TEXTS.couldNotSaveCase));
      }
    } finally {
      recordTiming("case_generate_backfill_confirm", startedAt);
      generatingNow.current = false;
      if (shown.current) {
        setBackfill(null);
        setBackfillOpen(false);
        setGenerating(false);
      }
    }
  };

  const revertBackfill = (): void => {
    if (backfill === null || generatingNow.current || form === null) return;
    setBackfill(null);
    setBackfillOpen(false);
    if (savedFields.current === null || savedExtension.current === null) return;
    const reverted = revertToSaved(form, petitionDraft, savedFields.current, savedExtension.current);
    setForm(reverted.form);
    setPetitionDraft(reverted.draft);
  };

  const downloadAgain = (item: DocumentListItem): void => {
    clearGenerateMessages();
    if (form === null || downloadingId !== null) return;
    const definition = getTemplate(item.templateType);
    if (definition === null) {
      setGenerateError(WORKSPACE_TEXTS.redownloadUnavailable);
      return;
    }
    if (!checkRequirements(definition, WORKSPACE_TEXTS.redownloadMissing)) return;
    setDownloadingId(item.id);
    // The busy label is drawn before the build blocks the thread.
    requestAnimationFrame(() => {
      try {
        buildAndDownload({
          templateType: definition.type,
          form: formForCase(form, petitionDraft),
          roster: profiles,
          letterFields,
        });
        showGenerateSuccess(WORKSPACE_TEXTS.downloaded, GENERATED_MS);
      } catch (failure) {
        setGenerateError(failureText(failure, WORKSPACE_TEXTS.downloadFailed));
      } finally {
        if (shown.current) setDownloadingId(null);
      }
    });
  };

  // ---------------------------------------------------- archive and delete

  const toggleArchive = async (): Promise<void> => {
    const expected = caseUpdatedAt.current;
    if (caseId === null || user === null || expected === null) {
      setArchiveOpen(false);
      return;
    }
    const startedAt = performance.now();
    const next: CaseStatus = status === "active" ? "archived" : "active";
    recordAction("case_archive_toggle");
    try {
      const result = await DataStore.setCaseStatus(caseId, next, {
        expectedCaseUpdatedAt: expected,
        ...actor,
      });
      caseUpdatedAt.current = result.caseUpdatedAt;
      setStatus(next);
      showSaveStatus(
        next === "archived" ? WORKSPACE_TEXTS.archived : WORKSPACE_TEXTS.restored,
        STATUS_CHANGED_MS,
      );
    } catch (failure) {
      if (failure instanceof CaseConflictError) await openConflict(failure);
      else {
        recordErrorCategory("case_archive_toggle_failed");
        showSaveStatus(WORKSPACE_TEXTS.statusFailed, FAILURE_MS);
      }
    } finally {
      recordTiming("case_archive_toggle", startedAt);
      if (shown.current) setArchiveOpen(false);
    }
  };

  const confirmDelete = async (): Promise<void> => {
    const expected = caseUpdatedAt.current;
    if (caseId === null || user === null || expected === null || deleting) {
      if (!deleting) setDeleteOpen(false);
      return;
    }
    const startedAt = performance.now();
    setDeleting(true);
    recordAction("case_delete");
    try {
      await DataStore.deleteCase(caseId, { expectedCaseUpdatedAt: expected, ...actor });
      void navigate("/");
    } catch (failure) {
      if (failure instanceof CaseConflictError) await openConflict(failure);
      else {
        recordErrorCategory("case_delete_failed");
        showSaveStatus(WORKSPACE_TEXTS.deleteFailed, FAILURE_MS);
      }
    } finally {
      recordTiming("case_delete", startedAt);
      if (shown.current) {
        setDeleting(false);
        setDeleteOpen(false);
      }
    }
  };

  // ------------------------------------------------------- leaving unsaved

  const guardNavigation = (to: string): void => {
    if (!isNew || !dirty) {
      void navigate(to);
      return;
    }
    setLeaveTo(to);
  };

  const leaveAfterSave = async (): Promise<void> => {
    if (form === null || leaveTo === null || leaveSaving || !hasCaseDetail(form)) return;
    setLeaveSaving(true);
    try {
      await DataStore.createCaseWithWorkspace(formForCase(form, petitionDraft), selectedTemplate);
      setBaseline(form);
      const destination = leaveTo;
      setLeaveTo(null);
      void navigate(destination);
    } catch {
      showSaveStatus(WORKSPACE_TEXTS.unsavedSaveFailed, FAILURE_MS);
    } finally {
      if (shown.current) setLeaveSaving(false);
    }
  };

  const leaveAfterDiscard = async (): Promise<void> => {
    if (leaveTo === null || leaveSaving) return;
    const destination = leaveTo;
    try {
      const defaults = await loadNewCaseForm();
      setForm(defaults);
      setBaseline(defaults);
      setPetitionDraft(defaultPetitionDraft());
    } catch {
      // Leaving must not depend on the firm defaults being readable.
      if (form !== null) setBaseline(form);
    }
    setLeaveTo(null);
    void navigate(destination);
  };

  // ----------------------------------------------------------------- render

  const topBar = (
    <ScreenTopBar
      backTo="/"
      guardNavigation={guardNavigation}
      breadcrumbs={[{ label: "Home", to: "/" }, { label: loadState === "ready" || isNew ? title : "Case" }]}
    />
  );
  const screenName = isNew ? "newCase" : "caseWorkspace";

  if (loadState !== "ready" || form === null) {
    return (
      <>
        {topBar}
        <main className="screen sv-workspace" id="main-content" data-screen={screenName} tabIndex={-1}>
          {loadState === "error" ? (
            <div className="sv-ws-error">
              <p className="status-banner status-error" role="alert">
                {loadError === "" ? WORKSPACE_TEXTS.somethingWrong : loadError}
              </p>
              <Button onClick={() => void navigate("/")}>Back to home</Button>
            </div>
          ) : (
            <p className="sv-ws-loading" role="status">
              {isNew ? WORKSPACE_TEXTS.loadingDefaults : WORKSPACE_TEXTS.loadingCase}
            </p>
          )}
        </main>
      </>
    );
  }

  const docFieldsBody = (() => {
    if (template === null) return null;
    if (readiness !== null) {
      return (
        <ReadinessPanel
          summary={readiness}
          templateName={template.name}
          onShowTab={setActiveTab}
          onShowField={(tab, key) => showField(tab, key)}
        />
      );
    }
    if (template.type === "wdletter") return <LetterPanel fields={letterFields} onChange={changeLetter} />;
    if (template.type === "petition")
      return <PetitionPanel draft={petitionDraft} onChange={changePetition} />;
    return null;
  })();

  return (
    <>
      {topBar}
      <main className="screen sv-workspace" id="main-content" data-screen={screenName} tabIndex={-1}>
        <header className="sv-ws-header">
          <div className="sv-ws-heading">
            <h1>{title}</h1>
            <p className="sv-ws-subtitle">{workspaceSubtitle(form)}</p>
          </div>
          {isNew ? null : (
            <div className="sv-ws-header-actions">
              <Button size="small" onClick={() => setArchiveOpen(true)}>
                {status === "active" ? "Archive Case" : "Restore Case"}
              </Button>
              <Button size="small" danger onClick={() => setDeleteOpen(true)}>
                Delete Case
              </Button>
            </div>
          )}
        </header>

        <div className="marble-card marble-card--static sv-ws-form-card">
          <WorkspaceTabs active={activeTab} onSelect={setActiveTab}>
            <IntakeTabPanel tab={activeTab} form={form} errors={fieldErrors} onFieldChange={changeField} />
          </WorkspaceTabs>
        </div>

        <TemplatePicker templates={offered} selected={selectedTemplate} onSelect={chooseTemplate} />

        {template !== null ? (
          <section
            className="marble-card marble-card--static sv-ws-doc-fields"
            aria-labelledby="case-ws-doc-fields"
          >
            <h2 id="case-ws-doc-fields" className="sv-ws-section-title">{`${template.name} Fields`}</h2>
            {practiceArea !== "family" ? <p className="sv-ws-hint">{practice.description}</p> : null}
            {docFieldsBody}
          </section>
        ) : null}

        <GenerateBar
          templateName={template?.name ?? null}
          saving={saving}
          generating={generating}
          blocked={readiness?.state === "incomplete"}
          saveStatus={saveStatus}
          success={generateSuccess}
          error={generateError}
          onSave={() => void saveDraft()}
          onGenerate={() => void generate()}
        />

        <GeneratedDocuments
          documents={documents}
          expanded={documentsExpanded}
          onToggle={() => setDocumentsExpanded((open) => !open)}
          busyId={downloadingId}
          onDownload={downloadAgain}
        />
      </main>

      <BackfillDialog
        open={backfillOpen}
        message={backfill?.message ?? ""}
        busy={generating}
        onConfirm={() => void confirmBackfill()}
        onRevert={revertBackfill}
      />
      <ConfirmDialog
        open={conflictName !== null}
        singleButton
        title="Case was updated elsewhere"
        message={`This case was updated by ${conflictName ?? ""} while you were editing. Review their changes and try again.`}
        confirmLabel="OK"
        onConfirm={() => setConflictName(null)}
        onCancel={() => setConflictName(null)}
      />
      <ConfirmDialog
        open={archiveOpen}
        title={status === "active" ? "Archive case?" : "Restore case?"}
        message={
          status === "active"
            ? `Archive ${workspaceTitle(form)}? It will move to Archived status.`
            : `Restore ${workspaceTitle(form)} to Active status?`
        }
        confirmLabel={status === "active" ? "Archive" : "Restore"}
        cancelLabel="Cancel"
        onConfirm={() => void toggleArchive()}
        onCancel={() => setArchiveOpen(false)}
      />
      <ConfirmDialog
        open={deleteOpen}
        variant="danger"
        title="Delete case permanently?"
        message={`Delete ${workspaceTitle(form)}? This permanently removes the case, drafts, and generated document records.`}
        confirmLabel={deleting ? "Deleting..." : "Delete case"}
        cancelLabel="Cancel"
        onConfirm={() => void confirmDelete()}
        onCancel={() => {
          if (!deleting) setDeleteOpen(false);
        }}
      />
      <UnsavedCaseDialog
        open={leaveTo !== null}
        canSave={hasCaseDetail(form)}
        saving={leaveSaving}
        onCancel={() => setLeaveTo(null)}
        onDiscard={() => void leaveAfterDiscard()}
        onSave={() => void leaveAfterSave()}
      />
    </>
  );
}

/** What recording a document needs from its build. */
type RecordedBuild = Pick<BuiltDocument, "fileName" | "templateType" | "templateVersion" | "clauseUsesJson">;
