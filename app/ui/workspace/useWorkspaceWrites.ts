// The one way the case workspace writes to its case. Save Draft, Generate
// (its save and its document record), the backfill answer, archive, restore,
// delete and the "Unsaved case" save all run through it, one at a time, and
// each starts from the change stamp the previous one left. So the screen's
// own writes never collide with each other, while a write by somebody else
// still meets the stamp check of the store.
import { useCallback, useMemo, useRef, useState } from "react";
import type { Profile } from "../../data/roster";
import type { WorkspaceForm } from "../../data/workspaceForm";
import { petitionDraftOrDefault } from "../../docgen/petitionDraft";
import {
  petitionExtensionOf,
  snapshotCaseFields,
  type PetitionExtension,
  type SavedCaseFields,
} from "./generationWorkflow";

/** What the stored case holds, as far as this workspace last read or wrote it. */
export interface StoredCase {
  /** The case row's `updated_at`; null while the case is not stored yet. */
  caseUpdatedAt: string | null;
  fields: SavedCaseFields | null;
  extension: PetitionExtension | null;
}

/**
 * How a write ended. "left" means the screen is going away (to the stored
 * case's own route, home, or wherever the person asked): the sequence then
 * stays closed, so the leaving screen answers no further press.
 */
export type WriteEnd = "stayed" | "left";

/** The workspace's writes, so a button can tell whether it is its own that runs. */
export type WorkspaceWriteKind = "save" | "generate" | "backfill" | "archive" | "delete" | "leave";

export interface WorkspaceWrites {
  /** The write that runs; it stays set for good once a write has left the screen. */
  running: WorkspaceWriteKind | null;
  busy: boolean;
  stored: () => StoredCase;
  /**
   * Takes over the stamp a write returned, and with `caseForm` (the form with
   * its petition draft serialised, as it was written) the snapshots the
   * generation compares against: both describe the same row.
   */
  adopt: (caseUpdatedAt: string | null, caseForm?: WorkspaceForm) => void;
  /**
   * Runs `write` unless another write is running or the screen has left; a
   * press that arrives meanwhile is dropped, not queued, since a person who
   * presses twice means once. Answers whether the write ran.
   */
  run: (kind: WorkspaceWriteKind, write: () => Promise<WriteEnd>) => Promise<boolean>;
}

/** Who the store records as making a write: the signed-in person, or nobody. */
export interface WriteActor {
  actorId: string | null;
  actorName: string;
}

export function actorOf(user: Pick<Profile, "id" | "name"> | null): WriteActor {
  return { actorId: user?.id ?? null, actorName: user?.name ?? "" };
}

export function snapshotsOf(caseForm: WorkspaceForm): Pick<StoredCase, "fields" | "extension"> {
  return {
    fields: snapshotCaseFields(caseForm),
    extension: petitionExtensionOf(petitionDraftOrDefault(caseForm.petitionDraftJson)),
  };
}

export function useWorkspaceWrites(): WorkspaceWrites {
  // Refs, not state: a write reads them after its awaits, when the render
  // that started it is long gone.
  const storedCase = useRef<StoredCase>({ caseUpdatedAt: null, fields: null, extension: null });
  const writing = useRef(false);
  const left = useRef(false);
  const [running, setRunning] = useState<WorkspaceWriteKind | null>(null);

  const stored = useCallback(() => storedCase.current, []);

  const adopt = useCallback((caseUpdatedAt: string | null, caseForm?: WorkspaceForm) => {
    storedCase.current =
      caseForm === undefined
        ? { ...storedCase.current, caseUpdatedAt }
        : { caseUpdatedAt, ...snapshotsOf(caseForm) };
  }, []);

  const run = useCallback(async (kind: WorkspaceWriteKind, write: () => Promise<WriteEnd>) => {
    if (writing.current || left.current) return false;
    writing.current = true;
    setRunning(kind);
    try {
      if ((await write()) === "left") left.current = true;
    } finally {
      writing.current = false;
      if (!left.current) setRunning(null);
    }
    return true;
  }, []);

  return useMemo(
    () => ({ running, busy: running !== null, stored, adopt, run }),
    [running, stored, adopt, run],
  );
}
