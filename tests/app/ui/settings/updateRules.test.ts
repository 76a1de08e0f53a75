// The update panel's rules: what the confirmation of an offered update says,
// the progress line, and the usage events of each outcome.
import { describe, expect, it } from "vitest";
import type { UpdateProgress } from "../../../../app/platform/updater";
import {
  checkAvailableEvent,
  checkErrorEvent,
  confirmationMessage,
  confirmationTitle,
  deferredEvent,
  installFailed,
  pendingUpdateFrom,
  progressLine,
  updateCheckFailed,
} from "../../../../app/ui/settings/updateRules";

const RESTART = "The app will restart after installation.";

describe("the confirmation of an offered update", () => {
  it.each([
    { case: "600 characters of notes, shown whole", body: "n".repeat(600), notes: "n".repeat(600) },
    { case: "601 characters, cut to 600 and marked", body: "n".repeat(601), notes: `${"n".repeat(600)}…` },
    {
      case: "notes measured after trimming",
      body: `  \n${"n".repeat(600)}\n\n `,
      notes: "n".repeat(600),
    },
    {
      case: "characters outside the basic plane, never cut in half",
      body: "🎉".repeat(601),
      notes: `${"🎉".repeat(600)}…`,
    },
    {
      case: "line breaks of the notes kept",
      body: "Fixes:\n- caption spacing\n- PDF export",
      notes: "Fixes:\n- caption spacing\n- PDF export",
    },
  ])("$case", ({ body, notes }) => {
    expect(confirmationMessage(pendingUpdateFrom({ version: "1.1.0", body }))).toBe(`${notes}\n\n${RESTART}`);
  });

  it.each([{ body: "" }, { body: " \n\t " }])(
    "without notes ($body) says only that the app restarts",
    ({ body }) => {
      expect(confirmationMessage(pendingUpdateFrom({ version: "1.1.0", body }))).toBe(RESTART);
    },
  );

  it.each([
    { version: "1.1.0", title: "Install version 1.1.0?" },
    { version: " 2.0.0-rc.1 ", title: "Install version 2.0.0-rc.1?" },
    { version: "", title: "Update available" },
    { version: "   ", title: "Update available" },
  ])("is titled “$title” for version “$version”", ({ version, title }) => {
    expect(confirmationTitle(pendingUpdateFrom({ version, body: "" }))).toBe(title);
  });
});

describe("the progress line", () => {
  it.each<{ progress: UpdateProgress; line: string }>([
    { progress: { event: "Started", contentLength: 1_048_576 }, line: "Downloading…" },
    { progress: { event: "Started", contentLength: null }, line: "Downloading…" },
    {
      progress: { event: "Progress", chunkLength: 4096, downloaded: 8192, contentLength: 1_048_576 },
      line: "Downloading…",
    },
    { progress: { event: "Finished" }, line: "Installing…" },
  ])("reads $line after $progress.event", ({ progress, line }) => {
    expect(progressLine(progress)).toBe(line);
  });
});

describe("the outcome of a check or an installation", () => {
  it("shows the updater's text after its own lead", () => {
    expect(updateCheckFailed("Could not resolve host: releases.example").text).toBe(
      "Update check failed: Could not resolve host: releases.example",
    );
    expect(installFailed("Signature verification failed.").text).toBe(
      "Install failed: Signature verification failed.",
    );
  });

  it.each([
    { message: "timed out", detail: "timed out" },
    { message: "e".repeat(240), detail: "e".repeat(240) },
    { message: "e".repeat(241), detail: "e".repeat(240) },
    { message: `${"e".repeat(239)}🔑🔑`, detail: `${"e".repeat(239)}🔑` },
  ])("records an error's text cut to 240 characters ($message.length code units)", ({ message, detail }) => {
    expect(checkErrorEvent(message)).toEqual({ kind: "update_check", outcome: "error", detail });
  });

  it("records the offered version, and a deferral only when there is a version to name", () => {
    const named = pendingUpdateFrom({ version: "1.1.0", body: "" });
    const unnamed = pendingUpdateFrom({ version: "", body: "Notes" });
    expect(checkAvailableEvent(named)).toEqual({
      kind: "update_check",
      outcome: "available",
      version: "1.1.0",
    });
    expect(deferredEvent(named)).toEqual({ kind: "update_deferred", version: "1.1.0" });
    expect(deferredEvent(unnamed)).toBeNull();
  });
});
