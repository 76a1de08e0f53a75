// Where everyone starts: the firm's mark, the quick actions and, once cases
// exist, the case list and the saved drafts. The filter rules live in
// home/caseFilter and the lists read themselves (HomeCaseArea); this screen
// holds the dialogs around them and says when a list is to be read again.
import { useCallback, useEffect, useRef, useState } from "react";
import { useNavigate } from "react-router";
import { CaseConflictError, type CaseStatus, type CaseSummary } from "../../data/cases";
import { DataStore } from "../../data/dataStore";
import type { WorkspaceDraftEntry } from "../../data/drafts";
import { useAuth } from "../auth/AuthProvider";
import { Button } from "../shared/Button";
import { ConfirmDialog } from "../shared/ConfirmDialog";
import { EngravedText } from "../shared/EngravedText";
import { recordAction, recordErrorCategory, recordTiming } from "../shared/telemetryHelpers";
import { useTimedMessage } from "../shared/useTimedMessage";
import { ScreenTopBar } from "../shell/ScreenTopBar";
import { UpcomingDeadlines } from "../deadlines/UpcomingDeadlines";
import { CaseLists } from "./HomeCaseArea";
import { CasePicker } from "./CasePicker";
import { HomeHero } from "./HomeHero";
import { QuickActions } from "./QuickActions";
import "./home.css";

const SUCCESS_MS = 3000;
const FAILURE_MS = 4000;

interface StatusChange {
  summary: CaseSummary;
  open: boolean;
}

interface DraftRemoval {
  draft: WorkspaceDraftEntry;
  open: boolean;
}

interface Conflict {
  name: string;
  open: boolean;
}

// Every case of the firm, whatever the filters: none at all shows the first
// steps instead of the lists. A failing read answers null, which is never
// taken for an empty firm.
async function countEveryCase(): Promise<number | null> {
  try {
    return (await DataStore.findCases({})).count;
  } catch {
    return null;
  }
}

/** The conflict dialog's message; a writer without a name is "another user". */

type StatusTone = "success" | "error";

interface StatusMessage {
  text: string;
  tone: StatusTone;
}

export function conflictMessage(name: string): string {
  const who = name.trim() === "" ? "another user" : name;
  return `This case was updated by ${who} while you were editing. Review their changes and try again.`;
}

