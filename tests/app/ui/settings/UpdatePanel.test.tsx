// @vitest-environment jsdom
// "App updates" on the settings screen: checking, the offer and its
// confirmation, declining, installing with its progress, and what each outcome
// shows and records.
//
// The core behind `window.__SCRIVANE__` is a test double: the native updater
// needs a release host serving a signed manifest, which cannot be reached from
// here. The double answers the update operations as the test says, pushes
// progress events on the updater's channel, and records every call. SQL gets
// the scripted core's ordinary answers, with telemetry consent on, so the
// usage events the panel records arrive as the rows that would be stored.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { UpdatePanel } from "../../../../app/ui/settings/UpdatePanel";
import { installScriptedCore, type ScriptedCore } from "../../support/scriptedCore";

interface Deferred {
  resolve(value: unknown): void;
  reject(reason: unknown): void;
}

type Outcome = { value: unknown } | { error: string };

interface UpdaterDouble {
  core: ScriptedCore;
  /** Settles the oldest unanswered call of `op` with its value or its error text. */
  settle(op: "updater:check" | "updater:download_and_install", outcome: Outcome): Promise<void>;
  emitProgress(payload: unknown): void;
  progressListeners(): number;
  updaterOps(): string[];
}

const UPDATER_OPS = ["updater:check", "updater:download_and_install", "process:restart"];

