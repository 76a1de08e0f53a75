// Copying the live database file to a place the user picked.
import { isDesktopRuntime } from "../platform/bridge";
import { copyDatabaseFile } from "../platform/commands";
import { getSqliteMainDatabasePath } from "./databaseInfo";
import { failed, failureText, succeeded, type OperationResult } from "./results";

/** Copies the database to `targetPath`; never raises, the reason is in `error`. */
export async function exportSqliteDatabaseCopy(targetPath: string): Promise<OperationResult> {
  if (!isDesktopRuntime()) return failed("Export is only available in the desktop app.");
  try {
    const source = await getSqliteMainDatabasePath();
    if (source === null) return failed("Could not resolve the database path.");
    await copyDatabaseFile(source, targetPath);
    return succeeded();
  } catch (failure) {
    return failed(failureText(failure));
  }
}
