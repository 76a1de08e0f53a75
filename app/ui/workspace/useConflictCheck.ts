// The workspace's conflict check: the people of the firm's other cases, read
// once per case opened (and again when asked, after a save for instance), and
// the possible matches of the names the form holds now. Only a change of one
// of those names runs the check again.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { DataStore } from "../../data/dataStore";
import type { WorkspaceFormInput } from "../../data/workspaceForm";
import {
  caseNamesOfForm,
  namesAnybody,
  prepareConflictCheck,
  type ConflictCheck,
  type ConflictMatch,
} from "./conflictCheck";

export type ConflictCheckState = "loading" | "ready" | "failed";

export interface ConflictCheckView {
  /** "failed": the other cases could not be read, so nothing was checked. */
  state: ConflictCheckState;
  /** Whether the form names anybody yet. */
  namesEntered: boolean;
  /** Likely conflicts first; empty until the other cases are read. */
  matches: readonly ConflictMatch[];
  /** Reads the other cases again. */
  reload: () => void;
  /**
   * The matches of `form` once the read in progress has ended, for the record
   * a save writes: null when the other cases could not be read, so that no
   * record claims a check that never ran.
   */
  matchesOnSave: (form: WorkspaceFormInput) => Promise<readonly ConflictMatch[] | null>;
}

type Loaded =
  | { caseId: string | null; check: ConflictCheck; failed: false }
  | { caseId: string | null; check: null; failed: true };

const NO_MATCHES: readonly ConflictMatch[] = [];

/**
 * `caseId` is the case being edited (null for a new one), left out of the
 * check; `form` is null while the workspace is still loading it.
 */
export function useConflictCheck(caseId: string | null, form: WorkspaceFormInput | null): ConflictCheckView {
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [readCount, setReadCount] = useState(0);

  const reading = useRef<{ caseId: string | null; check: Promise<ConflictCheck | null> } | null>(null);
  useEffect(() => {
    let shown = true;
    const check = DataStore.listPeopleOfOtherCases(caseId).then(prepareConflictCheck, () => null);
    reading.current = { caseId, check };
    void check.then((ready) => {
      if (!shown) return;
      setLoaded(
        ready === null ? { caseId, check: null, failed: true } : { caseId, check: ready, failed: false },
      );
    });
    return () => {
      shown = false;
    };
  }, [caseId, readCount]);

  const reload = useCallback(() => setReadCount((count) => count + 1), []);
  const matchesOnSave = useCallback(
    async (saved: WorkspaceFormInput): Promise<readonly ConflictMatch[] | null> => {
      const current = reading.current;
      const ready = current !== null && current.caseId === caseId ? await current.check : null;
      return ready === null ? null : ready.matchesFor(caseNamesOfForm(saved));
    },
    [caseId],
  );

  // A reload keeps the answer on view until the new one is in; another case
  // never shows this one's.
  const current = loaded !== null && loaded.caseId === caseId ? loaded : null;
  const check = current?.check ?? null;
  const { petitioner, respondent, clientRole, clientName, opposingName } = caseNamesOfForm(form ?? {});
  const names = useMemo(
    () => ({ petitioner, respondent, clientRole, clientName, opposingName }),
    [petitioner, respondent, clientRole, clientName, opposingName],
  );
  const matches = useMemo(() => (check === null ? NO_MATCHES : check.matchesFor(names)), [check, names]);

  let state: ConflictCheckState = "loading";
  if (current?.failed === true) state = "failed";
  else if (check !== null) state = "ready";
  return { state, namesEntered: namesAnybody(names), matches, reload, matchesOnSave };
}
