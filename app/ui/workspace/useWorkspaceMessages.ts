// The lines the generate bar shows: how the last save went, and what came of
// the last generation or download. A message that came with the navigation
// from "/case/new" (the new case was stored there) is shown on arrival.
import { useEffect, useRef, useState } from "react";
import { useLocation, useNavigate } from "react-router";
import { useTimedMessage } from "../shared/useTimedMessage";
import { arrivalFrom, GENERATED_MS, SAVED_MS } from "./workspaceTexts";

export interface WorkspaceMessages {
  saveStatus: string;
  showSaveStatus: (message: string, durationMs?: number) => void;
  generateSuccess: string;
  showGenerateSuccess: (message: string, durationMs?: number) => void;
  /** Stays until the next press or change clears it. */
  generateError: string;
  setGenerateError: (message: string) => void;
  clearGenerateMessages: () => void;
}

export function useWorkspaceMessages(): WorkspaceMessages {
  const location = useLocation();
  const [saveStatus, showSaveStatus] = useTimedMessage("");
  const [generateSuccess, showGenerateSuccess] = useTimedMessage("");
  // A failed record of a case the new-case route stored arrives with the navigation.
  const [generateError, setGenerateError] = useState(() => arrivalFrom(location.state)?.generateError ?? "");

  const clearGenerateMessages = (): void => {
    showGenerateSuccess("");
    setGenerateError("");
  };

  return {
    saveStatus,
    showSaveStatus,
    generateSuccess,
    showGenerateSuccess,
    generateError,
    setGenerateError,
    clearGenerateMessages,
  };
}

/**
 * A message that came with the navigation from the new-case route is shown
 * once, then dropped from the history entry so a reload does not repeat it.
 * The file the new-case screen handed to the download has its outcome shown here.
 */
export function useArrivalMessages(
  { showSaveStatus, showGenerateSuccess }: Pick<WorkspaceMessages, "showSaveStatus" | "showGenerateSuccess">,
  adoptDownload: (fileName: string) => void,
): void {
  const location = useLocation();
  const navigate = useNavigate();
  const arrivalTaken = useRef(false);
  useEffect(() => {
    if (arrivalTaken.current) return;
    arrivalTaken.current = true;
    const arrival = arrivalFrom(location.state);
    if (arrival === null) return;
    if (arrival.saveStatus !== undefined) showSaveStatus(arrival.saveStatus, SAVED_MS);
    if (arrival.generated !== undefined) showGenerateSuccess(arrival.generated, GENERATED_MS);
    if (arrival.downloaded !== undefined) adoptDownload(arrival.downloaded);
    void navigate(location.pathname, { replace: true, state: null });
  }, [location.state, location.pathname, navigate, showSaveStatus, showGenerateSuccess, adoptDownload]);
}
