// The firm settings screen's rules: what each field starts with, what a save
// writes and in which order, and every status line with how long it shows.
// The cards only call these and render the answers.
import {
  FIRM_CONFIG_KEYS,
  WORKSPACE_DEFAULT_KEYS,
  isThemeId,
  type WorkspaceDefaultField,
} from "../../data/firm";
import { PRACTICE_AREAS, PRACTICE_PROFILES, type PracticeProfile } from "../../data/practice";
import type { OperationResult } from "../../data/results";
import { MONTHS } from "../../docgen/dates";
import type { SaveDialogOptions } from "../../platform/dialog";
import type { PendingTelemetryEvent, TelemetryBatchResult } from "../../reliability/telemetry";
import type { SelectOption } from "../shared/fields";
import { THEMES, themeOptionLabel, type ThemeId } from "../theme/themes";
import { ARIZONA_COUNTIES } from "../workspace/intakeFields";

// ---------------------------------------------------------------------------
// Status lines

export type StatusTone = "success" | "error";

export interface SettingsStatus {
  text: string;
  tone: StatusTone;
  /** How long the line shows; absent, it stays until the next one replaces it. */
  durationMs?: number;
}

const SECONDS = 1000;

function success(text: string, seconds?: number): SettingsStatus {
  return seconds === undefined
    ? { text, tone: "success" }
    : { text, tone: "success", durationMs: seconds * SECONDS };
}

function failure(text: string, seconds?: number): SettingsStatus {
  return seconds === undefined
    ? { text, tone: "error" }
    : { text, tone: "error", durationMs: seconds * SECONDS };
}

export const THEME_SAVED = success(
  "Firm default theme saved for this installation. County, firm, and caption defaults were not changed.",
  6,
);
export const THEME_APPLIED = success(
  "This app now uses the selected theme. Nothing was written to the database.",
  5,
);
export const DEFAULTS_SAVED = success(
  "New case and document defaults saved. Firm appearance was not changed.",
  6,
);
export const LOGO_SAVED = success(
  "Firm logo saved. It appears as a light watermark behind the workspace.",
  6,
);
export const LOGO_REMOVED = success("Stored firm logo removed.", 6);
export const BACKUP_DESKTOP_ONLY = failure("Backup is only available in the desktop app.");

/** What "Could not read file." reports when the chosen logo cannot be read. */
export const LOGO_UNREADABLE = "Could not read file.";

/** A logo upload the store refused, or that failed while reading or saving: its message. */
export function logoUploadFailed(message: string): SettingsStatus {
  return failure(message.trim() === "" ? "Upload failed." : message, 8);
}

export function logoRemoveFailed(message: string): SettingsStatus {
  return failure(message.trim() === "" ? "Remove failed." : message, 8);
}

export function telemetryConsentChanged(enabled: boolean): SettingsStatus {
  return success(
    enabled ? "Telemetry collection is on." : "Telemetry collection is paused — events are not stored.",
    4,
  );
}

/** "Flush complete (3 sent)." when the result counts what it sent, else "Flush complete."; or the failure. */
export function flushFinished(result: TelemetryBatchResult): SettingsStatus {
  if (!result.ok) {
    const error = result.error ?? "";
    return failure(error.trim() === "" ? "Flush failed." : error, 5);
  }
  const sent =
    typeof result.sent === "number" && Number.isFinite(result.sent) ? ` (${result.sent} sent)` : "";
  return success(`Flush complete${sent}.`, 5);
}

/** Names the new id by its first eight characters only: enough to tell it apart. */
export function installationIdRotated(newId: string): SettingsStatus {
  return success(`Installation ID rotated. Next transmission uses ${newId.slice(0, 8)}…`, 6);
}

/** The export's outcome stays until the next export. */
export function databaseCopyFinished(targetPath: string, result: OperationResult): SettingsStatus {
  return result.ok ? success(`Database copied to ${targetPath}`) : databaseCopyFailed(result.error);
}

export function databaseCopyFailed(message: string): SettingsStatus {
  return failure(message.trim() === "" ? "Export failed." : message);
}

