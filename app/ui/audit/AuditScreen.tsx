// The audit log: the entries a person may review, narrowed by five filters
// over the whole log, and the same filtered entries exported as CSV, XLSX or
// PDF. The rules live in audit/auditRules, the reading in audit/useAuditLog
// and the file formats in audit/auditExports.
import { useEffect, useState } from "react";
import type { AuditMatches } from "../../data/auditSearch";
import { auditScope } from "../../data/permissions";
import { downloadBlob } from "../../docgen/generate";
import { useAuth } from "../auth/AuthProvider";
import { DownloadOutcomeLine } from "../shared/DownloadOutcomeLine";
import { EngravedText } from "../shared/EngravedText";
import { queueTelemetryEvent, recordAction, recordTiming } from "../shared/telemetryHelpers";
import { useDownloadOutcome } from "../shared/useDownloadOutcome";
import { ScreenTopBar } from "../shell/ScreenTopBar";
import { AuditEntryList } from "./AuditEntryList";
import { AuditFilterCard, type AuditExportFormat } from "./AuditFilterCard";
import {
  AUDIT_CSV_FILE_NAME,
  AUDIT_PDF_FILE_NAME,
  AUDIT_XLSX_FILE_NAME,
  auditCsvFile,
  auditPdfFile,
  auditXlsxFile,
  type AuditExportFile,
  type AuditExportRows,
} from "./auditExports";
import {
  EMPTY_AUDIT_FILTERS,
  auditCounterText,
  auditExportRow,
  hasActiveFilter,
  type AuditFilters,
} from "./auditRules";
import { useAuditLog } from "./useAuditLog";
import "./audit.css";

const EXPORTS: Record<
  AuditExportFormat,
  { telemetry: string; fileName: string; make: (rows: AuditExportRows) => Promise<AuditExportFile> }
> = {
  csv: { telemetry: "audit_export_csv", fileName: AUDIT_CSV_FILE_NAME, make: auditCsvFile },
  excel: { telemetry: "audit_export_excel", fileName: AUDIT_XLSX_FILE_NAME, make: auditXlsxFile },
  pdf: { telemetry: "audit_export_pdf", fileName: AUDIT_PDF_FILE_NAME, make: auditPdfFile },
};

async function* exportRows(
  found: Promise<AuditMatches | null>,
): AsyncGenerator<ReturnType<typeof auditExportRow>[]> {
  const matches = await found;
  if (matches === null) return;
  for await (const chunk of matches.chunks()) yield chunk.map(auditExportRow);
}

export function AuditScreen() {
  const { user, isGuest } = useAuth();
  const scope = auditScope(user, isGuest);
  const userName = user?.name ?? null;

  const [filters, setFilters] = useState<AuditFilters>(EMPTY_AUDIT_FILTERS);
  const log = useAuditLog(scope, userName, filters);
  const { loadState, matches } = log;
  const downloads = useDownloadOutcome();

  useEffect(() => {
    queueTelemetryEvent({ kind: "admin_page_opened", page: "audit-log" });
    queueTelemetryEvent({ kind: "audit_log_opened" });
  }, []);

  const own = scope === "own";
  const shownCount = matches?.count ?? 0;

  const runExport = async (format: AuditExportFormat): Promise<void> => {
    const { telemetry, fileName, make } = EXPORTS[format];
    // The entries matching the filters as they stood at the click, whatever changes while the file is made.
    const rows = exportRows(log.currentMatches());
    recordAction(telemetry);
    const startedAt = performance.now();
    try {
      const file = await make(rows);
      downloads.expect(file.fileName);
      downloadBlob(file.blob, file.fileName);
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
  } else if (log.scopedCount === 0) {
    body = (
      <p className="sv-audit-message">
        {own ? "No audit entries attributed to your profile yet." : "No audit entries yet."}
      </p>
    );
  } else if (matches === null || matches.count === 0) {
    body = <p className="sv-audit-message">No entries match the current filters.</p>;
  } else {
    body = <AuditEntryList matches={matches} />;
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
        aria-busy={log.searching || undefined}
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
          people={log.people}
          canClear={hasActiveFilter(filters)}
          counter={auditCounterText(shownCount, log.scopedCount, log.total, scope)}
          onChange={(key, value) => setFilters((current) => ({ ...current, [key]: value }))}
          onClear={() => setFilters(EMPTY_AUDIT_FILTERS)}
          onExport={(format) => void runExport(format)}
        />
        <DownloadOutcomeLine line={downloads.line} />
        {body}
      </main>
    </>
  );
}
