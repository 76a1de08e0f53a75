// The case workspace: where a case is entered, saved, archived, deleted, and
// where its documents are generated. Serves "/case/new" (no id) and
// "/case/{id}". Loading, each write sequence and the messages live in the
// hooks beside it; this component puts them together and draws the screen.
import { useNavigate, useParams } from "react-router";
import { defaultPetitionDraft } from "../../docgen/petitionDraft";
import { CaseDatesPanel } from "../deadlines/CaseDatesPanel";
import { usePractice } from "../practice/PracticeProvider";
import { Button } from "../shared/Button";
import { ConfirmDialog } from "../shared/ConfirmDialog";
import { DownloadOutcomeLine } from "../shared/DownloadOutcomeLine";
import { useDownloadOutcome } from "../shared/useDownloadOutcome";
import { ScreenTopBar } from "../shell/ScreenTopBar";
import { ConflictCheckPanel } from "./ConflictCheckPanel";
import { GenerateBar } from "./GenerateBar";
import { GeneratedDocuments } from "./GeneratedDocuments";
import { workspaceSubtitle, workspaceTitle } from "./generationWorkflow";
import { IntakeTabPanel } from "./IntakeFieldEditors";
import { LetterPanel } from "./LetterPanel";
import { PetitionPanel } from "./PetitionPanel";
import { ReadinessPanel } from "./ReadinessPanel";
import { TemplatePicker } from "./TemplatePicker";
import { useArchiveAndDelete } from "./useArchiveAndDelete";
import { useBuildChecks } from "./useBuildChecks";
import { useCaseDocuments } from "./useCaseDocuments";
import { useCaseEditing } from "./useCaseEditing";
import { useCaseLoading } from "./useCaseLoading";
import { useConflictCheck } from "./useConflictCheck";
import { useDocumentDownloads } from "./useDocumentDownloads";
import { useGenerateSequence } from "./useGenerateSequence";
import { useNewCaseStore } from "./useNewCaseStore";
import { usePdfSave } from "./usePdfSave";
import { useSaveDraft } from "./useSaveDraft";
import { useTemplateChoice } from "./useTemplateChoice";
import { useUnsavedCaseGuard } from "./useUnsavedCaseGuard";
import { useArrivalMessages, useWorkspaceMessages } from "./useWorkspaceMessages";
import { useWorkspaceWrites } from "./useWorkspaceWrites";
import { BackfillDialog, UnsavedCaseDialog } from "./WorkspaceDialogs";
import { WorkspaceTabs } from "./WorkspaceTabs";
import { FAILURE_MS, WORKSPACE_TEXTS } from "./workspaceTexts";
import "./workspace.css";

