// Background work that starts with the interface and draws nothing.
import { useEffect } from "react";
import { drainNativeCrashReports, installGlobalErrorCapture } from "../../reliability/crashCapture";
import { runTelemetryLaunchStep } from "../../reliability/telemetryFlush";

/** Records the window's uncaught errors and rejections as crash reports while mounted. */
export function GlobalErrorCapture() {
  useEffect(() => installGlobalErrorCapture(window), []);
  return null;
}

// Once per page, not per mount: a remount (or the development double effect)
// must not take in the same native files twice.
let nativeCrashDrainStarted = false;

/** Takes in crash files left behind by the native core, once per start. */
export function NativeCrashDrain() {
  useEffect(() => {
    if (nativeCrashDrainStarted) return;
    nativeCrashDrainStarted = true;
    void drainNativeCrashReports();
  }, []);
  return null;
}

/** Records the launch and, at most once a day, tries to hand the queue on. */
export function TelemetryLaunch() {
  useEffect(() => {
    let active = true;
    // Usage events are never worth a visible failure.
    runTelemetryLaunchStep({ isActive: () => active }).catch(() => undefined);
    return () => {
      active = false;
    };
  }, []);
  return null;
}

export function StartupWorkers() {
  return (
    <>
      <GlobalErrorCapture />
      <NativeCrashDrain />
      <TelemetryLaunch />
    </>
  );
}
