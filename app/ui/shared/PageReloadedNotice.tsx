// Tells the person why the screen they were on started over: the window
// reloaded the page after its web process ended. Stays until dismissed, since
// work on the last screen may be lost.
import { useEffect, useState } from "react";
import { listenForPageReload, type PageLossReason } from "../../platform/windowEvents";
import { Button } from "./Button";
import "./pageReloadedNotice.css";

export function pageReloadedText(reason: PageLossReason): string {
  const what =
    reason === "out-of-memory"
      ? "Scrivane's page ran out of memory and was reloaded."
      : "Scrivane's page stopped unexpectedly and was reloaded.";
  return `${what} Changes not yet saved on the last screen may be lost. A crash report was saved for Diagnostics.`;
}

export function PageReloadedNotice() {
  const [reason, setReason] = useState<PageLossReason | null>(null);
  useEffect(() => listenForPageReload(setReason), []);
  if (reason === null) return null;
  return (
    <div className="sv-page-reloaded status-banner status-error" role="alert" data-page-reloaded={reason}>
      <p>{pageReloadedText(reason)}</p>
      <Button size="small" onClick={() => setReason(null)}>
        Dismiss
      </Button>
    </div>
  );
}
