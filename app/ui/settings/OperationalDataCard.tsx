// "Operational data": where the live database is, and a copy of it written to
// a file the person picks in the save dialog.
import { useEffect, useId, useState } from "react";
import { useNavigate } from "react-router";
import { DataStore } from "../../data/dataStore";
import { failureText } from "../../data/results";
import { isDesktopRuntime } from "../../platform/bridge";
import { saveDialog } from "../../platform/dialog";
import { Button } from "../shared/Button";
import { Card } from "../shared/Card";
import { recordAction, recordTiming } from "../shared/telemetryHelpers";
import { SettingsStatusLine } from "./SettingsStatusLine";
import {
  BACKUP_DESKTOP_ONLY,
  DATABASE_COPY_DIALOG,
  databaseCopyFailed,
  databaseCopyFinished,
  type SettingsStatus,
} from "./settingsRules";
import { useStillShown } from "../shared/useStillShown";

export function OperationalDataCard() {
  const titleId = useId();
  const navigate = useNavigate();
  const shown = useStillShown();
  const desktop = isDesktopRuntime();
  const [databasePath, setDatabasePath] = useState<string | null>(null);
  const [copying, setCopying] = useState(false);
  // The outcome of the last copy stays until the next one.
  const [status, setStatus] = useState<SettingsStatus | null>(null);

  useEffect(() => {
    void DataStore.getSqliteMainDatabasePath().then((found) => {
      if (shown.current) setDatabasePath(found);
    });
  }, [shown]);

  const copyDatabase = async (): Promise<void> => {
    recordAction("db_export_copy");
    setStatus(null);
    if (!isDesktopRuntime()) {
      setStatus(BACKUP_DESKTOP_ONLY);
      return;
    }
    setCopying(true);
    let outcome: SettingsStatus | null;
    try {
      const target = await saveDialog(DATABASE_COPY_DIALOG);
      if (target === null) {
        outcome = null;
      } else {
        const startedAt = performance.now();
        const result = await DataStore.exportSqliteDatabaseCopy(target);
        recordTiming("db_export_copy", startedAt);
        outcome = databaseCopyFinished(target, result);
      }
    } catch (failure) {
      // The dialog itself failed to open or answer.
      outcome = databaseCopyFailed(failureText(failure));
    }
    if (!shown.current) return;
    setCopying(false);
    setStatus(outcome);
  };

  return (
    <section aria-labelledby={titleId}>
      <Card className="sv-settings-card" noHoverLift>
        <h2 className="sv-settings-card-title" id={titleId}>
          Operational data
        </h2>
        <p className="sv-settings-line">
          Copy the local SQLite database for disaster recovery or migration. Close other heavy operations
          first; copy while the app is idle.
        </p>
        {desktop && databasePath !== null ? (
          <p className="sv-settings-line">
            Live database: <code className="sv-settings-path">{databasePath}</code>
          </p>
        ) : null}
        <SettingsStatusLine status={status} label="Export status" />
        <div className="sv-settings-actions">
          <Button
            variant="primary"
            disabled={copying}
            aria-busy={copying || undefined}
            onClick={() => void copyDatabase()}
          >
            Copy database to file…
          </Button>
          <Button onClick={() => void navigate("/diagnostics")}>Diagnostics &amp; database size</Button>
        </div>
      </Card>
    </section>
  );
}
