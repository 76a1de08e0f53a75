// The documents recorded against a stored case, as the workspace lists them:
// read again whenever the case is loaded anew and after every document this
// screen records.
import { useCallback, useEffect, useState } from "react";
import { DataStore } from "../../data/dataStore";
import type { DocumentListItem } from "../../data/documents";
import type { LoadState } from "./useCaseLoading";

export interface CaseDocuments {
  documents: DocumentListItem[];
  expanded: boolean;
  toggleExpanded: () => void;
  reload: () => void;
}

export function useCaseDocuments(caseId: string | null, loadState: LoadState): CaseDocuments {
  const [documents, setDocuments] = useState<DocumentListItem[]>([]);
  const [expanded, setExpanded] = useState(true);
  const [version, setVersion] = useState(0);
  const reload = useCallback(() => setVersion((current) => current + 1), []);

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
  }, [caseId, loadState, version]);

  return { documents, expanded, toggleExpanded: () => setExpanded((open) => !open), reload };
}
