import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { appBuildSettings, devServerPort, readBuildSettings } from "../../../build-settings";
import { buildSettings } from "../../../app/platform/buildSettings";

describe("build settings", () => {
  let dir = "";
  beforeEach(async () => {
    dir = await mkdtemp(path.join(tmpdir(), "scrivane-settings-"));
  });
  afterEach(async () => {
    await rm(dir, { recursive: true, force: true });
  });

  it("reads KEY=VALUE lines, skips comments and lets the environment win", async () => {
    const file = path.join(dir, "build-settings.env");
    await writeFile(
      file,
      [
        "# a comment line",
        "  # an indented comment",
        "SV_PIN_PEPPER=pepper=with=equals",
        " SV_DEFAULT_FIRM_NAME =Hollis & Reyes, PLLC ",
        "SV_ATTORNEY_NAME_1=Margaret A. Hollis\r",
        "SV_ATTORNEY_NAME_2=",
        "no equals sign here",
        "SV_TELEMETRY_INGEST_URL=https://file.example",
        "SV_DEV_SERVER_URL=http://localhost:5173",
      ].join("\n"),
    );
    const settings = readBuildSettings(file, { SV_TELEMETRY_INGEST_URL: "", SV_PIN_PEPPER: undefined });
    expect(appBuildSettings(settings)).toEqual({
      initialSamplePin: "",
      pinPepper: "pepper=with=equals",
      defaultFirmName: "Hollis & Reyes, PLLC ",
      attorneyNames: ["Margaret A. Hollis"],
      telemetryIngestUrl: "",
      crashUploadUrl: "",
    });
    expect(devServerPort(settings)).toBe(5173);
    expect(devServerPort(new Map())).toBe(1420);
  });

  it("compiles the repository's settings into the application tier", () => {
    expect(buildSettings).toEqual(appBuildSettings(readBuildSettings()));
  });
});
