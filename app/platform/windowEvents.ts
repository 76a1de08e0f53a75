// Events the desktop window pushes about the page itself.
import { listen, type StopListening } from "./bridge";

/** Pushed once the page has been loaded again after its web process ended unexpectedly. */
export const PAGE_RELOADED_CHANNEL = "window:page-reloaded";

export type PageLossReason = "crashed" | "out-of-memory";

/** Calls `listener` when the window reports that it reloaded the page; a no-op outside the desktop app. */
export function listenForPageReload(listener: (reason: PageLossReason) => void): StopListening {
  return listen(PAGE_RELOADED_CHANNEL, (payload) => {
    const reason =
      typeof payload === "object" && payload !== null ? (payload as Record<string, unknown>)["reason"] : null;
    listener(reason === "out-of-memory" ? "out-of-memory" : "crashed");
  });
}
