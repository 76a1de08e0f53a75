// DataStore: every named data operation the screens and providers may call.
// Screens never issue SQL and never reach the bridge themselves. Each store
// module contributes its operations here; the object stays flat.
import { listAuditLog } from "./audit";
import { exportSqliteDatabaseCopy } from "./databaseExport";
import { getSqliteDatabaseFootprintBytes, getSqliteMainDatabasePath, ping } from "./databaseInfo";
import { rosterOperations } from "./roster";

const databaseOperations = {
  ping,
  getSqliteDatabaseFootprintBytes,
  getSqliteMainDatabasePath,
  exportSqliteDatabaseCopy,
} as const;

const auditOperations = { listAuditLog } as const;

export const DataStore = {
  ...databaseOperations,
  ...auditOperations,
  ...rosterOperations,
} as const;

export type DataStoreOperations = typeof DataStore;
