// DataStore: every named data operation the screens and providers may call.
// Screens never issue SQL and never reach the bridge themselves. Each store
// module contributes its operations here; the object stays flat.
import { appPreferenceOperations } from "./appPreferences";
import { listAuditLog } from "./audit";
import { findAuditEntries, openAuditLog } from "./auditSearch";
import { caseDatesOperations } from "./caseDates";
import { caseListOperations } from "./caseList";
import { caseOperations } from "./cases";
import { conflictCheckOperations } from "./conflictCheck";
import { crashReportOperations } from "./crashReports";
import { exportSqliteDatabaseCopy } from "./databaseExport";
import { describeDatabase, getDatabaseFootprintBytes, getSqliteMainDatabasePath, ping } from "./databaseInfo";
import { documentOperations } from "./documents";
import { draftOperations } from "./drafts";
import { firmOperations } from "./firm";
import { rosterOperations } from "./roster";
import { serviceBranchOperations } from "./serviceBranches";
import { upcomingDateOperations } from "./upcomingDates";

const databaseOperations = {
  ping,
  describeDatabase,
  getDatabaseFootprintBytes,
  getSqliteMainDatabasePath,
  exportSqliteDatabaseCopy,
} as const;

const auditOperations = { listAuditLog, openAuditLog, findAuditEntries } as const;

export const DataStore = {
  ...databaseOperations,
  ...auditOperations,
  ...rosterOperations,
  ...caseOperations,
  ...caseListOperations,
  ...caseDatesOperations,
  ...upcomingDateOperations,
  ...conflictCheckOperations,
  ...draftOperations,
  ...serviceBranchOperations,
  ...firmOperations,
  ...appPreferenceOperations,
  ...documentOperations,
  ...crashReportOperations,
} as const;

export type DataStoreOperations = typeof DataStore;