export function CaseWorkspaceScreen() {
  const { id } = useParams();
  const caseId = id ?? null;
  const isNew = caseId === null;
  const navigate = useNavigate();
  const { practiceArea, profile: practice } = usePractice();
  const enabledTemplateIds = practice.enabledTemplateIds;

  const messages = useWorkspaceMessages();
  const editing = useCaseEditing(messages.clearGenerateMessages);
  const { form, petitionDraft, letterFields, status } = editing;
  const writes = useWorkspaceWrites();
  const conflictCheck = useConflictCheck(caseId, form);
  const downloads = useDownloadOutcome();
  const pdf = usePdfSave(downloads);
  const unsaved = useUnsavedCaseGuard({
    isNew,
    form,
    petitionDraft,
    selectedTemplate: editing.selectedTemplate,
    writes,
    onDiscarded: (defaults) => {
      editing.setForm(defaults);
      editing.setPetitionDraft(defaultPetitionDraft());
    },
    onSaveFailed: () => messages.showSaveStatus(WORKSPACE_TEXTS.unsavedSaveFailed, FAILURE_MS),
  });
  const loading = useCaseLoading({
    caseId,
    enabledTemplateIds,
    editing,
    setBaseline: unsaved.setBaseline,
    writes,
    messages,
  });
  const { loadState, reloadAfterConflict } = loading;
  useArrivalMessages(messages, downloads.adopt);
  const { offered, template, readiness } = useTemplateChoice(
    editing,
    loadState === "ready",
    enabledTemplateIds,
  );
  const documents = useCaseDocuments(caseId, loadState);

  const checks = useBuildChecks(editing, messages);
  const newCase = useNewCaseStore(conflictCheck, unsaved.setBaseline);
  const saveDraft = useSaveDraft({ caseId, editing, writes, messages, newCase, reloadAfterConflict });
  const generation = useGenerateSequence({
    caseId,
    editing,
    template,
    writes,
    messages,
    downloads,
    checks,
    newCase,
    loading,
    reloadDocuments: documents.reload,
  });
  const files = useDocumentDownloads({
    editing,
    template,
    writing: writes.busy,
    messages,
    checks,
    downloads,
    pdf,
  });
  const archiving = useArchiveAndDelete({ caseId, editing, writes, messages, reloadAfterConflict });
  const title = isNew ? "New Case" : form === null ? "Case" : workspaceTitle(form);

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
                {loading.loadError === "" ? WORKSPACE_TEXTS.somethingWrong : loading.loadError}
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
          onShowTab={editing.setActiveTab}
          onShowField={(tab, key) => editing.showField(tab, key)}
        />
      );
    }
    if (template.type === "wdletter")
      return <LetterPanel fields={letterFields} onChange={editing.changeLetter} />;
    if (template.type === "petition")
      return <PetitionPanel draft={petitionDraft} onChange={editing.changePetition} />;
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
              <Button size="small" disabled={writes.busy} onClick={() => archiving.setArchiveOpen(true)}>
                {status === "active" ? "Archive Case" : "Restore Case"}
              </Button>
              <Button
                size="small"
                danger
                disabled={writes.busy}
                onClick={() => archiving.setDeleteOpen(true)}
              >
                Delete Case
              </Button>
            </div>
          )}
        </header>

        <div className="marble-card marble-card--static sv-ws-form-card">
          <WorkspaceTabs active={editing.activeTab} onSelect={editing.setActiveTab}>
            <IntakeTabPanel
              tab={editing.activeTab}
              form={form}
              errors={editing.fieldErrors}
              onFieldChange={editing.changeField}
            />
          </WorkspaceTabs>
        </div>
        {isNew ? null : <CaseDatesPanel key={caseId} caseId={caseId} caseTitle={title} />}

        <ConflictCheckPanel check={conflictCheck} />

        <TemplatePicker
          templates={offered}
          selected={editing.selectedTemplate}
          onSelect={editing.chooseTemplate}
        />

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
          saveStatus={messages.saveStatus}
          success={messages.generateSuccess}
          error={messages.generateError}
          onSave={saveDraft}
          onGenerate={generation.generate}
          pdf={pdf}
          onSavePdf={files.savePdfFromBar}
        />
        <DownloadOutcomeLine line={downloads.line} />

        <GeneratedDocuments
          documents={documents.documents}
          expanded={documents.expanded}
          onToggle={documents.toggleExpanded}
          busyId={files.downloadingId}
          onDownload={files.downloadAgain}
          pdf={pdf}
          onSavePdf={files.savePdfOf}
        />
      </main>

      <BackfillDialog
        open={generation.backfill.open}
        message={generation.backfill.message}
        busy={writes.busy}
        onConfirm={generation.confirmBackfill}
        onRevert={generation.revertBackfill}
      />
      <ConfirmDialog
        open={loading.updatedBy !== null}
        singleButton
        title="Case was updated elsewhere"
        message={`This case was updated by ${loading.updatedBy ?? ""} while you were editing. Review their changes and try again.`}
        confirmLabel="OK"
        onConfirm={loading.dismissUpdatedBy}
        onCancel={loading.dismissUpdatedBy}
      />
      <ConfirmDialog
        open={archiving.archiveOpen}
        title={status === "active" ? "Archive case?" : "Restore case?"}
        message={
          status === "active"
            ? `Archive ${workspaceTitle(form)}? It will move to Archived status.`
            : `Restore ${workspaceTitle(form)} to Active status?`
        }
        confirmLabel={status === "active" ? "Archive" : "Restore"}
        cancelLabel="Cancel"
        busy={writes.busy}
        onConfirm={archiving.toggleArchive}
        onCancel={() => archiving.setArchiveOpen(false)}
      />
      <ConfirmDialog
        open={archiving.deleteOpen}
        variant="danger"
        title="Delete case permanently?"
        message={`Delete ${workspaceTitle(form)}? This permanently removes the case, drafts, and generated document records.`}
        confirmLabel={writes.running === "delete" ? "Deleting..." : "Delete case"}
        cancelLabel="Cancel"
        busy={writes.busy}
        onConfirm={archiving.confirmDelete}
        onCancel={archiving.cancelDelete}
      />
      <UnsavedCaseDialog {...unsaved.dialog} />
    </>
  );
}
