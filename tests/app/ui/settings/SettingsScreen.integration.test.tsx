// @vitest-environment jsdom
// The firm settings screen over the real native core, opened by an
// administrator: the firm theme kept apart from the device's theme, the
// new-case defaults, the logo, telemetry consent, queue, flush and
// installation id, and the database copy through the save dialog.
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { mkdtemp, readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { requireDatabase, type Database } from "../../../../app/data/connection";
import type { Profile } from "../../../../app/data/roster";
import type { BridgeArguments, ScrivaneBridge } from "../../../../app/platform/bridge";
import { AuthProvider } from "../../../../app/ui/auth/AuthProvider";
import { PracticeProvider } from "../../../../app/ui/practice/PracticeProvider";
import { AuthGate } from "../../../../app/ui/shell/AuthGate";
import { ThemeProvider } from "../../../../app/ui/theme/ThemeProvider";
import { installNativeBridge, type NativeBridgeSession } from "../../support/nativeBridge";
import { SESSION_KEY, addRosterMember, settledScreen } from "../support/signedInHarness";

// A 1 × 1 PNG and a 1 × 1 GIF.
const PNG_BASE64 =
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==";
const GIF_BASE64 = "R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==";

const DEFAULT_KEYS_IN_ORDER = [
  "fd.default_county",
  "fd.default_firm_name",
  "fd.default_firm_address",
  "fd.default_firm_phone",
  "fd.default_firm_fax",
  "fd.default_submission_month",
  "fd.default_submission_year",
];

let bridge: NativeBridgeSession | undefined;
let admin: Profile;
let db: Database;
/** Lets a test answer or hold a bridge call before the core sees it. */
let intercept: ((op: string, args: BridgeArguments | undefined) => Promise<unknown> | undefined) | null;

function installBridge(env: Record<string, string> = {}) {
  return async () => {
    bridge = await installNativeBridge({ env });
    const core = window.__SCRIVANE__ as ScrivaneBridge;
    intercept = null;
    window.__SCRIVANE__ = {
      ...core,
      invoke: (op, args) => intercept?.(op, args) ?? core.invoke(op, args),
    };
    db = await requireDatabase();
    admin = await addRosterMember("Margaret Hollis", "attorney", true, "1357");
  };
}

afterEach(async () => {
  cleanup();
  expect(await bridge?.dispose()).toBe(0);
  bridge = undefined;
});

/** `configState` null waits for the firm configuration's read to settle either way. */
async function openSettings(deviceTheme = "mocha", configState: string | null = "ready"): Promise<void> {
  localStorage.clear();
  localStorage.setItem(SESSION_KEY, JSON.stringify({ kind: "profile", profileId: admin.id }));
  localStorage.setItem("scrivane-theme", deviceTheme);
  window.history.replaceState({}, "", "/settings");
  render(
    <ThemeProvider>
      <PracticeProvider>
        <AuthProvider>
          <AuthGate />
        </AuthProvider>
      </PracticeProvider>
    </ThemeProvider>,
  );
  await settledScreen("settings");
  await waitFor(() => {
    const state = document.querySelector("main")?.dataset["config"];
    if (configState === null) expect(state).not.toBe("loading");
    else expect(state).toBe(configState);
  });
}

async function setConfig(values: Record<string, string>): Promise<void> {
  for (const [key, value] of Object.entries(values)) {
    await db.execute("INSERT INTO firm_config (key, value) VALUES ($1, $2)", [key, value]);
  }
}

async function storedConfig(): Promise<Record<string, string>> {
  const rows = await db.select<{ key: string; value: string }>("SELECT key, value FROM firm_config");
  return Object.fromEntries(rows.map((row) => [row.key, row.value]));
}

/** The [key, value] of every firm_config write sent to the core from request `from` on. */
function configWrites(from: number): unknown[][] {
  return (bridge?.client.requests ?? [])
    .slice(from)
    .filter(
      (request) => request.op === "sql:execute" && String(request.args["query"]).includes("firm_config"),
    )
    .map((request) => request.args["values"] as unknown[]);
}

const requestCount = () => bridge?.client.requests.length ?? 0;
const select = (name: string) => screen.getByLabelText(name) as HTMLSelectElement;
const status = (name: string) => screen.getByRole("status", { name });
const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;

/** The seven new-case default fields, in the card's order. */
const NEW_CASE_DEFAULT_FIELDS = [
  "Default county",
  "Default firm name",
  "Default firm address",
  "Default firm phone",
  "Default firm fax",
  "Default submission month",
  "Default submission year",
];

describe("firm appearance", () => {
  beforeEach(installBridge());

  it("starts the firm-default field on the theme in use when the stored default is no longer a theme", async () => {
    await setConfig({ "fd.default_theme": "deep-green", "fd.default_county": "Pima" });
    await openSettings("ostrelle-mist");
    expect(select("Firm default theme").value).toBe("ostrelle-mist");
    expect(select("Default county").value).toBe("Pima");
  });

  it("saves the firm default without touching the theme in use, and applies a theme without writing", async () => {
    await setConfig({ "fd.default_county": "Yuma" });
    await openSettings("mocha");
    expect(select("Firm default theme").value).toBe("mocha");

    fireEvent.change(select("Firm default theme"), { target: { value: "heather" } });
    let from = requestCount();
    fireEvent.click(button("Save firm theme default"));
    await within(status("Theme status")).findByText(
      "Firm default theme saved for this installation. County, firm, and caption defaults were not changed.",
    );
    expect(configWrites(from)).toEqual([["fd.default_theme", "heather"]]);
    expect(await storedConfig()).toEqual({ "fd.default_county": "Yuma", "fd.default_theme": "heather" });
    expect(document.body.dataset["theme"]).toBe("mocha");
    expect(localStorage.getItem("scrivane-theme")).toBe("mocha");

    fireEvent.change(select("Firm default theme"), { target: { value: "ink" } });
    from = requestCount();
    fireEvent.click(button("Apply theme to this app"));
    await within(status("Theme status")).findByText(
      "This app now uses the selected theme. Nothing was written to the database.",
    );
    await waitFor(() => expect(document.body.dataset["theme"]).toBe("ink"));
    expect(localStorage.getItem("scrivane-theme")).toBe("ink");
    expect(configWrites(from)).toEqual([]);
    expect(await storedConfig()).toEqual({ "fd.default_county": "Yuma", "fd.default_theme": "heather" });
  });
});

describe("new-case defaults", () => {
  beforeEach(installBridge());

  it("saves every field blank as seven empty values in order, leaving the firm theme alone", async () => {
    await setConfig({
      "fd.default_theme": "ink",
      "fd.default_county": "Pima",
      "fd.default_firm_name": "Hollis & Reyes PLLC",
      "fd.default_firm_address": "12 Main St\nTucson, AZ 85701",
      "fd.default_firm_phone": "(520) 555-0101",
      "fd.default_firm_fax": "(520) 555-0102",
      "fd.default_submission_month": "March",
      "fd.default_submission_year": "2026",
    });
    await openSettings();
    const fields = NEW_CASE_DEFAULT_FIELDS;
    expect(fields.map((label) => (screen.getByLabelText(label) as HTMLInputElement).value)).toEqual([
      "Pima",
      "Hollis & Reyes PLLC",
      "12 Main St\nTucson, AZ 85701",
      "(520) 555-0101",
      "(520) 555-0102",
      "March",
      "2026",
    ]);
    for (const label of fields) fireEvent.change(screen.getByLabelText(label), { target: { value: "" } });

    const from = requestCount();
    fireEvent.click(button("Save new case defaults"));
    expect(button("Saving…").disabled).toBe(true);
    await within(status("Defaults status")).findByText(
      "New case and document defaults saved. Firm appearance was not changed.",
    );
    expect(configWrites(from)).toEqual(DEFAULT_KEYS_IN_ORDER.map((key) => [key, ""]));
    expect(await storedConfig()).toEqual({
      "fd.default_theme": "ink",
      ...Object.fromEntries(DEFAULT_KEYS_IN_ORDER.map((key) => [key, ""])),
    });
    expect(button("Save new case defaults").disabled).toBe(false);
  });
});

describe("a firm configuration that cannot be read", () => {
  beforeEach(installBridge());

  const STORED = {
    "fd.default_theme": "ink",
    "fd.default_county": "Pima",
    "fd.default_firm_name": "Hollis & Reyes PLLC",
    "fd.default_submission_year": "2026",
  };
  const LOCKED = ["Firm default theme", ...NEW_CASE_DEFAULT_FIELDS];

  it("keeps the firm theme and the new-case defaults disabled, says why, and writes nothing over them", async () => {
    await setConfig(STORED);
    intercept = (op, args) =>
      op === "sql:select" && String(args?.["query"]).includes("firm_config")
        ? Promise.reject("disk I/O error")
        : undefined;

    // The failed read is still left to the global error capture as an unhandled
    // rejection; the run's own handler would count it as a fault of the test.
    const runHandlers = process.listeners("unhandledRejection");
    process.removeAllListeners("unhandledRejection");
    try {
      const unhandled = new Promise((resolve) => process.once("unhandledRejection", resolve));
      await openSettings("mocha", null);
      expect(await unhandled).toBe("disk I/O error");
    } finally {
      process.removeAllListeners("unhandledRejection");
      for (const handler of runHandlers) process.on("unhandledRejection", handler);
    }

    // Enter in a field, and clicks on both save buttons, write nothing.
    const from = requestCount();
    const defaultsForm = screen.getByLabelText("Default firm name").closest("form") as HTMLFormElement;
    fireEvent.submit(defaultsForm);
    fireEvent.click(within(defaultsForm).getByRole("button"));
    fireEvent.click(button("Save firm theme default"));
    // Applying a theme to this device reads nothing stored, so it stays offered.
    fireEvent.click(button("Apply theme to this app"));
    await within(status("Theme status")).findByText(
      "This app now uses the selected theme. Nothing was written to the database.",
    );
    intercept = null;
    // Read after anything the clicks sent: the core answers in order.
    expect(await storedConfig()).toEqual(STORED);
    expect(configWrites(from)).toEqual([]);
    expect(status("Defaults status").textContent).toBe("");

    for (const label of LOCKED) {
      expect([label, screen.getByLabelText(label).matches(":disabled")]).toEqual([label, true]);
    }
    expect(button("Save firm theme default").disabled).toBe(true);
    expect(button("Save new case defaults").disabled).toBe(true);
    expect(screen.getAllByRole("alert").map((alert) => alert.textContent)).toEqual([
      "These settings are locked because their saved values could not be read; reopen Settings to try again.",
      "These settings are locked because their saved values could not be read; reopen Settings to try again.",
    ]);
  });
});

describe("the firm logo", () => {
  beforeEach(installBridge());

  function imageFile(name: string, type: string, base64: string): File {
    return new File([Buffer.from(base64, "base64")], name, { type });
  }

  /**
   * The logo chooser as a browser drives it: the chosen file shows in the
   * input's value, and choosing the file the input already holds is no change.
   */
  function fileChooser(): (file: File) => void {
    const input = screen.getByLabelText("Firm logo file") as HTMLInputElement;
    let files: File[] = [];
    Object.defineProperty(input, "files", {
      configurable: true,
      get: () => Object.assign([...files], { item: (index: number) => files[index] ?? null }),
    });
    Object.defineProperty(input, "value", {
      configurable: true,
      get: () => (files[0] === undefined ? "" : `C:\\fakepath\\${files[0].name}`),
      set: (value: string) => {
        if (value === "") files = [];
      },
    });
    return (file) => {
      if (input.value === `C:\\fakepath\\${file.name}`) return;
      files = [file];
      fireEvent.change(input);
    };
  }

  const logoRows = () =>
    db.select<{ file_name: string; mime_type: string }>(
      "SELECT file_name, mime_type FROM firm_assets WHERE asset_type = 'logo'",
    );
  const uploadAudits = async () =>
    (await db.select<{ action: string }>("SELECT action FROM audit_log")).filter(
      (row) => row.action === "firm_logo_uploaded",
    ).length;

  it("uploads the same file chosen twice in a row twice", async () => {
    await openSettings();
    const choose = fileChooser();
    const logo = imageFile("hollis-logo.png", "image/png", PNG_BASE64);
    const saved = "Firm logo saved. It appears as a light watermark behind the workspace.";

    choose(logo);
    await within(status("Logo status")).findByText(saved);
    await waitFor(() => expect(button("Upload firm logo").disabled).toBe(false));
    choose(logo);
    await waitFor(async () => expect(await uploadAudits()).toBe(2));
    await within(status("Logo status")).findByText(saved);
    expect(await logoRows()).toEqual([{ file_name: "hollis-logo.png", mime_type: "image/png" }]);
  });

  it("keeps “Remove stored logo” disabled without a logo and while an upload runs, and removes after asking", async () => {
    await openSettings();
    const remove = button("Remove stored logo");
    expect(remove.disabled).toBe(true);

    let release = (): void => {};
    const held = new Promise<void>((resolve) => {
      release = resolve;
    });
    // Hold the row insert until the test has looked at the busy buttons.
    const core = bridge?.client;
    intercept = (op, args) =>
      op === "sql:execute" && String(args?.["query"]).includes("INSERT INTO firm_assets")
        ? held.then(() => core?.invoke(op, { ...args }))
        : undefined;
    fileChooser()(imageFile("seal.png", "image/png", PNG_BASE64));
    await waitFor(() => expect(button("Working…").disabled).toBe(true));
    expect(remove.disabled).toBe(true);
    release();
    await within(status("Logo status")).findByText(
      "Firm logo saved. It appears as a light watermark behind the workspace.",
    );
    expect(remove.disabled).toBe(false);

    fireEvent.click(remove);
    const dialog = await screen.findByRole("dialog", { name: "Remove firm logo?" });
    expect(dialog.closest(".modal-root")?.parentElement).toBe(document.body);
    within(dialog).getByText(
      "The home screen and background watermark will use the firm name text until you upload a new logo.",
    );
    fireEvent.click(within(dialog).getByRole("button", { name: "Remove" }));
    await within(status("Logo status")).findByText("Stored firm logo removed.");
    expect(await logoRows()).toEqual([]);
    expect(button("Remove stored logo").disabled).toBe(true);
  });

  it("refuses a GIF with the store's text and keeps the logo already stored", async () => {
    await db.execute(
      "INSERT INTO firm_assets (id, asset_type, file_name, mime_type, data_b64, uploaded_by, uploaded_at) VALUES ('5d7c3f0a-1b2c-4d3e-8f4a-5b6c7d8e9f00', 'logo', 'old.png', 'image/png', $1, NULL, '2026-01-01T00:00:00.000Z')",
      [PNG_BASE64],
    );
    await openSettings();
    await waitFor(() => expect(button("Remove stored logo").disabled).toBe(false));
    fileChooser()(imageFile("animated.gif", "image/gif", GIF_BASE64));
    const line = status("Logo status");
    await within(line).findByText("Use PNG, JPEG, WebP, or SVG under 512 KB.");
    expect(line.className).toContain("sv-settings-status--error");
    expect(await logoRows()).toEqual([{ file_name: "old.png", mime_type: "image/png" }]);
  });
});

describe("telemetry", () => {
  beforeEach(installBridge());

  async function queueEvents(count: number): Promise<void> {
    // Inserted newest first, so the oldest-first order is the query's doing.
    for (let index = count; index >= 1; index -= 1) {
      const minute = String(index).padStart(2, "0");
      await db.execute(
        "INSERT INTO telemetry_events (event_type, occurred_at, payload_json, uploaded) VALUES ('major_action_clicked', $1, $2, 0)",
        [
          `2026-02-01T10:${minute}:00.000Z`,
          JSON.stringify({ kind: "major_action_clicked", action: `a${index}` }),
        ],
      );
    }
  }

  it("keeps the queued events counted when collection is turned off", async () => {
    await queueEvents(3);
    await openSettings();
    const consent = screen.getByRole("combobox", { name: "Toggle telemetry" }) as HTMLSelectElement;
    await waitFor(() => expect(consent.disabled).toBe(false));
    expect(consent.value).toBe("off");
    screen.getByText("Pending events queued: 3");

    fireEvent.change(consent, { target: { value: "on" } });
    await within(status("Telemetry status")).findByText("Telemetry collection is on.");
    fireEvent.change(consent, { target: { value: "off" } });
    await within(status("Telemetry status")).findByText(
      "Telemetry collection is paused — events are not stored.",
    );
    screen.getByText("Pending events queued: 3");
    const [row] = await db.select<{ n: number }>("SELECT COUNT(*) AS n FROM telemetry_events");
    expect(row?.n).toBe(3);
    const [preference] = await db.select<{ value: string }>(
      "SELECT value FROM app_preferences WHERE key = 'telemetry_consent_v1'",
    );
    expect(preference?.value).toBe("false");
  });

  it("previews the oldest 50 queued events as indented JSON, closed by its backdrop", async () => {
    await queueEvents(55);
    await openSettings();
    fireEvent.click(button("View queued payload preview"));
    const dialog = await screen.findByRole("dialog", { name: "Telemetry queue preview" });
    expect(dialog.closest(".modal-root")?.parentElement).toBe(document.body);
    expect(dialog.querySelector("p")?.textContent).toBe(
      "Rows from local telemetry_events (not uploaded yet).",
    );
    const text = dialog.querySelector("pre")?.textContent ?? "";
    const events = JSON.parse(text) as { id: number; occurredAt: string; payloadJson: string }[];
    expect(events).toHaveLength(50);
    expect(events[0]?.occurredAt).toBe("2026-02-01T10:01:00.000Z");
    expect(events[49]?.occurredAt).toBe("2026-02-01T10:50:00.000Z");
    expect(text).toBe(JSON.stringify(events, null, 2));
    screen.getByText("Pending events queued: 55");

    fireEvent.click(screen.getByRole("button", { name: "Close telemetry preview" }));
    await waitFor(() => expect(screen.queryByRole("dialog", { name: "Telemetry queue preview" })).toBeNull());
  });

  it("flushes through a running back-off and reports the batch", async () => {
    await db.execute(
      "INSERT INTO app_preferences (key, value) VALUES ('telemetry_fail_streak', '3'), ('telemetry_backoff_until_ms', $1)",
      [String(Date.now() + 3_600_000)],
    );
    await openSettings();
    const before = Date.now();
    fireEvent.click(button("Flush upload now"));
    await within(status("Telemetry status")).findByText("Flush complete (0 sent).");
    const preferences = Object.fromEntries(
      (await db.select<{ key: string; value: string }>("SELECT key, value FROM app_preferences")).map(
        (row) => [row.key, row.value],
      ),
    );
    expect(preferences["telemetry_fail_streak"]).toBe("0");
    expect(preferences["telemetry_backoff_until_ms"]).toBe("0");
    expect(Number(preferences["telemetry_last_flush_at"])).toBeGreaterThanOrEqual(before);
  });

  it("rotates the installation id after asking, naming the new id's first eight characters", async () => {
    await openSettings();
    const previous = "0ld1d000-aaaa-4bbb-8ccc-dddddddddddd";
    localStorage.setItem("sv-installation-id", previous);
    fireEvent.click(button("Reset installation ID…"));
    const dialog = await screen.findByRole("dialog", { name: "Reset installation ID?" });
    within(dialog).getByText("Telemetry and crash uploads will use a fresh anonymous ID.");
    fireEvent.click(within(dialog).getByRole("button", { name: "Reset" }));

    const line = status("Telemetry status");
    await waitFor(() =>
      expect(line.textContent).toMatch(/^Installation ID rotated\. Next transmission uses /),
    );
    const fresh = localStorage.getItem("sv-installation-id") ?? "";
    expect(fresh).not.toBe(previous);
    expect(fresh).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4/);
    expect(line.textContent).toBe(`Installation ID rotated. Next transmission uses ${fresh.slice(0, 8)}…`);
  });
});

