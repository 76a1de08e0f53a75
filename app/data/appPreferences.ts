// Key-value preferences of this installation (telemetry consent and flush
// state). Not case data: without a database they read as absent and writes
// are dropped.
import { withDatabaseOr, withDatabaseOrSkip } from "./connection";
import { requiredText } from "./rows";

export function getAppPreference(key: string): Promise<string | null> {
  return withDatabaseOr<string | null>(null, async (db) => {
    const [row] = await db.select<{ value: unknown }>("SELECT value FROM app_preferences WHERE key = $1", [
      key,
    ]);
    return row === undefined ? null : requiredText(row.value);
  });
}

export function setAppPreference(key: string, value: string): Promise<void> {
  return withDatabaseOrSkip(async (db) => {
    await db.execute(
      "INSERT INTO app_preferences (key, value) VALUES ($1, $2) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
      [key, value],
    );
  });
}

export const appPreferenceOperations = { getAppPreference, setAppPreference } as const;
