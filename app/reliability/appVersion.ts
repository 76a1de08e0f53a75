/** The version this build reports in usage events and crash reports. */
export const APP_VERSION = "1.0.3";
