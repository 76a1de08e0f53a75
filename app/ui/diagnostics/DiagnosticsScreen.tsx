// A quick health picture of this installation for the firm's administrator:
// pass/fail checks, the database's size, round-trip times of everyday
// queries, a self-test, a plain-text report for support, and the review of
// locally recorded crash reports. The rules live in ../diagnostics.
import { useEffect, useMemo, useRef, useState } from "react";
import { DataStore } from "../../data/dataStore";
import { CRASH_UPLOAD_URL_SETTING, buildSettings } from "../../platform/buildSettings";
import { usePractice } from "../practice/PracticeProvider";
import { Button } from "../shared/Button";
import { Card } from "../shared/Card";
import { EngravedText } from "../shared/EngravedText";
import {
  queueTelemetryEvent,
  recordAction,
  recordErrorCategory,
  recordTiming,
} from "../shared/telemetryHelpers";
import { useTimedMessage } from "../shared/useTimedMessage";
import { ScreenTopBar } from "../shell/ScreenTopBar";
import { CrashReportReview } from "./CrashReportReview";
import { formatMebibytes, runDiagnosticChecks, runSelfTest, type DiagnosticCheck } from "./diagnosticChecks";
import { installationProbes } from "./diagnosticProbes";
import { diagnosticsReportText } from "./diagnosticReport";
import { measureQueryTimings, type QueryTiming } from "./queryTimings";

export const DIAGNOSTICS_TELEMETRY = {
  copyReport: "diagnostics_copy_report",
  copyFailed: "diagnostics_copy_failed",
  runSelfTest: "diagnostics_run_self_test",
} as const;

export const DIAGNOSTICS_TEXTS = {
  copied: "Report copied.",
  copyFailed: "Could not copy report.",
  runningChecks: "Running checks…",
} as const;

const COPY_MESSAGE_MS = 2500;

/** Whether this build was given somewhere to send crash reports. */
export function crashUploadConfigured(): boolean {
  return buildSettings.crashUploadUrl.trim() !== "";
}

