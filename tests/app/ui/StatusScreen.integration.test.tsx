// @vitest-environment jsdom
// The first screen against the real native core (scrivane-ipc and SQLite).
import { cleanup, render, screen, waitFor } from "@testing-library/react";
import { writeFile } from "node:fs/promises";
import path from "node:path";
import { afterEach, describe, expect, it, vi } from "vitest";
import { installNativeBridge, type NativeBridgeSession } from "../support/nativeBridge";

async function renderFreshStatusScreen() {
  vi.resetModules();
  const { StatusScreen } = await import("../../../app/ui/StatusScreen");
  render(<StatusScreen />);
  return screen.getByTestId("db-status");
}

describe("StatusScreen in the desktop app", () => {
  let session: NativeBridgeSession | undefined;
  afterEach(async () => {
    cleanup();
    expect(await session?.dispose()).toBe(0);
    session = undefined;
  });

  it("names the database file once the core answers", async () => {
    session = await installNativeBridge();
    const status = await renderFreshStatusScreen();
    await waitFor(() => expect(status.dataset["state"]).toBe("ready"), { timeout: 10_000 });
    expect(status.textContent).toBe(`Database ready: ${path.join(session.configDir, "scrivane.db")}`);
  });

  it("says the database is unavailable when it cannot be loaded", async () => {
    session = await installNativeBridge({
      args: ["--no-preload"],
      beforeStart: (tempDir) => writeFile(path.join(tempDir, "not-a-folder"), "a file, not a folder"),
      configDir: (tempDir) => path.join(tempDir, "not-a-folder", "config"),
    });
    const status = await renderFreshStatusScreen();
    await waitFor(() => expect(status.dataset["state"]).toBe("unavailable"), { timeout: 10_000 });
    expect(status.textContent).toBe("Database unavailable.");
  });
});
