// Values fixed when the application tier is built (build-settings.env, or the
// environment variable of the same name at build time).

export interface BuildSettings {
  readonly initialSamplePin: string;
  readonly pinPepper: string;
  readonly defaultFirmName: string;
  readonly attorneyNames: readonly string[];
  /** Empty: usage events never leave the machine. */
  readonly telemetryIngestUrl: string;
  /** Empty: crash reports never leave the machine. */
  readonly crashUploadUrl: string;
}

/** The name of the build setting that holds `crashUploadUrl`, as people set it. */
export const CRASH_UPLOAD_URL_SETTING = "SV_CRASH_UPLOAD_URL";

/** The name of the build setting that holds `telemetryIngestUrl`, as people set it. */
export const TELEMETRY_INGEST_URL_SETTING = "SV_TELEMETRY_INGEST_URL";

declare const __SV_BUILD_SETTINGS__: BuildSettings;

export const buildSettings: BuildSettings = Object.freeze({
  ...__SV_BUILD_SETTINGS__,
  attorneyNames: Object.freeze([...__SV_BUILD_SETTINGS__.attorneyNames]),
});
