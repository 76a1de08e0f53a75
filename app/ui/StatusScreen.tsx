// First screen: shows whether the database behind the native core answers.
import { useEffect, useState } from "react";
import { isDesktopRuntime } from "../platform/bridge";
import { DataStore } from "../data/dataStore";

export type DatabaseStatus =
  | { state: "loading" }
  | { state: "browser" }
  | { state: "unavailable" }
  | { state: "ready"; path: string | null };

export async function checkDatabaseStatus(): Promise<DatabaseStatus> {
  if (!isDesktopRuntime()) return { state: "browser" };
  if (!(await DataStore.ping())) return { state: "unavailable" };
  try {
    return { state: "ready", path: await DataStore.getSqliteMainDatabasePath() };
  } catch {
    return { state: "ready", path: null };
  }
}

export function databaseStatusText(status: DatabaseStatus): string {
  switch (status.state) {
    case "loading":
      return "Loading…";
    case "browser":
      return "Database not available outside the desktop app.";
    case "unavailable":
      return "Database unavailable.";
    case "ready":
      return status.path === null ? "Database ready." : `Database ready: ${status.path}`;
  }
}

export function StatusScreen() {
  const [status, setStatus] = useState<DatabaseStatus>({ state: "loading" });

  useEffect(() => {
    let shown = true;
    void checkDatabaseStatus().then((checked) => {
      if (shown) setStatus(checked);
    });
    return () => {
      shown = false;
    };
  }, []);

  return (
    <main className="sv-status-screen">
      <h1 className="sv-status-title">Scrivane</h1>
      <p className="sv-status-line" data-testid="db-status" data-state={status.state} role="status">
        {databaseStatusText(status)}
      </p>
    </main>
  );
}
