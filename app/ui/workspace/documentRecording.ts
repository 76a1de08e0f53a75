// What recording a generated document writes, and what a generation reports
// of itself to the firm's telemetry, whether it went through or failed.
import type { GeneratedDocumentInput } from "../../data/documents";
import type { WorkspaceForm } from "../../data/workspaceForm";
import { getTemplate, type AnyTemplateDefinition, type TemplateType } from "../../docgen/catalogue";
import type { BuiltDocument } from "../../docgen/generate";
import { queueTelemetryEvent, recordErrorCategory } from "../shared/telemetryHelpers";
import { clauseUseCount, documentGeneratedEvent } from "./generationWorkflow";
import { failureText, WORKSPACE_TEXTS } from "./workspaceTexts";

/** What recording a document needs from its build. */
export type RecordedBuild = Pick<
  BuiltDocument,
  "fileName" | "templateType" | "templateVersion" | "clauseUsesJson"
>;

/** A build held back while the person is asked whether to write its changes to the case. */
export interface PendingBackfill extends RecordedBuild {
  formForCase: WorkspaceForm;
  message: string;
}

export interface GeneratedEvent {
  templateVersion: string;
  clauseCount: number;
  startedAt: number;
}

/** The person generating is recorded as its lead attorney too. */
export function documentRecord(
  caseId: string,
  generatedById: string | null,
  caseForm: WorkspaceForm,
  built: RecordedBuild,
): GeneratedDocumentInput {
  return {
    caseId,
    generatedById,
    leadAttorneyId: generatedById,
    templateType: built.templateType,
    fileName: built.fileName,
    submissionMonth: caseForm.submissionMonth,
    submissionYear: caseForm.submissionYear,
    mailingClerk: caseForm.mailingClerk,
    templateVersion: built.templateVersion,
    clauseUsesJson: built.clauseUsesJson,
  };
}

/** What a held-back build reports once recorded; a build that carried no version takes its template's. */
export function backfillEvent(pending: PendingBackfill, startedAt: number): GeneratedEvent {
  return {
    templateVersion:
      pending.templateVersion === ""
        ? (getTemplate(pending.templateType)?.versionMetadata.version ?? "")
        : pending.templateVersion,
    clauseCount: clauseUseCount(pending.clauseUsesJson),
    startedAt,
  };
}

export function reportGenerated(templateType: TemplateType, event: GeneratedEvent): void {
  queueTelemetryEvent(
    documentGeneratedEvent({
      templateType,
      templateVersion: event.templateVersion,
      clauseCount: event.clauseCount,
      startedAt: event.startedAt,
      now: performance.now(),
      success: true,
    }),
  );
}

/** Reports the failed generation; answers the text the generate bar shows for it. */
export function reportGenerationFailed(
  definition: AnyTemplateDefinition,
  failure: unknown,
  startedAt: number,
): string {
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
}