/** `restartRefusal` makes the restart fail with that text; without it the restart never answers, as the real one. */
function installUpdaterDouble(restartRefusal?: string): UpdaterDouble {
  const waiting = new Map<string, Deferred[]>();
  const core = installScriptedCore((op, args) => {
    if (op === "sql:select" && String(args["query"]).includes("app_preferences")) {
      return [{ value: "true" }]; // consent given and settled
    }
    if (op === "process:restart") {
      return restartRefusal === undefined ? new Promise(() => {}) : Promise.reject(restartRefusal);
    }
    if (op !== "updater:check" && op !== "updater:download_and_install") return undefined;
    return new Promise((resolve, reject) => {
      waiting.set(op, [...(waiting.get(op) ?? []), { resolve, reject }]);
    });
  });
  const listeners = new Set<(payload: unknown) => void>();
  const bridge = window.__SCRIVANE__;
  if (bridge === undefined) throw new Error("the scripted core is not installed");
  window.__SCRIVANE__ = {
    ...bridge,
    listen: (channel, listener) => {
      if (channel !== "updater:progress") return () => {};
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
  return {
    core,
    async settle(op, outcome) {
      await act(async () => {
        // The scripted core takes a call one step after it is made.
        await new Promise((resolve) => setTimeout(resolve, 0));
        const next = waiting.get(op)?.shift();
        if (next === undefined) throw new Error(`no ${op} is waiting for an answer`);
        if ("error" in outcome) next.reject(outcome.error);
        else next.resolve(outcome.value);
      });
    },
    emitProgress: (payload) => act(() => listeners.forEach((listener) => listener(payload))),
    progressListeners: () => listeners.size,
    updaterOps: () => core.ops().filter((op) => UPDATER_OPS.includes(op)),
  };
}

/**
 * Lets everything the double answers at once run to its end. Its answers
 * settle within one turn of the event loop, so recordings started before this
 * are stored or dropped when it returns.
 */
async function drained(): Promise<void> {
  await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
}

/** The usage events stored so far, as their payloads. */
function recorded(core: ScriptedCore): Record<string, unknown>[] {
  return core
    .statementValues("INSERT INTO telemetry_events")
    .map((values) => JSON.parse(String(values[2])) as Record<string, unknown>);
}

function timingsOf(core: ScriptedCore): unknown[] {
  return recorded(core)
    .filter((event) => event["kind"] === "performance_metric")
    .map((event) => event["operation"]);
}

const checkButton = () => screen.getByRole("button", { name: /^(Check for updates|Checking…)$/ });
const status = () => screen.getByRole("status", { name: "Update status" });
const progress = () => screen.getByRole("status", { name: "Update progress" });
const OFFER = { version: "1.1.0", body: "Caption spacing fixed.", date: null, currentVersion: "1.0.3" };

async function offered(double: UpdaterDouble, answer: unknown = OFFER): Promise<HTMLElement> {
  fireEvent.click(checkButton());
  await double.settle("updater:check", { value: answer });
  return screen.findByRole("dialog");
}

let double: UpdaterDouble;

beforeEach(() => {
  double = installUpdaterDouble();
});

afterEach(() => {
  cleanup();
  delete window.__SCRIVANE__;
});

describe("checking for updates", () => {
  it("starts one check for two quick presses, and says so when the version is current", async () => {
    render(<UpdatePanel />);
    fireEvent.click(checkButton());
    fireEvent.click(checkButton());
    expect(checkButton().textContent).toBe("Checking…");
    expect((checkButton() as HTMLButtonElement).disabled).toBe(true);
    expect(double.updaterOps()).toEqual(["updater:check"]);
    expect(double.core.calls.find((call) => call.op === "updater:check")?.args).toEqual({
      timeoutMs: 120_000,
    });

    await double.settle("updater:check", { value: null });
    expect(status().textContent).toBe("You are on the latest available version.");
    expect(checkButton().textContent).toBe("Check for updates");
    expect((checkButton() as HTMLButtonElement).disabled).toBe(false);
    expect(screen.queryByRole("dialog")).toBeNull();
    await drained();
    expect(recorded(double.core)).toContainEqual({ kind: "update_check", outcome: "current" });
    expect(timingsOf(double.core)).toEqual(["update_check"]);
  });

  it("shows the updater's own text when the check fails, and records it cut to 240 characters", async () => {
    render(<UpdatePanel />);
    const text = `Could not fetch a valid release JSON from the remote: ${"x".repeat(300)}`;
    fireEvent.click(checkButton());
    await double.settle("updater:check", { error: text });

    expect(status().textContent).toBe(`Update check failed: ${text}`);
    expect(checkButton().textContent).toBe("Check for updates");
    expect(screen.queryByRole("dialog")).toBeNull();
    await drained();
    const events = recorded(double.core);
    expect(events).toContainEqual({ kind: "error_category", category: "update_check_failed" });
    expect(events).toContainEqual({ kind: "update_check", outcome: "error", detail: text.slice(0, 240) });
    expect(timingsOf(double.core)).toEqual(["update_check"]);
  });

  it("treats an answer of the wrong shape as a failed check", async () => {
    render(<UpdatePanel />);
    fireEvent.click(checkButton());
    await double.settle("updater:check", { value: { version: 110, body: "" } });
    expect(status().textContent).toBe(
      "Update check failed: The updater answered the check in a form this version of Scrivane does not understand.",
    );
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});

describe("a copy that cannot install", () => {
  it.each([
    {
      blocker: "no_signing_key",
      text: "Version 1.1.0 is available, but this copy of Scrivane cannot install it: this build has no update-signing key.",
    },
    {
      blocker: "unusable_signing_key",
      text: "Version 1.1.0 is available, but this copy of Scrivane cannot install it: this build's update-signing key is unusable.",
    },
    {
      blocker: "not_per_user_installation",
      text: "Version 1.1.0 is available, but this copy of Scrivane cannot install it: it is not a per-user installation.",
    },
    {
      blocker: "installation_not_writable",
      text: "Version 1.1.0 is available, but this copy of Scrivane cannot install it: it cannot write to the folder it is installed in.",
    },
    {
      blocker: "a_reason_of_a_later_core",
      text: "Version 1.1.0 is available, but this copy of Scrivane cannot install it.",
    },
  ])("says so when the check finds an update, and offers nothing ($blocker)", async ({ blocker, text }) => {
    render(<UpdatePanel />);
    fireEvent.click(checkButton());
    await double.settle("updater:check", { value: { ...OFFER, installBlocker: blocker } });

    expect(status().textContent).toBe(text);
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(checkButton().textContent).toBe("Check for updates");
    expect((checkButton() as HTMLButtonElement).disabled).toBe(false);
    await drained();
    expect(double.updaterOps()).toEqual(["updater:check"]);
    // The check did find the update; nothing was offered, so nothing was deferred.
    const events = recorded(double.core);
    expect(events).toContainEqual({ kind: "update_check", outcome: "available", version: "1.1.0" });
    expect(events.filter((event) => event["kind"] === "update_deferred")).toEqual([]);
  });
});

describe("the offer", () => {
  const RESTART = "The app will restart after installation.";

  it.each([
    { notes: "n".repeat(600), message: `${"n".repeat(600)}\n\n${RESTART}` },
    { notes: "n".repeat(601), message: `${"n".repeat(600)}…\n\n${RESTART}` },
    { notes: "", message: RESTART },
  ])("shows notes of $notes.length characters as the confirmation says", async ({ notes, message }) => {
    render(<UpdatePanel />);
    const dialog = await offered(double, { ...OFFER, body: notes });
    expect(within(dialog).getByRole("heading").textContent).toBe("Install version 1.1.0?");
    expect(dialog.querySelector(".modal-message")?.textContent).toBe(message);
    within(dialog).getByRole("button", { name: "Download and install" });
    within(dialog).getByRole("button", { name: "Not now" });
    await drained();
    expect(recorded(double.core)).toContainEqual({
      kind: "update_check",
      outcome: "available",
      version: "1.1.0",
    });
  });

  it("is titled “Update available” when the release names no version", async () => {
    render(<UpdatePanel />);
    const dialog = await offered(double, { ...OFFER, version: "" });
    expect(within(dialog).getByRole("heading").textContent).toBe("Update available");
  });

  const backdrop = () => document.querySelector(".modal-backdrop") as HTMLElement;
  const notNow = () => fireEvent.click(screen.getByRole("button", { name: "Not now" }));
  const escape = () => fireEvent.keyDown(document, { key: "Escape" });

  it.each([
    { way: "“Not now” pressed twice", first: notNow, second: notNow },
    { way: "Escape pressed twice", first: escape, second: escape },
    {
      way: "the backdrop, then “Not now” as it fades",
      first: () => fireEvent.click(backdrop()),
      second: notNow,
    },
  ])(
    "records one deferral for $way, and a new check offers the same update again",
    async ({ first, second }) => {
      render(<UpdatePanel />);
      await offered(double);
      first();
      second();
      // Gone once it has faded, so the offer below is a fresh one.
      await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
      await drained();
      const deferrals = recorded(double.core).filter((event) => event["kind"] === "update_deferred");
      expect(deferrals).toEqual([{ kind: "update_deferred", version: "1.1.0" }]);
      expect(double.updaterOps()).toEqual(["updater:check"]);

      const again = await offered(double);
      expect(within(again).getByRole("heading").textContent).toBe("Install version 1.1.0?");
      expect(double.updaterOps()).toEqual(["updater:check", "updater:check"]);
    },
  );

  it("is forgotten when the screen is left: nothing is recorded and the next visit checks again", async () => {
    const view = render(<UpdatePanel />);
    await offered(double);
    view.unmount();
    await drained();
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(recorded(double.core).map((event) => event["kind"])).not.toContain("update_deferred");

    render(<UpdatePanel />);
    expect(screen.queryByRole("dialog")).toBeNull();
    await offered(double);
    expect(double.updaterOps()).toEqual(["updater:check", "updater:check"]);
  });
});

describe("installing", () => {
  async function confirmed(): Promise<void> {
    render(<UpdatePanel />);
    fireEvent.click(checkButton());
    await double.settle("updater:check", { error: "timed out" });
    expect(status().textContent).toBe("Update check failed: timed out");
    await offered(double);
    fireEvent.click(screen.getByRole("button", { name: "Download and install" }));
  }

  it("reads “Downloading…” until the download finishes, then “Installing…”, and restarts once the events are stored", async () => {
    await confirmed();
    // The earlier failure's line clears as the installation starts.
    expect(status().textContent).toBe("");
    expect(progress().textContent).toBe("Downloading…");
    expect((checkButton() as HTMLButtonElement).disabled).toBe(true);
    expect(double.updaterOps()).toEqual(["updater:check", "updater:check", "updater:download_and_install"]);

    double.emitProgress({ event: "Started", contentLength: 4_194_304 });
    expect(progress().textContent).toBe("Downloading…");
    double.emitProgress({
      event: "Progress",
      chunkLength: 65_536,
      downloaded: 65_536,
      contentLength: 4_194_304,
    });
    expect(progress().textContent).toBe("Downloading…");
    double.emitProgress({ event: "Finished" });
    expect(progress().textContent).toBe("Installing…");

    await double.settle("updater:download_and_install", { value: null });
    await drained();
    expect(double.updaterOps().at(-1)).toBe("process:restart");
    expect(double.progressListeners()).toBe(0);
    expect(recorded(double.core)).toContainEqual({ kind: "update_installed", version: "1.1.0" });
    expect(timingsOf(double.core)).toEqual(["update_check", "update_check", "update_install"]);
    // Both events were stored before the restart was asked for.
    const ops = double.core.ops();
    const lastInsert = double.core.calls.findLastIndex((call) =>
      String(call.args["query"]).startsWith("INSERT INTO telemetry_events"),
    );
    expect(lastInsert).toBeLessThan(ops.lastIndexOf("process:restart"));
  });

  it("shows “Install failed: …” and returns to idle when the installation fails", async () => {
    await confirmed();
    double.emitProgress({ event: "Started", contentLength: 4_194_304 });
    await double.settle("updater:download_and_install", {
      error: "The signature of the update package is invalid.",
    });

    expect(status().textContent).toBe("Install failed: The signature of the update package is invalid.");
    expect(progress().textContent).toBe("");
    expect(checkButton().textContent).toBe("Check for updates");
    expect((checkButton() as HTMLButtonElement).disabled).toBe(false);
    expect(double.progressListeners()).toBe(0);
    await drained();
    expect(double.updaterOps()).not.toContain("process:restart");
    const events = recorded(double.core);
    expect(events).toContainEqual({ kind: "error_category", category: "update_install_failed" });
    expect(events).toContainEqual({
      kind: "update_check",
      outcome: "error",
      detail: "The signature of the update package is invalid.",
    });
    expect(events.map((event) => event["kind"])).not.toContain("update_installed");
    expect(timingsOf(double.core)).not.toContain("update_install");
  });

  it("says the update is installed when the restart cannot be started", async () => {
    double = installUpdaterDouble("Could not start /opt/scrivane/scrivane: Permission denied");
    await confirmed();
    await double.settle("updater:download_and_install", { value: null });
    await drained();
    expect(double.updaterOps().at(-1)).toBe("process:restart");
    expect(status().textContent).toBe(
      "The update is installed, but Scrivane could not restart (Could not start /opt/scrivane/scrivane: Permission denied). Close and reopen Scrivane to use the new version.",
    );
    expect(progress().textContent).toBe("");
    expect((checkButton() as HTMLButtonElement).disabled).toBe(false);
    expect(recorded(double.core)).toContainEqual({ kind: "update_installed", version: "1.1.0" });
  });
});
