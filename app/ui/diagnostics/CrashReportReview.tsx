// The firm's review of locally recorded crash reports: a 30-day summary, the
// status and date filters, and one card per report with its review actions.
// After every change the list is read again, so it always shows the store.
import { useEffect, useId, useRef, useState } from "react";
import type { CrashReport } from "../../data/crashReports";
import { formatDisplayDateTime } from "../../data/time";
import { Badge } from "../shared/Badge";
import { Button } from "../shared/Button";
import { Card } from "../shared/Card";
import { ConfirmDialog } from "../shared/ConfirmDialog";
import { SelectField } from "../shared/fields";
import { useTimedMessage } from "../shared/useTimedMessage";
import { failureMessage } from "./diagnosticChecks";
import {
  CRASH_DATE_FILTERS,
  CRASH_STATUS_FILTERS,
  INITIAL_CRASH_FILTERS,
  crashSummaryText,
  filterCrashReports,
  isCrashDateFilter,
  isCrashStatusFilter,
  summarizeRecentCrashes,
  type CrashReviewFilters,
} from "./crashReviewFilters";

/** The newest reports the review list reads. */
export const CRASH_REVIEW_LIMIT = 50;
export const SEND_STATUS_MS = 8000;

export const CRASH_REVIEW_TEXTS = {
  empty: "No local crash reports recorded.",
  sent: "Report sent successfully.",
  sendFailed: "Send failed.",
} as const;

/** The crash-report operations the review needs. */
export interface CrashReviewStore {
  listCrashReports(options: { limit: number }): Promise<CrashReport[]>;
  markCrashReportReviewed(id: string): Promise<void>;
  markCrashReportResolved(id: string): Promise<void>;
  deleteCrashReport(id: string): Promise<void>;
  submitCrashReportToOstrelle(id: string): Promise<{ ok: boolean; error?: string }>;
}

interface LoadedReports {
  reports: CrashReport[];
  /** When the list was read; the filters and the summary measure ages from here. */
  loadedAtMs: number;
}

export interface CrashReportReviewProps {
  store: CrashReviewStore;
  /** Whether this build has somewhere to send reports to. */
  uploadConfigured: boolean;
  /** The name of the build setting that holds the upload endpoint. */
  uploadSettingName: string;
}

export function sendConfirmationMessage(report: Pick<CrashReport, "errorType" | "occurredAt">): string {
  return `This will transmit a scrubbed payload (installation ID only, no firm identity) for ${report.errorType} (${formatDisplayDateTime(report.occurredAt)}). You can cancel if you prefer to keep this report local.`;
}