describe("operational data", () => {
  let folder = "";
  let target = "";
  beforeEach(async () => {
    folder = await mkdtemp(path.join(tmpdir(), "scrivane-settings-"));
    target = path.join(folder, "scrivane-backup.db");
    await installBridge({ SCRIVANE_IPC_SAVE_PATH: target })();
  });
  afterEach(async () => {
    await rm(folder, { recursive: true, force: true });
  });

  it("copies the live database to the path the save dialog answers; a cancelled dialog clears the message", async () => {
    await openSettings();
    const configDir = bridge?.configDir ?? "";
    await screen.findByText(path.join(configDir, "scrivane.db"));

    fireEvent.click(button("Copy database to file…"));
    const line = status("Export status");
    await within(line).findByText(`Database copied to ${target}`);
    const dialogCall = bridge?.client.requests.find((request) => request.op === "dialog:save");
    expect(dialogCall?.args).toEqual({
      defaultPath: "scrivane-backup.db",
      filters: [{ name: "SQLite database", extensions: ["db"] }],
    });
    const copy = await readFile(target);
    expect(copy.subarray(0, 16).toString("latin1")).toBe("SQLite format 3\0");

    // The person cancels the dialog this time.
    intercept = (op) => (op === "dialog:save" ? Promise.resolve(null) : undefined);
    const copies = bridge?.client.countRequests("copy_database_file");
    fireEvent.click(button("Copy database to file…"));
    await waitFor(() => expect(line.textContent).toBe(""));
    await waitFor(() => expect(button("Copy database to file…").disabled).toBe(false));
    expect(line.textContent).toBe("");
    expect(bridge?.client.countRequests("copy_database_file")).toBe(copies);
  });
});