export function HomeScreen() {
  const { user } = useAuth();
  const navigate = useNavigate();

  const [totalCases, setTotalCases] = useState<number | null>(null);
  const [countFailed, setCountFailed] = useState(false);
  const [casesRead, setCasesRead] = useState(0);
  const [draftsRead, setDraftsRead] = useState(0);
  const [listsLoaded, setListsLoaded] = useState(false);
  const [upcomingLoaded, setUpcomingLoaded] = useState(false);
  const [loadingSamples, setLoadingSamples] = useState(false);
  const [pickerOpen, setPickerOpen] = useState(false);
  const [pickerSearch, setPickerSearch] = useState("");
  // Each kept after its dialog closes, so the text does not change while it fades out.
  const [statusChange, setStatusChange] = useState<StatusChange | null>(null);
  const [draftRemoval, setDraftRemoval] = useState<DraftRemoval | null>(null);
  const [conflict, setConflict] = useState<Conflict | null>(null);
  const [status, showStatusMessage] = useTimedMessage<StatusMessage | null>(null);
  const showStatus = useCallback(
    (text: string, tone: StatusTone, durationMs: number) => showStatusMessage({ text, tone }, durationMs),
    [showStatusMessage],
  );

  const shown = useRef(true);
  useEffect(() => {
    shown.current = true;
    return () => {
      shown.current = false;
    };
  }, []);

  // Counted again with every read of the cases, so the first steps show
  // when the last case goes and the lists when the first arrives.
  useEffect(() => {
    void countEveryCase().then((count) => {
      if (!shown.current) return;
      setCountFailed(count === null);
      if (count !== null) setTotalCases(count);
    });
  }, [casesRead]);

  const reloadCases = useCallback((): void => setCasesRead((read) => read + 1), []);
  const reloadDrafts = useCallback((): void => setDraftsRead((read) => read + 1), []);
  const onListsLoaded = useCallback((): void => setListsLoaded(true), []);
  const onUpcomingLoaded = useCallback((): void => setUpcomingLoaded(true), []);

  const openCase = useCallback(
    (caseId: string): void => {
      void navigate(`/case/${encodeURIComponent(caseId)}`);
    },
    [navigate],
  );

  const askStatusChange = useCallback((summary: CaseSummary): void => {
    setStatusChange({ summary, open: true });
  }, []);

  const askDraftRemoval = useCallback((draft: WorkspaceDraftEntry): void => {
    setDraftRemoval({ draft, open: true });
  }, []);

  const loadSamples = async (): Promise<void> => {
    if (loadingSamples) return;
    setLoadingSamples(true);
    try {
      await DataStore.insertSampleCases();
    } catch {
      // The reload below shows whatever did arrive.
    }
    if (!shown.current) return;
    reloadCases();
    reloadDrafts();
    setLoadingSamples(false);
  };

  const closeStatusChange = (): void =>
    setStatusChange((current) => (current === null ? null : { ...current, open: false }));

  const confirmStatusChange = async (): Promise<void> => {
    const pending = statusChange;
    closeStatusChange();
    if (pending === null || !pending.open || user === null) return;
    const { summary } = pending;
    const next: CaseStatus = summary.status === "archived" ? "active" : "archived";
    // Counted as the same action as the workspace's archive button, and only once confirmed.
    const startedAt = performance.now();
    recordAction("case_archive_toggle");
    try {
      await DataStore.setCaseStatus(summary.id, next, {
        expectedCaseUpdatedAt: summary.updatedAt,
        actorId: user.id,
        actorName: user.name,
      });
    } catch (error) {
      if (error instanceof CaseConflictError) {
        if (shown.current) setConflict({ name: error.updatedByName, open: true });
      } else {
        recordErrorCategory("case_archive_toggle_failed");
        if (shown.current) showStatus("Could not update case status.", "error", FAILURE_MS);
      }
      return;
    } finally {
      recordTiming("case_archive_toggle", startedAt);
    }
    if (!shown.current) return;
    showStatus(next === "archived" ? "Case archived." : "Case restored.", "success", SUCCESS_MS);
    reloadCases();
    reloadDrafts();
  };

  const closeDraftRemoval = (): void =>
    setDraftRemoval((current) => (current === null ? null : { ...current, open: false }));

  const confirmDraftRemoval = async (): Promise<void> => {
    const pending = draftRemoval;
    closeDraftRemoval();
    if (pending === null || !pending.open || user === null) return;
    try {
      await DataStore.deleteWorkspaceDraft(pending.draft.caseId, { id: user.id, name: user.name });
    } catch {
      if (!shown.current) return;
      showStatus("Could not delete draft.", "error", FAILURE_MS);
      return;
    }
    if (!shown.current) return;
    showStatus("Draft deleted.", "success", SUCCESS_MS);
    reloadDrafts();
  };

  const noCases = totalCases === 0;
  const loaded = totalCases !== null && (noCases || (listsLoaded && upcomingLoaded));
  const statusTitle = statusChange?.summary.title ?? "";
  const restoring = statusChange?.summary.status === "archived";

  return (
    <>
      <a className="skip-link" href="#main-content">
        Skip to main content
      </a>
      <ScreenTopBar />
      <main
        className="screen sv-home-screen"
        id="main-content"
        data-screen="home"
        data-lists={loaded ? "loaded" : "loading"}
        tabIndex={-1}
      >
        <h1 className="visually-hidden">Home</h1>
        <HomeHero />
        <QuickActions
          empty={noCases}
          onNewCase={() => void navigate("/case/new")}
          onGenerate={() => setPickerOpen(true)}
          onProfiles={() => void navigate("/profiles")}
        />
        {noCases ? (
          <>
            <div className="sv-home-samples">
              <Button
                variant="primary"
                disabled={loadingSamples}
                aria-busy={loadingSamples || undefined}
                onClick={() => void loadSamples()}
              >
                {loadingSamples ? "Loading…" : "Load sample cases"}
              </Button>
            </div>
            <div className="sv-home-empty" role="status" aria-live="polite">
              <EngravedText as="p" className="sv-home-empty-title">
                No cases yet
              </EngravedText>
              <p>
                Create a new case to see it listed here, or load sample matters to explore the layout. Search
                and filters appear once you have cases on file.
              </p>
            </div>
          </>
        ) : null}
        {countFailed ? (
          <p className="sv-home-none status-banner status-error" role="alert">
            Could not read the firm's cases. Try again in a moment or restart Scrivane.
          </p>
        ) : null}
        {totalCases !== null && totalCases > 0 ? (
          <UpcomingDeadlines read={casesRead} onLoaded={onUpcomingLoaded} onOpenCase={openCase} />
        ) : null}
        {totalCases !== null && totalCases > 0 ? (
          <CaseLists
            casesRead={casesRead}
            draftsRead={draftsRead}
            onLoaded={onListsLoaded}
            onOpenCase={openCase}
            onToggleStatus={askStatusChange}
            onDeleteDraft={askDraftRemoval}
          />
        ) : null}
        <p
          className={status === null ? "sv-home-status" : `sv-home-status status-line status-${status.tone}`}
          role="status"
          aria-live="polite"
        >
          {status?.text ?? ""}
        </p>
      </main>
      <CasePicker
        open={pickerOpen}
        totalCases={totalCases ?? 0}
        casesRead={casesRead}
        search={pickerSearch}
        onSearchChange={setPickerSearch}
        onClose={() => setPickerOpen(false)}
        onOpenCase={openCase}
        onNewCase={() => void navigate("/case/new")}
      />
      <ConfirmDialog
        open={statusChange?.open ?? false}
        title={restoring ? "Restore case?" : "Archive case?"}
        message={
          restoring
            ? `Restore ${statusTitle} to Active status?`
            : `Archive ${statusTitle}? It will move to Archived status.`
        }
        confirmLabel={restoring ? "Restore" : "Archive"}
        cancelLabel="Cancel"
        onConfirm={() => void confirmStatusChange()}
        onCancel={closeStatusChange}
      />
      <ConfirmDialog
        open={draftRemoval?.open ?? false}
        variant="danger"
        title="Delete draft?"
        message={`Delete the saved draft for ${draftRemoval?.draft.caseTitle ?? ""}? This does not delete the case.`}
        confirmLabel="Delete draft"
        cancelLabel="Cancel"
        onConfirm={() => void confirmDraftRemoval()}
        onCancel={closeDraftRemoval}
      />
      <ConfirmDialog
        open={conflict?.open ?? false}
        singleButton
        title="Case was updated elsewhere"
        message={conflictMessage(conflict?.name ?? "")}
        confirmLabel="OK"
        onConfirm={() => setConflict((current) => (current === null ? null : { ...current, open: false }))}
        onCancel={() => setConflict((current) => (current === null ? null : { ...current, open: false }))}
      />
    </>
  );
}