export function CrashReportReview({ store, uploadConfigured, uploadSettingName }: CrashReportReviewProps) {
  const [loaded, setLoaded] = useState<LoadedReports | null>(null);
  const [listVersion, setListVersion] = useState(0);
  const [filters, setFilters] = useState<CrashReviewFilters>(INITIAL_CRASH_FILTERS);
  const [expandedId, setExpandedId] = useState<string | null>(null);
  // The report stays while the dialog plays its closing animation.
  const [sendTarget, setSendTarget] = useState<CrashReport | null>(null);
  const [sendOpen, setSendOpen] = useState(false);
  const [sending, setSending] = useState(false);
  const sendRunning = useRef(false);
  const [sendStatus, showSendStatus] = useTimedMessage("");
  const shown = useRef(true);
  const filterId = useId().replace(/:/g, "");

  useEffect(() => {
    shown.current = true;
    return () => {
      shown.current = false;
    };
  }, []);

  useEffect(() => {
    let live = true;
    store.listCrashReports({ limit: CRASH_REVIEW_LIMIT }).then(
      (reports) => {
        if (live) setLoaded({ reports, loadedAtMs: Date.now() });
      },
      // An unreadable log reads as an empty one; the checks above say why.
      () => {
        if (live) setLoaded({ reports: [], loadedAtMs: Date.now() });
      },
    );
    return () => {
      live = false;
    };
  }, [store, listVersion]);

  const reload = (): void => setListVersion((version) => version + 1);

  /** A failing change still reloads, so the list never claims what the store did not do. */
  const change = async (operation: (id: string) => Promise<void>, id: string): Promise<void> => {
    try {
      await operation(id);
    } finally {
      if (shown.current) reload();
    }
  };

  const confirmSend = async (): Promise<void> => {
    if (sendRunning.current || sendTarget === null) return;
    sendRunning.current = true;
    setSending(true);
    let status: string;
    try {
      const result = await store.submitCrashReportToOstrelle(sendTarget.id);
      status = result.ok
        ? CRASH_REVIEW_TEXTS.sent
        : (result.error ?? "").trim() || CRASH_REVIEW_TEXTS.sendFailed;
    } catch (failure) {
      status = failureMessage(failure, CRASH_REVIEW_TEXTS.sendFailed);
    }
    sendRunning.current = false;
    if (!shown.current) return;
    showSendStatus(status, SEND_STATUS_MS);
    setSendOpen(false);
    reload();
    setSending(false);
  };

  const reports = loaded?.reports ?? [];
  const nowMs = loaded?.loadedAtMs ?? 0;
  const summary = summarizeRecentCrashes(reports, nowMs);
  const shownReports = filterCrashReports(reports, filters, nowMs);

  return (
    <section
      className="sv-crash-review"
      aria-labelledby={`${filterId}-heading`}
      data-crash-reports={loaded === null ? "loading" : "ready"}
    >
      <h2 className="sv-diagnostics-section-title" id={`${filterId}-heading`}>
        Crash Reports
      </h2>
      <p className="sv-crash-summary">
        {crashSummaryText(summary)}
        {uploadConfigured ? null : (
          <>
            {" "}
            Remote ingest is off until <code className="sv-code">{uploadSettingName}</code> is set at build
            time.
          </>
        )}
      </p>
      {sendStatus === "" ? null : (
        <p className="sv-crash-send-status status-line status-warn" role="status">
          {sendStatus}
        </p>
      )}
      <div className="sv-crash-filters">
        <SelectField
          id={`${filterId}-status`}
          label="Status"
          options={CRASH_STATUS_FILTERS}
          value={filters.status}
          onChange={(event) => {
            const value = event.target.value;
            if (isCrashStatusFilter(value)) setFilters((current) => ({ ...current, status: value }));
          }}
        />
        <SelectField
          id={`${filterId}-date`}
          label="Date range"
          options={CRASH_DATE_FILTERS}
          value={filters.dateRange}
          onChange={(event) => {
            const value = event.target.value;
            if (isCrashDateFilter(value)) setFilters((current) => ({ ...current, dateRange: value }));
          }}
        />
      </div>
      {loaded === null ? null : shownReports.length === 0 ? (
        <p className="sv-crash-empty">{CRASH_REVIEW_TEXTS.empty}</p>
      ) : (
        <ul className="sv-crash-list" aria-label="Crash reports">
          {shownReports.map((report) => (
            <li key={report.id}>
              <CrashReportCard
                report={report}
                expanded={expandedId === report.id}
                sendDisabled={!uploadConfigured || sending}
                onToggle={() => setExpandedId((current) => (current === report.id ? null : report.id))}
                onReview={() => void change((id) => store.markCrashReportReviewed(id), report.id)}
                onSend={() => {
                  setSendTarget(report);
                  setSendOpen(true);
                }}
                onResolve={() => void change((id) => store.markCrashReportResolved(id), report.id)}
                onDelete={() => void change((id) => store.deleteCrashReport(id), report.id)}
              />
            </li>
          ))}
        </ul>
      )}
      <ConfirmDialog
        open={sendOpen}
        title="Send crash report?"
        message={sendTarget === null ? "" : sendConfirmationMessage(sendTarget)}
        confirmLabel={sending ? "Sending…" : "Send"}
        cancelLabel="Cancel"
        onConfirm={() => void confirmSend()}
        onCancel={() => {
          if (!sendRunning.current) setSendOpen(false);
        }}
      />
    </section>
  );
}

interface CrashReportCardProps {
  report: CrashReport;
  expanded: boolean;
  sendDisabled: boolean;
  onToggle(): void;
  onReview(): void;
  onSend(): void;
  onResolve(): void;
  onDelete(): void;
}

function CrashReportCard({
  report,
  expanded,
  sendDisabled,
  onToggle,
  onReview,
  onSend,
  onResolve,
  onDelete,
}: CrashReportCardProps) {
  const detailsId = `crash-details-${report.id}`;
  return (
    <Card className="sv-crash-card" noHoverLift>
      <p className="sv-crash-type">{report.errorType}</p>
      <p className="sv-crash-time">{formatDisplayDateTime(report.occurredAt)}</p>
      <p className="sv-crash-message">{report.scrubbedMessage}</p>
      {report.resolvedByFirm ? (
        <p className="sv-crash-resolved">
          Resolved{report.resolvedAt === null ? "" : ` on ${formatDisplayDateTime(report.resolvedAt)}`}
        </p>
      ) : null}
      {expanded ? (
        <dl className="sv-crash-details" id={detailsId}>
          <dt>Fingerprint:</dt>
          <dd>
            <code className="sv-code">{report.fingerprint}</code>
          </dd>
          <dt>Code path:</dt>
          <dd>
            <code className="sv-code">{report.codePath}</code>
          </dd>
          <dt>Stack trace:</dt>
          <dd>
            <pre className="sv-crash-stack">{report.scrubbedStackTrace}</pre>
          </dd>
        </dl>
      ) : null}
      <div className="sv-crash-actions">
        <Button
          size="small"
          aria-expanded={expanded}
          aria-controls={expanded ? detailsId : undefined}
          onClick={onToggle}
        >
          {expanded ? "Hide Details" : "View Details"}
        </Button>
        {report.reviewedByFirm ? null : (
          <Button size="small" onClick={onReview}>
            Mark Reviewed
          </Button>
        )}
        {report.sentToOstrelle ? (
          <Badge variant="active">Sent</Badge>
        ) : (
          <Button size="small" disabled={sendDisabled} onClick={onSend}>
            Send to Ostrelle
          </Button>
        )}
        {report.resolvedByFirm ? null : (
          <Button size="small" onClick={onResolve}>
            Mark Resolved
          </Button>
        )}
        <Button size="small" danger onClick={onDelete}>
          Delete
        </Button>
      </div>
    </Card>
  );
}