export function DiagnosticsScreen() {
  const { profile: practice } = usePractice();
  const [probes] = useState(installationProbes);
  const [checks, setChecks] = useState<DiagnosticCheck[] | null>(null);
  const [timings, setTimings] = useState<QueryTiming[] | null>(null);
  const [footprintBytes, setFootprintBytes] = useState<number | null>(null);
  const [selfTestOutput, setSelfTestOutput] = useState("");
  const [copyMessage, showCopyMessage] = useTimedMessage("");
  const shown = useRef(true);

  useEffect(() => {
    shown.current = true;
    let live = true;
    queueTelemetryEvent({ kind: "admin_page_opened", page: "diagnostics" });
    probes.databaseFootprintBytes().then(
      (bytes) => {
        if (live) setFootprintBytes(bytes);
      },
      // No size means no size line; the footprint check says why.
      () => undefined,
    );
    measureQueryTimings(probes).then(
      (measured) => {
        if (live) setTimings(measured);
      },
      // A failed query leaves the timings out rather than showing some of them.
      () => undefined,
    );
    void runDiagnosticChecks(probes).then((finished) => {
      if (live) setChecks(finished);
    });
    return () => {
      live = false;
      shown.current = false;
    };
  }, [probes]);

  // Assembled again, with a fresh time, whenever what it reports changes.
  const report = useMemo(
    () =>
      diagnosticsReportText({
        assembledAt: new Date().toISOString(),
        practiceLabel: practice.label,
        checks,
        timings,
      }),
    [practice.label, checks, timings],
  );

  const copyReport = async (): Promise<void> => {
    recordAction(DIAGNOSTICS_TELEMETRY.copyReport);
    const startedAt = performance.now();
    try {
      await navigator.clipboard.writeText(report);
      if (shown.current) showCopyMessage(DIAGNOSTICS_TEXTS.copied, COPY_MESSAGE_MS);
    } catch {
      recordErrorCategory(DIAGNOSTICS_TELEMETRY.copyFailed);
      if (shown.current) showCopyMessage(DIAGNOSTICS_TEXTS.copyFailed, COPY_MESSAGE_MS);
    }
    recordTiming(DIAGNOSTICS_TELEMETRY.copyReport, startedAt);
  };

  const selfTest = async (): Promise<void> => {
    recordAction(DIAGNOSTICS_TELEMETRY.runSelfTest);
    const startedAt = performance.now();
    setSelfTestOutput("");
    let output: string;
    try {
      output = await runSelfTest(probes);
    } catch {
      return;
    }
    if (shown.current) setSelfTestOutput(output);
    recordTiming(DIAGNOSTICS_TELEMETRY.runSelfTest, startedAt);
  };

  const checksDone = checks !== null;

  return (
    <>
      <a className="skip-link" href="#main-content">
        Skip to main content
      </a>
      <ScreenTopBar backTo="/" breadcrumbs={[{ label: "Home", to: "/" }, { label: "Diagnostics" }]} />
      <main
        className="screen sv-admin-screen sv-diagnostics-screen"
        id="main-content"
        data-screen="diagnostics"
        data-checks={checksDone ? "done" : "running"}
        tabIndex={-1}
      >
        <section className="sv-admin-header" aria-label="Diagnostics header">
          <EngravedText as="h1" className="sv-admin-title">
            Diagnostics
          </EngravedText>
          <p className="sv-admin-lead">Quick health checks for database, templates, and local runtime.</p>
        </section>

        <div className="sv-admin-actions">
          <Button variant="primary" onClick={() => void copyReport()}>
            Copy Diagnostic Report
          </Button>
          <span className="sv-diagnostics-copy-message" role="status">
            {copyMessage}
          </span>
        </div>

        {checksDone && footprintBytes !== null ? (
          <p className="sv-diagnostics-size">
            Local database (approx.): {formatMebibytes(footprintBytes)} MiB
          </p>
        ) : null}

        {timings !== null && timings.length > 0 ? (
          <section className="sv-diagnostics-timings" aria-label="Query timings">
            <h2 className="sv-diagnostics-section-title">SQLite query timings</h2>
            <p className="sv-admin-lead">
              Round-trip times from this screen through the desktop shell&apos;s SQL bridge to SQLite and
              back; bridge overhead is included.
            </p>
            <ul className="sv-diagnostics-grid">
              {timings.map((timing) => (
                <li key={timing.name}>
                  <Card className="sv-diagnostics-timing" noHoverLift>
                    <p className="sv-diagnostics-card-title">
                      <code className="sv-code">{timing.name}</code>
                    </p>
                    <p className="sv-diagnostics-card-detail">{timing.ms} ms</p>
                  </Card>
                </li>
              ))}
            </ul>
          </section>
        ) : null}

        {checksDone ? (
          <div className="sv-diagnostics-self-test">
            <Button onClick={() => void selfTest()}>Run self-test</Button>
            {selfTestOutput === "" ? null : (
              <pre className="sv-diagnostics-self-test-output" aria-label="Self-test result">
                {selfTestOutput}
              </pre>
            )}
          </div>
        ) : null}

        {checks === null ? (
          <p className="sv-admin-lead" role="status">
            {DIAGNOSTICS_TEXTS.runningChecks}
          </p>
        ) : (
          <ul className="sv-diagnostics-grid sv-diagnostics-checks" aria-label="Checks">
            {checks.map((check) => (
              <li key={check.key} data-check={check.key} data-status={check.status}>
                <Card className={`sv-diagnostics-check sv-diagnostics-check--${check.status}`} noHoverLift>
                  <p className="sv-diagnostics-card-title">
                    {check.label}{" "}
                    <span className="sv-diagnostics-mark">{check.status === "pass" ? "✓" : "✕"}</span>
                  </p>
                  <p className="sv-diagnostics-card-detail">{check.detail}</p>
                </Card>
              </li>
            ))}
          </ul>
        )}

        <CrashReportReview
          store={DataStore}
          uploadConfigured={crashUploadConfigured()}
          uploadSettingName={CRASH_UPLOAD_URL_SETTING}
        />
      </main>
    </>
  );
}