// ---------------------------------------------------------------------------
// Reading the firm configuration

/**
 * The firm configuration as the screen holds it. A read that failed is kept
 * apart from an empty one: its fields must not pass for blank defaults that a
 * save would then write over the stored ones.
 */
export type FirmConfigRead =
  | { state: "loading" }
  | { state: "read"; config: Readonly<Record<string, string>> }
  | { state: "unreadable" };

/** Shown beside the controls left disabled because their stored values could not be read. */
export const FIRM_CONFIG_UNREADABLE =
  "These settings are locked because their saved values could not be read; reopen Settings to try again.";

// ---------------------------------------------------------------------------
// Firm appearance

/** The firm default when it is still a theme; otherwise the theme this device uses. */
export function preselectedFirmTheme(config: Readonly<Record<string, string>>, themeInUse: ThemeId): ThemeId {
  const stored = (config[FIRM_CONFIG_KEYS.defaultTheme] ?? "").trim();
  return isThemeId(stored) ? stored : themeInUse;
}

export const THEME_OPTIONS: readonly SelectOption[] = THEMES.map((theme) => ({
  value: theme.id,
  label: themeOptionLabel(theme),
}));

export const LOGO_FILE_TYPES = "image/png,image/jpeg,image/jpg,image/webp,image/svg+xml";

// ---------------------------------------------------------------------------
// New-case defaults

export type FirmDefaultsForm = Record<WorkspaceDefaultField, string>;

/** Each field shows its key's stored value, or blank. */
export function firmDefaultsFormFrom(config: Readonly<Record<string, string>>): FirmDefaultsForm {
  const form = {} as FirmDefaultsForm;
  for (const [field, key] of WORKSPACE_DEFAULT_KEYS) form[field] = config[key] ?? "";
  return form;
}

export const EMPTY_FIRM_DEFAULTS: FirmDefaultsForm = firmDefaultsFormFrom({});

/**
 * The writes of "Save new case defaults", one per key in the order they are
 * made. A blank field stores an empty value; the theme key is never among them.
 */
export function firmDefaultsWrites(form: FirmDefaultsForm): [key: string, value: string][] {
  return WORKSPACE_DEFAULT_KEYS.map(([field, key]) => [key, form[field].trim()]);
}

const NO_DEFAULT: SelectOption = { value: "", label: "No default" };

export const COUNTY_OPTIONS: readonly SelectOption[] = [
  NO_DEFAULT,
  ...ARIZONA_COUNTIES.map((county) => ({ value: county, label: county })),
];

export const MONTH_OPTIONS: readonly SelectOption[] = [
  NO_DEFAULT,
  ...MONTHS.map((month) => ({ value: month, label: month })),
];

// ---------------------------------------------------------------------------
// Practice

export const PRACTICE_OPTIONS: readonly SelectOption[] = PRACTICE_AREAS.map((area) => ({
  value: area,
  label: PRACTICE_PROFILES[area].label,
}));

export const PRACTICE_SWITCHING_OPTIONS: readonly SelectOption[] = [
  { value: "false", label: "No — keep practice fixed for end users" },
  { value: "true", label: "Yes — allow end users to switch practice profile" },
];

export function activePracticeLine(profile: Pick<PracticeProfile, "label" | "description">): string {
  return `Active profile: ${profile.label}. ${profile.description}`;
}

// ---------------------------------------------------------------------------
// Telemetry

export const TELEMETRY_CONSENT_OPTIONS: readonly SelectOption[] = [
  { value: "off", label: "Off" },
  { value: "on", label: "On" },
];

/** The preview shows the oldest queued events, at most this many. */
export const TELEMETRY_PREVIEW_LIMIT = 50;

/** The queued rows as the preview prints them: JSON indented by two spaces. */
export function telemetryPreviewText(events: readonly PendingTelemetryEvent[]): string {
  return JSON.stringify(events, null, 2);
}

// ---------------------------------------------------------------------------
// Operational data

export const DATABASE_COPY_DIALOG: SaveDialogOptions = {
  defaultPath: "scrivane-backup.db",
  filters: [{ name: "SQLite database", extensions: ["db"] }],
};
