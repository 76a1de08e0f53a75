// The audit log: the entries a person may review, narrowed by five filters,
// and the same filtered entries exported as CSV, XLSX or PDF. The rules live
// in audit/auditRules and the file formats in audit/auditExports.
import { useEffect, useMemo, useRef, useState } from "react";
import type { AuditRecord } from "../../data/audit";
import { DataStore } from "../../data/dataStore";
import { auditScope } from "../../data/permissions";
import { downloadFile } from "../../docgen/generate";
import { useAuth } from "../auth/AuthProvider";
import { AuditEntryList } from "../audit/AuditEntryList";
import { AuditFilterCard, type AuditExportFormat } from "../audit/AuditFilterCard";
import {
  AUDIT_CSV_FILE_NAME,
  AUDIT_PDF_FILE_NAME,
  AUDIT_XLSX_FILE_NAME,
  auditCsvFile,
  auditPdfFile,
  auditXlsxFile,
  type AuditExportFile,
} from "../audit/auditExports";
import {
  EMPTY_AUDIT_FILTERS,
  auditCounterText,
  auditExportRow,
  auditPeople,
  filterAuditEntries,
  hasActiveFilter,
  scopeAuditEntries,
  type AuditExportRow,
  type AuditFilters,
} from "../audit/auditRules";
import { DownloadOutcomeLine } from "../shared/DownloadOutcomeLine";
import { EngravedText } from "../shared/EngravedText";
import { queueTelemetryEvent, recordAction, recordTiming } from "../shared/telemetryHelpers";
import { useDownloadOutcome } from "../shared/useDownloadOutcome";
import { ScreenTopBar } from "../shell/ScreenTopBar";
import "../audit/audit.css";

/** The newest entries the screen loads, shows and exports. */
export const AUDIT_SCREEN_LIMIT = 2000;

const EXPORTS: Record<
  AuditExportFormat,
  {
    telemetry: string;
    fileName: string;
    make: (rows: readonly AuditExportRow[]) => AuditExportFile | Promise<AuditExportFile>;
  }
> = {
  csv: { telemetry: "audit_export_csv", fileName: AUDIT_CSV_FILE_NAME, make: auditCsvFile },
  excel: { telemetry: "audit_export_excel", fileName: AUDIT_XLSX_FILE_NAME, make: auditXlsxFile },
  pdf: { telemetry: "audit_export_pdf", fileName: AUDIT_PDF_FILE_NAME, make: auditPdfFile },
};

type LoadState = "loading" | "ready" | "failed";

export function AuditScreen() {
  const { user, isGuest } = useAuth();
  const scope = auditScope(user, isGuest);
  const userName = user?.name ?? null;

  const [entries, setEntries] = useState<AuditRecord[]>([]);
  const [loadState, setLoadState] = useState<LoadState>("loading");
  const [filters, setFilters] = useState<AuditFilters>(EMPTY_AUDIT_FILTERS);
  const downloads = useDownloadOutcome();

  const shown = useRef(true);
  useEffect(() => {
    shown.current = true;
    queueTelemetryEvent({ kind: "admin_page_opened", page: "audit-log" });
    queueTelemetryEvent({ kind: "audit_log_opened" });
    void DataStore.listAuditLog({ limit: AUDIT_SCREEN_LIMIT }).then(
      (loaded) => {
        if (!shown.current) return;
        setEntries(loaded);
        setLoadState("ready");
      },
      () => {
        if (!shown.current) return;
        setLoadState("failed");
      },
    );
    return () => {
      shown.current = false;
    };
  }, []);

  const scoped = useMemo(() => scopeAuditEntries(entries, scope, userName), [entries, scope, userName]);
  const people = useMemo(() => auditPeople(scoped), [scoped]);
  const filtered = useMemo(() => filterAuditEntries(scoped, filters), [scoped, filters]);
  const own = scope === "own";

  const runExport = async (format: AuditExportFormat): Promise<void> => {
    const { telemetry, fileName, make } = EXPORTS[format];
    // The entries as filtered at the moment of the click, whatever changes while the file is made.
    const rows = filtered.map(auditExportRow);
    recordAction(telemetry);
    const startedAt = performance.now();
    try {
      const file = await make(rows);
      downloads.expect(file.fileName);
      downloadFile(file.bytes, file.fileName, file.mimeType);
    } catch (error) {
      // No error category names a failed export; the screen says what failed.
      downloads.fail(fileName, error);
      return;
    }
    recordTiming(telemetry, startedAt);
  };

  let body;
  if (loadState === "loading") {
    body = <p className="sv-audit-message">Loading audit log…</p>;
  } else if (loadState === "failed") {
    body = (
      <p className="sv-audit-message status-banner status-error" role="alert">
        Could not load audit log.
      </p>
    );
  } else if (scoped.length === 0) {
    body = (
      <p className="sv-audit-message">
        {own ? "No audit entries attributed to your profile yet." : "No audit entries yet."}
      </p>
    );
  } else if (filtered.length === 0) {
    body = <p className="sv-audit-message">No entries match the current filters.</p>;
  } else {
    body = <AuditEntryList entries={filtered} />;
  }

  return (
    <>
      <a className="skip-link" href="#main-content">
        Skip to main content
      </a>
      <ScreenTopBar backTo="/" breadcrumbs={[{ label: "Home", to: "/" }, { label: "Audit Log" }]} />
      <main
        className="screen sv-audit-screen"
        id="main-content"
        data-screen="audit"
        data-entries={loadState}
        tabIndex={-1}
      >
        <section className="sv-audit-header" aria-label="Audit log header">
          <EngravedText as="h1" className="sv-audit-title">
            Audit Log
          </EngravedText>
          <p className="sv-audit-subtitle">
            {own
              ? "Showing entries where you are listed as the actor (paralegal / staff view per firm policy)."
              : "Tracked actions across cases, drafts, and document generation."}
          </p>
        </section>
        {own ? (
          <p className="sv-audit-banner status-banner status-warn" role="status">
            Your role can view only audit events attributed to your profile. Administrators and attorneys can
            see the full firm log.
          </p>
        ) : null}
        <AuditFilterCard
          filters={filters}
          people={people}
          canClear={hasActiveFilter(filters)}
          counter={auditCounterText(filtered.length, scoped.length, entries.length, scope)}
          onChange={setFilters}
          onClear={() => setFilters(EMPTY_AUDIT_FILTERS)}
          onExport={(format) => void runExport(format)}
        />
        <DownloadOutcomeLine line={downloads.line} />
        {body}
      </main>
    </>
  );
}
