// The update panel's rules: what an offered update shows in its confirmation,
// what the status and progress lines say, and what each outcome records. The
// panel only calls these and renders the answers.
import type { AvailableUpdate, InstallBlocker, UpdateProgress } from "../../platform/updater";
import type { TelemetryEvent } from "../../reliability/telemetry";
import type { SettingsStatus } from "./settingsRules";

/** Release notes longer than this are cut in the confirmation. */
export const RELEASE_NOTES_SHOWN = 600;

/** Error texts are kept to this many characters in usage events. */
export const ERROR_DETAIL_KEPT = 240;

export const RESTART_NOTICE = "The app will restart after installation.";
export const DOWNLOADING = "Downloading…";
export const INSTALLING = "Installing…";

export const UPDATES_DESKTOP_ONLY: SettingsStatus = {
  text: "In-app updates run in the desktop app only.",
  tone: "error",
};

export const ON_LATEST_VERSION: SettingsStatus = {
  text: "You are on the latest available version.",
  tone: "success",
};

/**
 * Shown only when the update installed but the restart could not be started:
 * the new version is on disk and takes over at the next start.
 */
export function restartFailed(message: string): SettingsStatus {
  return {
    text: `The update is installed, but Scrivane could not restart (${message}). Close and reopen Scrivane to use the new version.`,
    tone: "error",
  };
}

export function updateCheckFailed(message: string): SettingsStatus {
  return { text: `Update check failed: ${message}`, tone: "error" };
}

export function installFailed(message: string): SettingsStatus {
  return { text: `Install failed: ${message}`, tone: "error" };
}

const INSTALL_BLOCKER_REASONS: Readonly<Record<string, string>> = {
  no_signing_key: "this build has no update-signing key",
  unusable_signing_key: "this build's update-signing key is unusable",
  not_per_user_installation: "it is not a per-user installation",
  installation_not_writable: "it cannot write to the folder it is installed in",
};

/**
 * Said instead of the offer when this copy cannot install it, so that nobody
 * confirms an installation that would only be refused.
 */
export function cannotInstallUpdate(version: string, blocker: InstallBlocker): SettingsStatus {
  const offered = version === "" ? "An update is available" : `Version ${version} is available`;
  const reason = INSTALL_BLOCKER_REASONS[blocker];
  return {
    text: `${offered}, but this copy of Scrivane cannot install it${reason === undefined ? "" : `: ${reason}`}.`,
    tone: "error",
  };
}

/**
 * The first `count` characters of `text`. Characters are code points, so an
 * emoji or a character outside the basic plane is never cut in half.
 */
export function firstCharacters(text: string, count: number): { text: string; cut: boolean } {
  const characters = Array.from(text);
  return characters.length <= count
    ? { text, cut: false }
    : { text: characters.slice(0, count).join(""), cut: true };
}

/** The update offered to the person, held only while the confirmation is open. */
export interface PendingUpdate {
  /** Empty when the release channel names no version. */
  version: string;
  /** The release notes, trimmed; empty when there are none. */
  notes: string;
}

export function pendingUpdateFrom(update: Pick<AvailableUpdate, "version" | "body">): PendingUpdate {
  return { version: update.version.trim(), notes: update.body.trim() };
}

export function confirmationTitle(update: PendingUpdate): string {
  return update.version === "" ? "Update available" : `Install version ${update.version}?`;
}

/** The notes, cut to their first 600 characters with "…", then the restart notice after an empty line. */
export function confirmationMessage(update: PendingUpdate): string {
  if (update.notes === "") return RESTART_NOTICE;
  const shown = firstCharacters(update.notes, RELEASE_NOTES_SHOWN);
  return `${shown.text}${shown.cut ? "…" : ""}\n\n${RESTART_NOTICE}`;
}

/** Byte counts are not shown: the download is either running or done and being installed. */
export function progressLine(progress: UpdateProgress): string {
  return progress.event === "Finished" ? INSTALLING : DOWNLOADING;
}

// ---------------------------------------------------------------------------
// Usage events

export function checkCurrentEvent(): TelemetryEvent {
  return { kind: "update_check", outcome: "current" };
}

export function checkAvailableEvent(update: PendingUpdate): TelemetryEvent {
  return { kind: "update_check", outcome: "available", version: update.version };
}

/** A failed check or installation, with the error's text cut to 240 characters. */
export function checkErrorEvent(message: string): TelemetryEvent {
  return { kind: "update_check", outcome: "error", detail: firstCharacters(message, ERROR_DETAIL_KEPT).text };
}

/** A declined offer; an update without a version leaves nothing to record. */
export function deferredEvent(update: PendingUpdate): TelemetryEvent | null {
  return update.version === "" ? null : { kind: "update_deferred", version: update.version };
}

export function installedEvent(update: PendingUpdate): TelemetryEvent {
  return { kind: "update_installed", version: update.version };
}
