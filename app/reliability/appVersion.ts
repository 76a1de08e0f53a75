// Compiled in from the native project's version (see build-settings.ts), so a
// release changes it in one place for both tiers.
declare const __SV_APP_VERSION__: string;

/** The version this build reports in usage events and crash reports. */
export const APP_VERSION: string = __SV_APP_VERSION__;
