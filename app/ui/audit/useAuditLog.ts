// The audit screen's reading of the log: the log as it stood when the screen
// opened, the entries the person may review, and the entries that pass the
// filters, searched again on every change of the filters. A newer search
// replaces an older one still running, so a fast typist sees the answer to
// what the field holds now.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { AuditLogSnapshot, AuditMatches } from "../../data/auditSearch";
import { DataStore } from "../../data/dataStore";
import type { AuditScope } from "../../data/permissions";
import { auditLogQuery, auditPeople, scopedPersonNames, type AuditFilters } from "./auditRules";

export type AuditLoadState = "loading" | "ready" | "failed";

export interface AuditLogView {
  loadState: AuditLoadState;
  /** Every entry of the log as it stood when the screen opened. */
  total: number;
  /** The entries the person may review. */
  scopedCount: number;
  people: string[];
  /** The entries passing the filters; null until the first search answers. */
  matches: AuditMatches | null;
  /** The list still shows the answer to earlier filters while the search for these runs. */
  searching: boolean;
  /** The answer to the filters as they are now, once it is in (what an export holds). */
  currentMatches(): Promise<AuditMatches | null>;
}

interface Opened {
  snapshot: AuditLogSnapshot;
  scopeNames: string[] | undefined;
  scopedCount: number;
}

function useOpenedLog(scope: AuditScope | null, userName: string | null) {
  const [opened, setOpened] = useState<Opened | null>(null);
  const [failed, setFailed] = useState(false);
  useEffect(() => {
    let shown = true;
    void (async () => {
      const snapshot = await DataStore.openAuditLog();
      const scopeNames = scopedPersonNames(snapshot.personNames, scope, userName);
      const scopedCount =
        scopeNames === undefined
          ? snapshot.total
          : (await DataStore.findAuditEntries({ upToId: snapshot.upToId, personNames: scopeNames })).count;
      if (shown) setOpened({ snapshot, scopeNames, scopedCount });
    })().catch(() => {
      if (shown) setFailed(true);
    });
    return () => {
      shown = false;
    };
  }, [scope, userName]);
  return { opened, failed };
}

export function useAuditLog(
  scope: AuditScope | null,
  userName: string | null,
  filters: AuditFilters,
): AuditLogView {
  const { opened, failed: openFailed } = useOpenedLog(scope, userName);
  const [answer, setAnswer] = useState<{ filters: AuditFilters; matches: AuditMatches } | null>(null);
  const [searchFailed, setSearchFailed] = useState(false);
  const latest = useRef<Promise<AuditMatches | null>>(Promise.resolve(null));

  useEffect(() => {
    if (opened === null) return;
    const search = new AbortController();
    const query = auditLogQuery(
      opened.snapshot.upToId,
      opened.scopeNames,
      opened.snapshot.personNames,
      filters,
    );
    const found = DataStore.findAuditEntries(query, search.signal);
    latest.current = found.catch(() => null);
    found.then(
      (found) => {
        if (search.signal.aborted) return;
        setSearchFailed(false);
        setAnswer({ filters, matches: found });
      },
      () => {
        if (!search.signal.aborted) setSearchFailed(true);
      },
    );
    return () => search.abort();
  }, [opened, filters]);

  const currentMatches = useCallback(() => latest.current, []);
  const people = useMemo(
    () => auditPeople(opened?.scopeNames ?? opened?.snapshot.personNames ?? []),
    [opened],
  );
  const matches = answer?.matches ?? null;
  let loadState: AuditLoadState = "loading";
  if (openFailed || searchFailed) loadState = "failed";
  else if (opened !== null && matches !== null) loadState = "ready";
  return {
    loadState,
    searching: loadState === "ready" && answer?.filters !== filters,
    total: opened?.snapshot.total ?? 0,
    scopedCount: opened?.scopedCount ?? 0,
    people,
    matches,
    currentMatches,
  };
}
