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
import { buildDocument, downloadFile, type BuiltDocument } from "../../docgen/generate";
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
import { ConflictCheckPanel } from "../workspace/ConflictCheckPanel";
import { conflictCheckAuditDetails } from "../workspace/conflictCheck";
import { GeneratedDocuments } from "../workspace/GeneratedDocuments";
import { DownloadOutcomeLine } from "../shared/DownloadOutcomeLine";
import { useDownloadOutcome } from "../shared/useDownloadOutcome";
import { GenerateBar } from "../workspace/GenerateBar";
import {
  backfillMessage,
  caseFieldDifferences,
  clauseUseCount,
  documentGeneratedEvent,
  formForCase,
  generationRequirementMarks,
  petitionDifferences,
  petitionExtensionOf,
  petitionMissesMarriage,
  revertToSaved,
  workspaceSubtitle,
  workspaceTitle,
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
import { useConflictCheck } from "../workspace/useConflictCheck";
import { PDF_FROM_GENERATE_BAR, usePdfSave } from "../workspace/usePdfSave";
import { refuseSensitiveData } from "../workspace/sensitiveDataGuard";
import { useUnsavedCaseGuard } from "../workspace/useUnsavedCaseGuard";
import { useWorkspaceWrites, type WriteEnd } from "../workspace/useWorkspaceWrites";
import {
  arrivalFrom,
  failureText,
  FAILURE_MS,
  GENERATED_MS,
  SAVED_MS,
  STATUS_CHANGED_MS,
  WORKSPACE_TEXTS,
  type WorkspaceArrival,
} from "../workspace/workspaceTexts";
import "../workspace/workspace.css";

type LoadState = "idle" | "loading" | "ready" | "error";

interface PendingBackfill {
  fileName: string;
  templateType: TemplateType;
  templateVersion: string;
  clauseUsesJson: string;
  formForCase: WorkspaceForm;
  message: string;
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
  const [activeTab, setActiveTab] = useState<WorkspaceTabId>("case-info");
  const [selectedTemplate, setSelectedTemplate] = useState<TemplateType | null>(null);
  const [serviceBranch, setServiceBranch] = useState<ServiceBranch>(DEFAULT_SERVICE_BRANCH);
  const [status, setStatus] = useState<CaseStatus>("active");
  const [petitionDraft, setPetitionDraft] = useState<PetitionDraft>(() => defaultPetitionDraft());
  const [letterFields, setLetterFields] = useState<LetterFields>(defaultLetterFields);
  const [fieldErrors, setFieldErrors] = useState<Partial<Record<WorkspaceFormKey, string>>>({});
  const [saveStatus, showSaveStatus] = useTimedMessage("");
  const [generateSuccess, showGenerateSuccess] = useTimedMessage("");
  // A failed record of a case the new-case route stored arrives with the navigation.
  const [generateError, setGenerateError] = useState(() => arrivalFrom(location.state)?.generateError ?? "");
  const [downloadingId, setDownloadingId] = useState<string | null>(null);
  const [documents, setDocuments] = useState<DocumentListItem[]>([]);
  const [documentsExpanded, setDocumentsExpanded] = useState(true);
  const [backfill, setBackfill] = useState<PendingBackfill | null>(null);
  const [backfillOpen, setBackfillOpen] = useState(false);
  const [conflictName, setConflictName] = useState<string | null>(null);
  const [archiveOpen, setArchiveOpen] = useState(false);
  const [deleteOpen, setDeleteOpen] = useState(false);
  const writes = useWorkspaceWrites();
  const conflictCheck = useConflictCheck(caseId, form);
  const downloads = useDownloadOutcome();
  const pdf = usePdfSave(downloads);
  const adoptDownload = downloads.adopt;
  const unsaved = useUnsavedCaseGuard({
    isNew,
    form,
    petitionDraft,
    selectedTemplate,
    writes,
    onDiscarded: (defaults) => {
      setForm(defaults);
      setPetitionDraft(defaultPetitionDraft());
    },
    onSaveFailed: () => showSaveStatus(WORKSPACE_TEXTS.unsavedSaveFailed, FAILURE_MS),
  });
  const setBaseline = unsaved.setBaseline;

  const shown = useRef(true);
  const loadTicket = useRef(0);
  useEffect(() => {
    shown.current = true;
    return () => {
      shown.current = false;
    };
  }, []);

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
    writes.adopt(null, formForCase(loaded, draft));
    setStatus("active");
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
    writes.adopt(workspace.caseUpdatedAt, formForCase(loaded, draft));
    setStatus(workspace.status);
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
    if (arrival.downloaded !== undefined) adoptDownload(arrival.downloaded);
    void navigate(location.pathname, { replace: true, state: null });
  }, [location.state, location.pathname, navigate, showSaveStatus, showGenerateSuccess, adoptDownload]);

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

  /** What the conflict check found, recorded with a new case; nothing when it could not run. */
  const conflictRecord = async (caseForm: WorkspaceForm) => {
    const matches = await conflictCheck.matchesOnSave(caseForm);
    return matches === null ? undefined : { ...actor, ...conflictCheckAuditDetails(matches) };
  };

  /** The new case is stored: its own route takes over, and the message goes with it. */
  const leaveForStoredCase = (
    newId: string,
    caseForm: WorkspaceForm,
    arrival: WorkspaceArrival,
  ): WriteEnd => {
    setBaseline(caseForm);
    void navigate(`/case/${newId}`, { replace: true, state: { workspaceArrival: arrival } });
    return "left";
  };

  const saveNewCase = async (caseForm: WorkspaceForm): Promise<WriteEnd> => {
    const startedAt = performance.now();
    recordAction("case_save_draft");
    try {
      const newId = await DataStore.createCaseWithWorkspace(
        caseForm,
        selectedTemplate,
        await conflictRecord(caseForm),
      );
      return leaveForStoredCase(newId, caseForm, { saveStatus: WORKSPACE_TEXTS.saved });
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
        ...actor,
        action: "workspace_save",
      });
      writes.adopt(result.caseUpdatedAt, caseForm);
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
    }
    return "stayed";
  };

  const saveDraft = (): void => {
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

  /** Stops a build whose form or letter holds a protected number, showing the field. */
  const refusedForSensitiveData = (caseForm: WorkspaceForm, templateType: TemplateType): boolean =>
    refuseSensitiveData(caseForm, templateType, letterFields, {
      setFieldErrors,
      setGenerateError,
      showField,
      // Focusing scrolls the field into view.
      focusElement: (id) => afterTwoFrames(() => document.getElementById(id)?.focus()),
    });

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

  const generationFailed = (
    definition: AnyTemplateDefinition,
    failure: unknown,
    startedAt: number,
  ): string => {
    recordErrorCategory("case_generate_failed");
    queueTelemetryEvent(
      documentGeneratedEvent({
        templateType: definition.type,
        templateVersion: definition.versionMetadata.version,
        clauseCount: 0,
        startedAt,
        now: performance.now(),
        success: false,
      }),
    );
    return failureText(failure, WORKSPACE_TEXTS.generationFailed);
  };

  /** Saves the case as built from and records the document against it. */
  const record = async (
    storedId: string,
    caseForm: WorkspaceForm,
    expected: string,
    built: RecordedBuild,
    event: { templateVersion: string; clauseCount: number; startedAt: number },
  ): Promise<void> => {
    const saved = await DataStore.saveCaseWorkspace(storedId, caseForm, built.templateType, {
      expectedCaseUpdatedAt: expected,
      ...actor,
      action: "generate_backfill",
    });
    // The case holds this form from here on, whatever becomes of the document
    // record: the stamp and the snapshots are taken over together.
    writes.adopt(saved.caseUpdatedAt, caseForm);
    if (shown.current) setForm(caseForm);
    const recorded = await DataStore.addGeneratedDocument(documentRecord(storedId, caseForm, built));
    writes.adopt(recorded.caseUpdatedAt);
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

  /**
   * A new case is stored first, then its document recorded. Once the case is
   * stored the screen follows it to its own route even when the record fails,
   * so that a second press cannot store it twice.
   */
  const generateNewCase = async (
    definition: AnyTemplateDefinition,
    caseForm: WorkspaceForm,
    built: BuiltDocument,
    startedAt: number,
  ): Promise<WriteEnd> => {
    const newId = await DataStore.createCaseWithWorkspace(
      caseForm,
      built.templateType,
      await conflictRecord(caseForm),
    );
    try {
      await DataStore.addGeneratedDocument(documentRecord(newId, caseForm, built));
    } catch (failure) {
      const generateError = generationFailed(definition, failure, startedAt);
      return leaveForStoredCase(newId, caseForm, { generateError, downloaded: built.fileName });
    }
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
    return leaveForStoredCase(newId, caseForm, {
      generated: WORKSPACE_TEXTS.generated,
      downloaded: built.fileName,
    });
  };

  const generateDocument = async (
    definition: AnyTemplateDefinition,
    current: WorkspaceForm,
  ): Promise<WriteEnd> => {
    recordAction("case_generate");
    const startedAt = performance.now();
    try {
      const stored = writes.stored();
      const expected = stored.caseUpdatedAt;
      if (caseId !== null && expected !== null) await DataStore.assertCaseVersion(caseId, expected);
      const caseForm = formForCase(current, petitionDraft);
      const built: BuiltDocument = buildDocument({
        templateType: definition.type,
        form: caseForm,
        roster: profiles,
        letterFields,
      });
      // A new case's screen leaves at once; the stored case's screen shows where the file went.
      if (!isNew) downloads.expect(built.fileName);
      downloadFile(built.bytes, built.fileName, built.mimeType);
      if (isNew) return await generateNewCase(definition, caseForm, built, startedAt);
      if (caseId === null || expected === null || stored.fields === null || stored.extension === null) {
        setGenerateError(WORKSPACE_TEXTS.missingCaseData);
        return "stayed";
      }
      const caseChanges = caseFieldDifferences(stored.fields, caseForm);
      const petitionChanges = petitionDifferences(stored.extension, petitionExtensionOf(petitionDraft));
      if (caseChanges.length === 0 && petitionChanges.length === 0) {
        await record(caseId, caseForm, expected, built, {
          templateVersion: built.templateVersion,
          clauseCount: built.clauseUses.length,
          startedAt,
        });
        return "stayed";
      }
      setBackfill({
        fileName: built.fileName,
        templateType: built.templateType,
        templateVersion: built.templateVersion,
        clauseUsesJson: built.clauseUsesJson,
        formForCase: caseForm,
        message: backfillMessage(workspaceTitle(caseForm), caseChanges, petitionChanges),
      });
      setBackfillOpen(true);
    } catch (failure) {
      if (failure instanceof CaseConflictError) {
        setGenerateError(WORKSPACE_TEXTS.updatedWhileEditing);
        await openConflict(failure);
      } else {
        setGenerateError(generationFailed(definition, failure, startedAt));
      }
    } finally {
      recordTiming("case_generate", startedAt);
    }
    return "stayed";
  };

  const generate = (): void => {
    if (backfill !== null || conflictName !== null || writes.busy || form === null) return;
    clearGenerateMessages();
    if (template === null) return;
    if (!checkRequirements(template, WORKSPACE_TEXTS.missingValues)) return;
    if (refusedForSensitiveData(formForCase(form, petitionDraft), template.type)) return;
    void writes.run("generate", () => generateDocument(template, form));
  };

  // The stamp is the sequence's own: the one the question was asked under,
  // unless this workspace wrote since, and then the one its write left.
  const recordAfterConfirmation = async (pending: PendingBackfill): Promise<WriteEnd> => {
    const startedAt = performance.now();
    try {
      const expected = writes.stored().caseUpdatedAt;
      if (caseId === null || expected === null) throw new Error(WORKSPACE_TEXTS.missingCaseData);
      await DataStore.assertCaseVersion(caseId, expected);
      await record(caseId, pending.formForCase, expected, pending, {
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
      if (shown.current) {
        setBackfill(null);
        setBackfillOpen(false);
      }
    }
    return "stayed";
  };

  const confirmBackfill = (): void => {
    if (backfill !== null) void writes.run("backfill", () => recordAfterConfirmation(backfill));
  };

  const revertBackfill = (): void => {
    if (backfill === null || writes.busy || form === null) return;
    setBackfill(null);
    setBackfillOpen(false);
    const { fields, extension } = writes.stored();
    if (fields === null || extension === null) return;
    const reverted = revertToSaved(form, petitionDraft, fields, extension);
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
    if (refusedForSensitiveData(formForCase(form, petitionDraft), definition.type)) return;
    setDownloadingId(item.id);
    // The busy label is drawn before the build blocks the thread.
    requestAnimationFrame(() => {
      try {
        const built = buildDocument({
          templateType: definition.type,
          form: formForCase(form, petitionDraft),
          roster: profiles,
          letterFields,
        });
        downloads.expect(built.fileName);
        downloadFile(built.bytes, built.fileName, built.mimeType);
        showGenerateSuccess(WORKSPACE_TEXTS.downloaded, GENERATED_MS);
      } catch (failure) {
        setGenerateError(failureText(failure, WORKSPACE_TEXTS.downloadFailed));
      } finally {
        if (shown.current) setDownloadingId(null);
      }
    });
  };

  /** The document as Download builds it; null, with the reason shown, when the form may not be built. */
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

  const savePdfFromBar = (): void => {
    if (template === null || writes.busy) return;
    pdf.save(PDF_FROM_GENERATE_BAR, () => buildChecked(template, WORKSPACE_TEXTS.missingValues));
  };

  const savePdfOf = (item: DocumentListItem): void => {
    const definition = getTemplate(item.templateType);
    if (definition === null) setGenerateError(WORKSPACE_TEXTS.redownloadUnavailable);
    else pdf.save(item.id, () => buildChecked(definition, WORKSPACE_TEXTS.redownloadMissing));
  };

  // ---------------------------------------------------- archive and delete

  const changeStatus = async (storedId: string, expected: string): Promise<WriteEnd> => {
    const startedAt = performance.now();
    const next: CaseStatus = status === "active" ? "archived" : "active";
    recordAction("case_archive_toggle");
    try {
      const result = await DataStore.setCaseStatus(storedId, next, {
        expectedCaseUpdatedAt: expected,
        ...actor,
      });
      writes.adopt(result.caseUpdatedAt);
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
    return "stayed";
  };

  const toggleArchive = (): void => {
    const expected = writes.stored().caseUpdatedAt;
    if (caseId === null || user === null || expected === null) setArchiveOpen(false);
    else void writes.run("archive", () => changeStatus(caseId, expected));
  };

  const deleteStoredCase = async (storedId: string, expected: string): Promise<WriteEnd> => {
    const startedAt = performance.now();
    recordAction("case_delete");
    try {
      await DataStore.deleteCase(storedId, { expectedCaseUpdatedAt: expected, ...actor });
      void navigate("/");
      return "left";
    } catch (failure) {
      if (failure instanceof CaseConflictError) await openConflict(failure);
      else {
        recordErrorCategory("case_delete_failed");
        showSaveStatus(WORKSPACE_TEXTS.deleteFailed, FAILURE_MS);
      }
      return "stayed";
    } finally {
      recordTiming("case_delete", startedAt);
      if (shown.current) setDeleteOpen(false);
    }
  };

  const confirmDelete = (): void => {
    if (writes.busy) return;
    const expected = writes.stored().caseUpdatedAt;
    if (caseId === null || user === null || expected === null) setDeleteOpen(false);
    else void writes.run("delete", () => deleteStoredCase(caseId, expected));
  };

  // ----------------------------------------------------------------- render

  const topBar = (
    <ScreenTopBar
      backTo="/"
      guardLeaving={unsaved.guardLeaving}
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
              <Button size="small" disabled={writes.busy} onClick={() => setArchiveOpen(true)}>
                {status === "active" ? "Archive Case" : "Restore Case"}
              </Button>
              <Button size="small" danger disabled={writes.busy} onClick={() => setDeleteOpen(true)}>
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

        <ConflictCheckPanel check={conflictCheck} />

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
          running={writes.running}
          blocked={readiness?.state === "incomplete"}
          saveStatus={saveStatus}
          success={generateSuccess}
          error={generateError}
          onSave={saveDraft}
          onGenerate={generate}
          pdf={pdf}
          onSavePdf={savePdfFromBar}
        />
        <DownloadOutcomeLine line={downloads.line} />

        <GeneratedDocuments
          documents={documents}
          expanded={documentsExpanded}
          onToggle={() => setDocumentsExpanded((open) => !open)}
          busyId={downloadingId}
          onDownload={downloadAgain}
          pdf={pdf}
          onSavePdf={savePdfOf}
        />
      </main>

      <BackfillDialog
        open={backfillOpen}
        message={backfill?.message ?? ""}
        busy={writes.busy}
        onConfirm={confirmBackfill}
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
        busy={writes.busy}
        onConfirm={toggleArchive}
        onCancel={() => setArchiveOpen(false)}
      />
      <ConfirmDialog
        open={deleteOpen}
        variant="danger"
        title="Delete case permanently?"
        message={`Delete ${workspaceTitle(form)}? This permanently removes the case, drafts, and generated document records.`}
        confirmLabel={writes.running === "delete" ? "Deleting..." : "Delete case"}
        cancelLabel="Cancel"
        busy={writes.busy}
        onConfirm={confirmDelete}
        onCancel={() => {
          if (writes.running !== "delete") setDeleteOpen(false);
        }}
      />
      <UnsavedCaseDialog {...unsaved.dialog} />
    </>
  );
}

/** What recording a document needs from its build. */
type RecordedBuild = Pick<BuiltDocument, "fileName" | "templateType" | "templateVersion" | "clauseUsesJson">;
