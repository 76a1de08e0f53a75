// Generate: the document is built from the form on screen and handed to the
// download first. A new case is then stored and the document recorded on it.
// A stored case is saved as the document was built from it and the document
// recorded against it; but when the form or the petition differs from what
// the case holds, the person is asked first ("Update case record?"): Update
// writes the changes and records, Revert puts the stored values back on
// screen and records nothing. Every write runs in the workspace's one write
// sequence, so a second press never writes twice.
import { useState } from "react";
import { CaseConflictError } from "../../data/cases";
import { DataStore } from "../../data/dataStore";
import type { WorkspaceForm } from "../../data/workspaceForm";
import type { AnyTemplateDefinition } from "../../docgen/catalogue";
import { buildDocument, downloadFile, type BuiltDocument } from "../../docgen/generate";
import { useAuth } from "../auth/AuthProvider";
import { recordAction, recordTiming } from "../shared/telemetryHelpers";
import type { DownloadOutcomeState } from "../shared/useDownloadOutcome";
import {
  backfillEvent,
  documentRecord,
  reportGenerated,
  reportGenerationFailed,
  type GeneratedEvent,
  type PendingBackfill,
  type RecordedBuild,
} from "./documentRecording";
import {
  backfillMessage,
  caseFieldDifferences,
  formForCase,
  petitionDifferences,
  petitionExtensionOf,
  revertToSaved,
  workspaceTitle,
} from "./generationWorkflow";
import type { BuildChecks } from "./useBuildChecks";
import type { CaseEditing } from "./useCaseEditing";
import type { CaseLoading } from "./useCaseLoading";
import type { NewCaseStore } from "./useNewCaseStore";
import { useStillShown } from "../shared/useStillShown";
import type { WorkspaceMessages } from "./useWorkspaceMessages";
import { actorOf, type WorkspaceWrites, type WriteEnd } from "./useWorkspaceWrites";
import { failureText, GENERATED_MS, WORKSPACE_TEXTS } from "./workspaceTexts";

export interface GenerateSequenceOptions {
  caseId: string | null;
  editing: CaseEditing;
  template: AnyTemplateDefinition | null;
  writes: WorkspaceWrites;
  messages: WorkspaceMessages;
  downloads: Pick<DownloadOutcomeState, "expect">;
  checks: BuildChecks;
  newCase: NewCaseStore;
  loading: Pick<CaseLoading, "updatedBy" | "reloadAfterConflict">;
  reloadDocuments: () => void;
}

export interface GenerateSequence {
  generate: () => void;
  /** The "Update case record?" question. */
  backfill: { open: boolean; message: string };
  confirmBackfill: () => void;
  revertBackfill: () => void;
}

export function useGenerateSequence({
  caseId,
  editing: { form, setForm, petitionDraft, setPetitionDraft, letterFields },
  template,
  writes,
  messages: { setGenerateError, showGenerateSuccess, clearGenerateMessages },
  downloads,
  checks,
  newCase,
  loading: { updatedBy, reloadAfterConflict },
  reloadDocuments,
}: GenerateSequenceOptions): GenerateSequence {
  const { user, profiles } = useAuth();
  const shown = useStillShown();
  const [backfill, setBackfill] = useState<PendingBackfill | null>(null);
  const [backfillOpen, setBackfillOpen] = useState(false);
  const isNew = caseId === null;

  const showFailure = async (failure: unknown, otherwise: () => string): Promise<void> => {
    if (failure instanceof CaseConflictError) {
      setGenerateError(WORKSPACE_TEXTS.updatedWhileEditing);
      await reloadAfterConflict(failure);
    } else {
      setGenerateError(otherwise());
    }
  };

  /** Saves the case as built from and records the document against it. */
  const record = async (
    storedId: string,
    caseForm: WorkspaceForm,
    expected: string,
    built: RecordedBuild,
    event: GeneratedEvent,
  ): Promise<void> => {
    const saved = await DataStore.saveCaseWorkspace(storedId, caseForm, built.templateType, {
      expectedCaseUpdatedAt: expected,
      ...actorOf(user),
      action: "generate_backfill",
    });
    // The case holds this form from here on, whatever becomes of the document
    // record: the stamp and the snapshots are taken over together.
    writes.adopt(saved.caseUpdatedAt, caseForm);
    if (shown.current) setForm(caseForm);
    const recorded = await DataStore.addGeneratedDocument(
      documentRecord(storedId, user?.id ?? null, caseForm, built),
    );
    writes.adopt(recorded.caseUpdatedAt);
    reloadDocuments();
    reportGenerated(built.templateType, event);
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
    const newId = await newCase.store(caseForm, built.templateType);
    try {
      await DataStore.addGeneratedDocument(documentRecord(newId, user?.id ?? null, caseForm, built));
    } catch (failure) {
      const generateError = reportGenerationFailed(definition, failure, startedAt);
      return newCase.leaveFor(newId, caseForm, { generateError, downloaded: built.fileName });
    }
    reportGenerated(built.templateType, {
      templateVersion: built.templateVersion,
      clauseCount: built.clauseUses.length,
      startedAt,
    });
    return newCase.leaveFor(newId, caseForm, {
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
      const built = buildDocument({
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
      await showFailure(failure, () => reportGenerationFailed(definition, failure, startedAt));
    } finally {
      recordTiming("case_generate", startedAt);
    }
    return "stayed";
  };

  const generate = (): void => {
    if (backfill !== null || updatedBy !== null || writes.busy || form === null) return;
    clearGenerateMessages();
    if (template === null) return;
    if (!checks.checkRequirements(template, WORKSPACE_TEXTS.missingValues)) return;
    if (checks.refusedForSensitiveData(formForCase(form, petitionDraft), template.type)) return;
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
      await record(caseId, pending.formForCase, expected, pending, backfillEvent(pending, startedAt));
    } catch (failure) {
      await showFailure(failure, () => failureText(failure, WORKSPACE_TEXTS.couldNotSaveCase));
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

  return {
    generate,
    backfill: { open: backfillOpen, message: backfill?.message ?? "" },
    confirmBackfill,
    revertBackfill,
  };
}
