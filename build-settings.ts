// Build settings shared by the Vite build and the Vitest run. The native build
// reads the same file, so the parsing rules here match it: KEY=VALUE lines,
// lines starting with "#" are comments, the key is trimmed but the value is
// taken as written, and an environment variable of the same name (even an
// empty one) wins over the file.
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";

export const BUILD_SETTINGS_FILE = fileURLToPath(new URL("./build-settings.env", import.meta.url));
export const NATIVE_PROJECT_FILE = fileURLToPath(new URL("./CMakeLists.txt", import.meta.url));

// The native build hands its project version to the application tier under
// this name when it builds the page; without it (the development server, a
// test run) the version is read from the native project file itself, so the
// two tiers never carry versions of their own.
export const APP_VERSION_VARIABLE = "SCRIVANE_APP_VERSION";

/** The VERSION of the `project(scrivane ...)` call, or null when there is none. */
export function nativeProjectVersion(cmakeText: string): string | null {
  const call = /^\s*project\s*\(\s*scrivane\b([^)]*)\)/im.exec(cmakeText);
  const version = call ? /\bVERSION\s+([0-9]+(?:\.[0-9]+){0,3})\b/.exec(call[1] ?? "") : null;
  return version?.[1] ?? null;
}

export function appVersion(
  environment: NodeJS.ProcessEnv = process.env,
  projectFile: string = NATIVE_PROJECT_FILE,
): string {
  const handedOver = environment[APP_VERSION_VARIABLE]?.trim();
  if (handedOver) return handedOver;
  const version = nativeProjectVersion(readFileSync(projectFile, "utf8"));
  if (version === null) throw new Error(`No project version in ${projectFile}.`);
  return version;
}

export function parseBuildSettings(text: string): Map<string, string> {
  const settings = new Map<string, string>();
  for (const rawLine of text.split("\n")) {
    const line = rawLine.endsWith("\r") ? rawLine.slice(0, -1) : rawLine;
    if (/^[ \t]*#/.test(line)) continue;
    const equals = line.indexOf("=");
    if (equals < 0) continue;
    const key = line.slice(0, equals).trim();
    if (key === "") continue;
    settings.set(key, line.slice(equals + 1));
  }
  return settings;
}

export function readBuildSettings(
  file: string = BUILD_SETTINGS_FILE,
  environment: NodeJS.ProcessEnv = process.env,
): Map<string, string> {
  const settings = parseBuildSettings(readFileSync(file, "utf8"));
  for (const key of settings.keys()) {
    const override = environment[key];
    if (override !== undefined) settings.set(key, override);
  }
  return settings;
}

// The settings the application tier is compiled with. The update endpoint and
// its signing key stay with the native core and are deliberately absent.
export interface AppBuildSettings {
  initialSamplePin: string;
  pinPepper: string;
  defaultFirmName: string;
  attorneyNames: string[];
  telemetryIngestUrl: string;
  crashUploadUrl: string;
}

export function appBuildSettings(settings: Map<string, string>): AppBuildSettings {
  const value = (key: string): string => settings.get(key) ?? "";
  return {
    initialSamplePin: value("SV_INITIAL_SAMPLE_PIN"),
    pinPepper: value("SV_PIN_PEPPER"),
    defaultFirmName: value("SV_DEFAULT_FIRM_NAME"),
    attorneyNames: ["SV_ATTORNEY_NAME_1", "SV_ATTORNEY_NAME_2", "SV_ATTORNEY_NAME_3"]
      .map(value)
      .filter((name) => name.trim() !== ""),
    telemetryIngestUrl: value("SV_TELEMETRY_INGEST_URL"),
    crashUploadUrl: value("SV_CRASH_UPLOAD_URL"),
  };
}

// Compile-time constants for `define`; app/platform/buildSettings.ts and
// app/reliability/appVersion.ts read them.
export function buildSettingsDefines(
  settings: Map<string, string>,
  version: string = appVersion(),
): Record<string, string> {
  return {
    __SV_BUILD_SETTINGS__: JSON.stringify(appBuildSettings(settings)),
    __SV_APP_VERSION__: JSON.stringify(version),
  };
}

export function devServerPort(settings: Map<string, string>): number {
  const fallback = 1420;
  try {
    const port = Number(new URL(settings.get("SV_DEV_SERVER_URL") ?? "").port);
    return Number.isInteger(port) && port > 0 ? port : fallback;
  } catch {
    return fallback;
  }
}
