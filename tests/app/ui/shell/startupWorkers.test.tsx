// @vitest-environment jsdom
// The start-up workers that capture failures and take in native crash files.
import { cleanup, render } from "@testing-library/react";
import { StrictMode } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { installScriptedCore } from "../../support/scriptedCore";

afterEach(() => {
  cleanup();
  delete window.__SCRIVANE__;
});

// Fresh modules: the drain's once-per-page guard and the connection live as long as the page.
async function freshWorkers() {
  vi.resetModules();
  const core = installScriptedCore((op) => {
    if (op === "crash_drain_pending_rust_reports") return [];
    return undefined;
  });
  const workers = await import("../../../../app/ui/shell/StartupWorkers");
  return { core, workers, stored: () => core.statementValues("INSERT INTO crash_reports") };
}

describe("start-up workers", () => {
  it("captures window errors while the capture is mounted, and stops when it is removed", async () => {
    const { workers, stored } = await freshWorkers();
    const view = render(<workers.GlobalErrorCapture />);
    window.dispatchEvent(new ErrorEvent("error", { message: "Boom" }));
    await vi.waitFor(() => expect(stored()).toHaveLength(1));
    expect(stored()[0]?.[5]).toBe("Boom");

    view.unmount();
    window.dispatchEvent(new ErrorEvent("error", { message: "After" }));
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(stored()).toHaveLength(1);
  });

  it("drains native crash files once per page, through the double effect and a remount", async () => {
    const { core, workers } = await freshWorkers();
    const drains = () => core.ops().filter((op) => op === "crash_drain_pending_rust_reports");
    render(
      <StrictMode>
        <workers.NativeCrashDrain />
      </StrictMode>,
    );
    await vi.waitFor(() => expect(drains()).toHaveLength(1));
    cleanup();
    render(<workers.NativeCrashDrain />);
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(drains()).toHaveLength(1);
  });
});
