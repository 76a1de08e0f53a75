// Archive, Restore and Delete of a stored case, each behind its question and
// each run in the workspace's write sequence, against the change stamp this
// workspace last saw.
import { useState } from "react";
import { useNavigate } from "react-router";
import { CaseConflictError, type CaseStatus } from "../../data/cases";
import { DataStore } from "../../data/dataStore";
import { useAuth } from "../auth/AuthProvider";
import { recordAction, recordErrorCategory, recordTiming } from "../shared/telemetryHelpers";
import type { CaseEditing } from "./useCaseEditing";
import type { CaseLoading } from "./useCaseLoading";
import { useStillShown } from "../shared/useStillShown";
import type { WorkspaceMessages } from "./useWorkspaceMessages";
import { actorOf, type WorkspaceWrites, type WriteEnd } from "./useWorkspaceWrites";
import { FAILURE_MS, STATUS_CHANGED_MS, WORKSPACE_TEXTS } from "./workspaceTexts";

export interface ArchiveAndDeleteOptions {
  caseId: string | null;
  editing: Pick<CaseEditing, "status" | "setStatus">;
  writes: WorkspaceWrites;
  messages: Pick<WorkspaceMessages, "showSaveStatus">;
  reloadAfterConflict: CaseLoading["reloadAfterConflict"];
}

export interface ArchiveAndDelete {
  archiveOpen: boolean;
  setArchiveOpen: (open: boolean) => void;
  toggleArchive: () => void;
  deleteOpen: boolean;
  setDeleteOpen: (open: boolean) => void;
  confirmDelete: () => void;
  /** The question stays while the deletion runs. */
  cancelDelete: () => void;
}

export function useArchiveAndDelete({
  caseId,
  editing: { status, setStatus },
  writes,
  messages: { showSaveStatus },
  reloadAfterConflict,
}: ArchiveAndDeleteOptions): ArchiveAndDelete {
  const { user } = useAuth();
  const navigate = useNavigate();
  const shown = useStillShown();
  const [archiveOpen, setArchiveOpen] = useState(false);
  const [deleteOpen, setDeleteOpen] = useState(false);

  const changeStatus = async (storedId: string, expected: string): Promise<WriteEnd> => {
    const startedAt = performance.now();
    const next: CaseStatus = status === "active" ? "archived" : "active";
    recordAction("case_archive_toggle");
    try {
      const result = await DataStore.setCaseStatus(storedId, next, {
        expectedCaseUpdatedAt: expected,
        ...actorOf(user),
      });
      writes.adopt(result.caseUpdatedAt);
      setStatus(next);
      showSaveStatus(
        next === "archived" ? WORKSPACE_TEXTS.archived : WORKSPACE_TEXTS.restored,
        STATUS_CHANGED_MS,
      );
    } catch (failure) {
      if (failure instanceof CaseConflictError) await reloadAfterConflict(failure);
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
      await DataStore.deleteCase(storedId, { expectedCaseUpdatedAt: expected, ...actorOf(user) });
      void navigate("/");
      return "left";
    } catch (failure) {
      if (failure instanceof CaseConflictError) await reloadAfterConflict(failure);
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

  const cancelDelete = (): void => {
    if (writes.running !== "delete") setDeleteOpen(false);
  };

  return {
    archiveOpen,
    setArchiveOpen,
    toggleArchive,
    deleteOpen,
    setDeleteOpen,
    confirmDelete,
    cancelDelete,
  };
}
