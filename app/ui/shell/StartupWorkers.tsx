// Background work that starts with the interface and draws nothing.
import { useEffect } from "react";
import { runTelemetryLaunchStep } from "../../reliability/telemetryFlush";

/**
 * Where the window's error and unhandled-rejection listeners are installed.
 * Mounted from the start so the capture, once it exists, sees every failure
 * after the first frame; until then it listens to nothing.
 */
export function GlobalErrorCapture() {
  return null;
}

/**
 * Where crash files left behind by the native core are taken in, once per
 * start. Mounted now so the start-up order is fixed; it has nothing to drain
 * until the native capture writes files.
 */
export function NativeCrashDrain() {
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
