// The files the workspace hands over without writing to the case: a listed
// document downloaded again (built anew from the form on screen), and Save as
// PDF, from the generate bar or from a listed document. One download of the
// list builds at a time; the PDF conversion keeps its own one at a time.
import { useState } from "react";
import type { DocumentListItem } from "../../data/documents";
import { getTemplate, type AnyTemplateDefinition } from "../../docgen/catalogue";
import { buildDocument, downloadFile } from "../../docgen/generate";
import { useAuth } from "../auth/AuthProvider";
import type { DownloadOutcomeState } from "../shared/useDownloadOutcome";
import { formForCase } from "./generationWorkflow";
import type { BuildChecks } from "./useBuildChecks";
import type { CaseEditing } from "./useCaseEditing";
import { PDF_FROM_GENERATE_BAR, type PdfSaving } from "./usePdfSave";
import { useStillShown } from "../shared/useStillShown";
import type { WorkspaceMessages } from "./useWorkspaceMessages";
import { failureText, GENERATED_MS, WORKSPACE_TEXTS } from "./workspaceTexts";

export interface DocumentDownloadsOptions {
  editing: Pick<CaseEditing, "form" | "petitionDraft" | "letterFields">;
  template: AnyTemplateDefinition | null;
  /** Whether a write runs: the generate bar's PDF waits for it. */
  writing: boolean;
  messages: WorkspaceMessages;
  checks: BuildChecks;
  downloads: Pick<DownloadOutcomeState, "expect">;
  pdf: PdfSaving;
}

export interface DocumentDownloads {
  /** The listed document whose download is being built, if any. */
  downloadingId: string | null;
  downloadAgain: (item: DocumentListItem) => void;
  savePdfFromBar: () => void;
  savePdfOf: (item: DocumentListItem) => void;
}

export function useDocumentDownloads({
  editing: { form, petitionDraft, letterFields },
  template,
  writing,
  messages: { setGenerateError, showGenerateSuccess, clearGenerateMessages },
  checks,
  downloads,
  pdf,
}: DocumentDownloadsOptions): DocumentDownloads {
  const { profiles } = useAuth();
  const shown = useStillShown();
  const [downloadingId, setDownloadingId] = useState<string | null>(null);

  const downloadAgain = (item: DocumentListItem): void => {
    clearGenerateMessages();
    if (form === null || downloadingId !== null) return;
    const definition = getTemplate(item.templateType);
    if (definition === null) {
      setGenerateError(WORKSPACE_TEXTS.redownloadUnavailable);
      return;
    }
    if (!checks.checkRequirements(definition, WORKSPACE_TEXTS.redownloadMissing)) return;
    if (checks.refusedForSensitiveData(formForCase(form, petitionDraft), definition.type)) return;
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

  const savePdfFromBar = (): void => {
    if (template === null || writing) return;
    pdf.save(PDF_FROM_GENERATE_BAR, () => checks.buildChecked(template, WORKSPACE_TEXTS.missingValues));
  };

  const savePdfOf = (item: DocumentListItem): void => {
    const definition = getTemplate(item.templateType);
    if (definition === null) setGenerateError(WORKSPACE_TEXTS.redownloadUnavailable);
    else pdf.save(item.id, () => checks.buildChecked(definition, WORKSPACE_TEXTS.redownloadMissing));
  };

  return { downloadingId, downloadAgain, savePdfFromBar, savePdfOf };
}
