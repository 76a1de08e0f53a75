// Copying the live database file to a place the user picked.
import { isDesktopRuntime } from "../platform/bridge";
import { copyDatabaseFile } from "../platform/commands";
import { describeDatabase } from "./databaseInfo";
import { failed, failureText, succeeded, type OperationResult } from "./results";

export const SERVER_COPY_ELSEWHERE =
  "The firm's database is on its server: copies are made there, with pg_dump (see the README).";

/** Copies the database to `targetPath`; never raises, the reason is in `error`. */
export async function exportSqliteDatabaseCopy(targetPath: string): Promise<OperationResult> {
  if (!isDesktopRuntime()) return failed("Export is only available in the desktop app.");
  try {
    const described = await describeDatabase();
    if (described?.engine === "postgresql") return failed(SERVER_COPY_ELSEWHERE);
    const source = described?.location ?? "";
    if (source.trim() === "") return failed("Could not resolve the database path.");
    await copyDatabaseFile(source, targetPath);
    return succeeded();
  } catch (failure) {
    return failed(failureText(failure));
  }
}
