// Crash capture in the release build's real window: a crash record the core
// left behind is taken into the database at start and its file removed, and
// an error thrown in the page and a rejection nobody handled become scrubbed
// rows that are still there after the next start.
import { existsSync } from "node:fs";
import { mkdir, writeFile } from "node:fs/promises";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { shownScreen } from "./support/desktopScreens";
import { RealWindow, expectStyled } from "./support/realWindow";

let desktop: RealWindow;

const PENDING_NAME = "cr-rust-1765800000000-4242_4242.json";
const pendingRecord = {
  id: "cr-rust-1765800000000-4242",
  occurredAt: "2025-12-15T12:00:00.000Z",
  appVersion: "1.0.3",
  osInfo: "linux x86_64",
  errorType: "rust_panic",
  scrubbedMessage: "fatal signal SIGSEGV",
  scrubbedStackTrace:
    "fatal signal SIGSEGV | panic at /src/sql/bridge.cpp:<redacted-number>:<redacted-number>",
  codePath: "scrivane::sql::Bridge::Impl::run_worker(...)",
  userActionAtCrash: null,
  fingerprint: "fp-123",
};

interface CrashRow {
  id: string;
  error_type: string;
  scrubbed_message: string;
  scrubbed_stack_trace: string;
  os_info: string;
  reviewed_by_firm: number;
}

function crashRows(): CrashRow[] {
  return desktop.readDatabase<CrashRow>(
    "SELECT id, error_type, scrubbed_message, scrubbed_stack_trace, os_info, reviewed_by_firm FROM crash_reports ORDER BY error_type",
  );
}

function pendingFile(): string {
  return path.join(desktop.home, ".scrivane", "rust_panic_pending", PENDING_NAME);
}

async function rowsOnceThere(count: number): Promise<CrashRow[]> {
  return desktop.session.waitFor(`${count} crash rows`, async () => {
    const rows = crashRows();
    return rows.length >= count ? rows : undefined;
  });
}

beforeAll(async () => {
  desktop = await RealWindow.start("crash-capture", {
    async beforeStart({ home }) {
      const pending = path.join(home, ".scrivane", "rust_panic_pending");
      await mkdir(pending, { recursive: true });
      await writeFile(path.join(pending, PENDING_NAME), JSON.stringify(pendingRecord));
    },
  });
  await desktop.signInAsSampleAttorney();
});

afterAll(async () => {
  await desktop?.end();
});

describe("crash capture in the real window", () => {
  it("takes the native crash record in at start and removes its file", async () => {
    const [row] = await rowsOnceThere(1);
    expect(row).toMatchObject({
      id: pendingRecord.id,
      error_type: "rust_panic",
      scrubbed_message: "fatal signal SIGSEGV",
      reviewed_by_firm: 0,
    });
    await desktop.session.waitFor("the pending file to go", async () =>
      existsSync(pendingFile()) ? undefined : true,
    );
  });

  it("keeps a page error and an unhandled rejection, scrubbed, across the next start", async () => {
    await desktop.session.execute(
      `setTimeout(() => { throw new Error('Lost {caseId} for jane.doe@example.com near "Smith"'); }, 0);
       Promise.reject(new Error("Save failed at /home/alice/cases for 602-555-1234"));`,
    );
    await rowsOnceThere(3);
    await desktop.restart();
    // The session is remembered across starts.
    await shownScreen(desktop.session, "home");
    expectStyled(await desktop.settledStyles());
    await desktop.screenshot("home-after-restart");

    const rows = crashRows();
    expect(rows.map((row) => row.error_type)).toEqual([
      "js_unhandled_error",
      "js_unhandled_rejection",
      "rust_panic",
    ]);
    const [pageError, rejection] = rows;
    // WebKit prefixes the event's message with the error's kind.
    expect(pageError?.scrubbed_message).toMatch(/Lost <redacted> for <redacted-email> near "<redacted>"$/);
    expect(rejection?.scrubbed_message).toBe("Save failed at /home/<redacted>/cases for <redacted-phone>");
    for (const row of rows.slice(0, 2)) {
      expect(row.os_info).toContain(" | ");
      expect(row.scrubbed_stack_trace).not.toContain("jane.doe");
      expect(row.scrubbed_stack_trace).not.toContain("alice");
    }
    expect(existsSync(pendingFile())).toBe(false);
  });
});
