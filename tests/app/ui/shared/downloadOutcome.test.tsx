// @vitest-environment jsdom
// The page's side of pushed events, through the very bridge script the window
// injects. Its native end (WebKit's message channel) cannot run here, so a
// stand-in channel is given to the script; events are pushed the way the core
// pushes them, by calling the script's emit().
import { readFileSync } from "node:fs";
import path from "node:path";
import { StrictMode } from "react";
import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, describe, expect, it } from "vitest";
import { REPO_ROOT } from "../../../support/ipcClient";
import { DownloadOutcomeLine } from "../../../../app/ui/shared/DownloadOutcomeLine";
import { PageReloadedNotice } from "../../../../app/ui/shared/PageReloadedNotice";
import { useDownloadOutcome, type DownloadOutcomeState } from "../../../../app/ui/shared/useDownloadOutcome";

type Emit = (channel: string, payload: unknown, keepUntilHeard?: boolean) => void;

let emit: Emit;

beforeAll(() => {
  const source = readFileSync(path.join(REPO_ROOT, "src/shell/bridge.js"), "utf8");
  Object.assign(window, {
    webkit: {
      messageHandlers: { scrivane: { postMessage: () => Promise.resolve('{"ok":true,"value":null}') } },
    },
  });
  window.eval(source);
  emit = (window.__SCRIVANE__ as unknown as { emit: Emit }).emit;
});

afterEach(() => {
  cleanup();
});

function pushed(channel: string, payload: unknown, keepUntilHeard = false): void {
  act(() => emit(channel, payload, keepUntilHeard));
}

let downloads: DownloadOutcomeState;

function ExportHarness() {
  downloads = useDownloadOutcome();
  return <DownloadOutcomeLine line={downloads.line} />;
}

function shownLine(): { role: string | null; text: string | null } | null {
  const line = document.querySelector("[data-download-outcome]");
  return line ? { role: line.getAttribute("role"), text: line.textContent } : null;
}

describe("the download line", () => {
  it("shows where an awaited file was saved, or why not, and ignores downloads it did not hand over", () => {
    render(
      <StrictMode>
        <ExportHarness />
      </StrictMode>,
    );
    pushed("download:outcome", {
      requestedName: "audit-log.csv",
      saved: true,
      fileName: "x.csv",
      folder: "/d",
    });
    expect(shownLine()).toBeNull();

    act(() => downloads.expect("audit-log.csv"));
    pushed("download:outcome", {
      requestedName: "audit-log.csv",
      saved: true,
      fileName: "audit-log (1).csv",
      folder: "/home/paralegal/Downloads",
    });
    expect(shownLine()).toEqual({
      role: "status",
      text: "Saved audit-log (1).csv to /home/paralegal/Downloads.",
    });

    act(() => downloads.expect("NOA_Delgado_Delgado.docx"));
    pushed("download:outcome", {
      requestedName: "NOA_Delgado_Delgado.docx",
      saved: false,
      reason: "The download folder /srv/out could not be created: Permission denied.",
    });
    expect(shownLine()).toEqual({
      role: "alert",
      text: "NOA_Delgado_Delgado.docx was not saved. The download folder /srv/out could not be created: Permission denied.",
    });

    // Each awaited name is reported once: a second outcome for it is somebody else's.
    pushed("download:outcome", {
      requestedName: "NOA_Delgado_Delgado.docx",
      saved: true,
      fileName: "n",
      folder: "/",
    });
    expect(shownLine()?.role).toBe("alert");
  });

  it.each([
    [
      new Error("The PDF writer could not be loaded."),
      "Could not create audit-log.pdf: The PDF writer could not be loaded.",
    ],
    ["out of memory", "Could not create audit-log.pdf: out of memory"],
    [undefined, "Could not create audit-log.pdf: An unexpected error occurred."],
  ])("says why a file could not be made (%s)", (error, text) => {
    render(<ExportHarness />);
    act(() => downloads.fail("audit-log.pdf", error));
    expect(shownLine()).toEqual({ role: "alert", text });
  });

  it("shows on the next screen a file the screen before handed over as it left, came its outcome before or after", () => {
    // The new case's screen hands the document over and leaves: nothing awaits the outcome.
    pushed("download:outcome", {
      requestedName: "NOA_Ruiz_Ruiz.docx",
      saved: true,
      fileName: "NOA_Ruiz_Ruiz.docx",
      folder: "/home/paralegal/Downloads",
    });
    render(<ExportHarness />);
    act(() => downloads.adopt("NOA_Ruiz_Ruiz.docx"));
    expect(shownLine()?.text).toBe("Saved NOA_Ruiz_Ruiz.docx to /home/paralegal/Downloads.");
    cleanup();

    render(<ExportHarness />);
    act(() => downloads.adopt("PET_DISS_Ruiz_Ruiz.docx"));
    expect(shownLine()).toBeNull();
    pushed("download:outcome", {
      requestedName: "PET_DISS_Ruiz_Ruiz.docx",
      saved: false,
      reason: "There is no download folder.",
    });
    expect(shownLine()?.text).toBe("PET_DISS_Ruiz_Ruiz.docx was not saved. There is no download folder.");
    cleanup();

    // Each outcome is shown once: adopting the same name again finds nothing left.
    render(<ExportHarness />);
    act(() => downloads.adopt("NOA_Ruiz_Ruiz.docx"));
    expect(shownLine()).toBeNull();
  });

  it("skips payloads that are not outcomes", () => {
    render(<ExportHarness />);
    act(() => downloads.expect("audit-log.csv"));
    for (const payload of [null, "saved", { saved: true }, { requestedName: "audit-log.csv", saved: "yes" }])
      pushed("download:outcome", payload);
    expect(shownLine()).toBeNull();
  });
});

describe("the page-reloaded notice", () => {
  it("reaches a page that subscribes only after the window sent it, once", async () => {
    pushed("window:page-reloaded", { reason: "out-of-memory" }, true);
    // An event not kept is lost when nobody listens.
    pushed("window:page-reloaded", { reason: "crashed" });
    const first = render(
      <StrictMode>
        <PageReloadedNotice />
      </StrictMode>,
    );
    expect(await screen.findByRole("alert")).toHaveProperty(
      "textContent",
      "Scrivane's page ran out of memory and was reloaded. Changes not yet saved on the last screen may be lost. " +
        "A crash report was saved for Diagnostics.Dismiss",
    );
    first.unmount();
    render(<PageReloadedNotice />);
    await act(async () => {
      await Promise.resolve();
    });
    expect(screen.queryByRole("alert")).toBeNull();
  });
});
