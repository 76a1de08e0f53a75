// The settings screen's rules: the theme the firm-default field starts on,
// the writes of "Save new case defaults", and every status line with its time.
import { describe, expect, it } from "vitest";
import {
  BACKUP_DESKTOP_ONLY,
  COUNTY_OPTIONS,
  DEFAULTS_SAVED,
  LOGO_REMOVED,
  LOGO_SAVED,
  MONTH_OPTIONS,
  PRACTICE_OPTIONS,
  THEME_APPLIED,
  THEME_OPTIONS,
  THEME_SAVED,
  activePracticeLine,
  databaseCopyFailed,
  databaseCopyFinished,
  firmDefaultsFormFrom,
  firmDefaultsWrites,
  flushFinished,
  installationIdRotated,
  logoRemoveFailed,
  logoUploadFailed,
  preselectedFirmTheme,
  telemetryConsentChanged,
  telemetryPreviewText,
} from "../../../../app/ui/settings/settingsRules";

const DEFAULT_KEYS_IN_ORDER = [
  "fd.default_county",
  "fd.default_firm_name",
  "fd.default_firm_address",
  "fd.default_firm_phone",
  "fd.default_firm_fax",
  "fd.default_submission_month",
  "fd.default_submission_year",
];

describe("the firm default theme field", () => {
  it.each([
    { stored: "ink", expected: "ink" },
    { stored: "  ostrelle-blush ", expected: "ostrelle-blush" },
    // A retired id is no longer a theme, whatever the device storage maps it to.
    { stored: "deep-green", expected: "mocha" },
    { stored: "Ink", expected: "mocha" },
    { stored: "", expected: "mocha" },
    { stored: undefined, expected: "mocha" },
  ])(
    "starts on $expected when the firm default is $stored and the device uses mocha",
    ({ stored, expected }) => {
      const config: Record<string, string> =
        stored === undefined ? { "fd.default_county": "Pima" } : { "fd.default_theme": stored };
      expect(preselectedFirmTheme(config, "mocha")).toBe(expected);
    },
  );

  it("offers the eight themes as label and note, the bare label without a note", () => {
    expect(THEME_OPTIONS.map((option) => option.label)).toEqual([
      "Parchment (Classic)",
      "Heather (Patina)",
      "Mocha",
      "Ink (Deep Green)",
      "Ostrelle Paper (Brand · warm paper)",
      "Ostrelle Bloom (Brand · soft blush)",
      "Ostrelle Mist (Brand · cool slate)",
      "Ostrelle Deep (Brand · night ink)",
    ]);
    expect(THEME_OPTIONS[5]?.value).toBe("ostrelle-blush");
  });
});

describe("the new-case defaults", () => {
  it("shows each key's stored value as it is, blank when absent", () => {
    expect(
      firmDefaultsFormFrom({
        "fd.default_theme": "ink",
        "fd.default_county": "Pima",
        "fd.default_firm_address": " 12 Main St\nTucson ",
        "fd.default_submission_year": "2026",
      }),
    ).toEqual({
      county: "Pima",
      firmName: "",
      firmAddress: " 12 Main St\nTucson ",
      firmPhone: "",
      firmFax: "",
      submissionMonth: "",
      submissionYear: "2026",
    });
  });

  it("writes the seven keys in their order, trimmed, blank as empty, and never the theme key", () => {
    const blank = firmDefaultsFormFrom({ "fd.default_theme": "ink" });
    expect(firmDefaultsWrites(blank)).toEqual(DEFAULT_KEYS_IN_ORDER.map((key) => [key, ""]));

    const filled = {
      county: "Maricopa",
      firmName: "  Hollis & Reyes PLLC ",
      firmAddress: " 12 Main St\nTucson, AZ 85701 \n",
      firmPhone: "(520) 555-0101",
      firmFax: "   ",
      submissionMonth: "March",
      submissionYear: " 2026",
    };
    expect(firmDefaultsWrites(filled)).toEqual([
      ["fd.default_county", "Maricopa"],
      ["fd.default_firm_name", "Hollis & Reyes PLLC"],
      ["fd.default_firm_address", "12 Main St\nTucson, AZ 85701"],
      ["fd.default_firm_phone", "(520) 555-0101"],
      ["fd.default_firm_fax", ""],
      ["fd.default_submission_month", "March"],
      ["fd.default_submission_year", "2026"],
    ]);
  });

  it("offers no default, then the fifteen counties and the twelve months", () => {
    expect(COUNTY_OPTIONS[0]).toEqual({ value: "", label: "No default" });
    expect(COUNTY_OPTIONS).toHaveLength(16);
    expect(COUNTY_OPTIONS[8]).toEqual({ value: "Maricopa", label: "Maricopa" });
    expect(MONTH_OPTIONS.map((option) => option.value)).toEqual([
      "",
      "January",
      "February",
      "March",
      "April",
      "May",
      "June",
      "July",
      "August",
      "September",
      "October",
      "November",
      "December",
    ]);
  });
});

describe("the practice card", () => {
  it("names the three profiles and states the active one", () => {
    expect(PRACTICE_OPTIONS).toEqual([
      { value: "family", label: "Family Law" },
      { value: "contract", label: "Contract Law" },
      { value: "criminal", label: "Criminal Law" },
    ]);
    expect(activePracticeLine({ label: "Family Law", description: "All family templates and fields." })).toBe(
      "Active profile: Family Law. All family templates and fields.",
    );
  });
});

describe("status lines", () => {
  it.each([
    {
      status: THEME_SAVED,
      text: "Firm default theme saved for this installation. County, firm, and caption defaults were not changed.",
      tone: "success",
      ms: 6000,
    },
    {
      status: THEME_APPLIED,
      text: "This app now uses the selected theme. Nothing was written to the database.",
      tone: "success",
      ms: 5000,
    },
    {
      status: DEFAULTS_SAVED,
      text: "New case and document defaults saved. Firm appearance was not changed.",
      tone: "success",
      ms: 6000,
    },
    {
      status: LOGO_SAVED,
      text: "Firm logo saved. It appears as a light watermark behind the workspace.",
      tone: "success",
      ms: 6000,
    },
    { status: LOGO_REMOVED, text: "Stored firm logo removed.", tone: "success", ms: 6000 },
    {
      status: logoUploadFailed("Use PNG, JPEG, WebP, or SVG under 512 KB."),
      text: "Use PNG, JPEG, WebP, or SVG under 512 KB.",
      tone: "error",
      ms: 8000,
    },
    { status: logoUploadFailed(""), text: "Upload failed.", tone: "error", ms: 8000 },
    {
      status: logoUploadFailed("Could not read file."),
      text: "Could not read file.",
      tone: "error",
      ms: 8000,
    },
    { status: logoRemoveFailed(" "), text: "Remove failed.", tone: "error", ms: 8000 },
    { status: logoRemoveFailed("disk I/O error"), text: "disk I/O error", tone: "error", ms: 8000 },
    { status: telemetryConsentChanged(true), text: "Telemetry collection is on.", tone: "success", ms: 4000 },
    {
      status: telemetryConsentChanged(false),
      text: "Telemetry collection is paused — events are not stored.",
      tone: "success",
      ms: 4000,
    },
    {
      status: installationIdRotated("5f0c9a1e-2b7d-4c3e-9f10-123456789abc"),
      text: "Installation ID rotated. Next transmission uses 5f0c9a1e…",
      tone: "success",
      ms: 6000,
    },
  ])("$text shows for $ms ms", ({ status, text, tone, ms }) => {
    expect(status).toEqual({ text, tone, durationMs: ms });
  });

  it.each([
    { result: { ok: true, sent: 3 }, text: "Flush complete (3 sent).", tone: "success" },
    { result: { ok: true, sent: 0 }, text: "Flush complete (0 sent).", tone: "success" },
    { result: { ok: true }, text: "Flush complete.", tone: "success" },
    {
      result: { ok: false, sent: 0, error: "Ingest endpoint refused the batch." },
      text: "Ingest endpoint refused the batch.",
      tone: "error",
    },
    { result: { ok: false }, text: "Flush failed.", tone: "error" },
    { result: { ok: false, error: "  " }, text: "Flush failed.", tone: "error" },
  ])("a flush answering $result reads “$text” for 5 s", ({ result, text, tone }) => {
    expect(flushFinished(result)).toEqual({ text, tone, durationMs: 5000 });
  });

  it("keeps the export's outcome until the next export", () => {
    expect(databaseCopyFinished("/home/ana/scrivane-backup.db", { ok: true })).toEqual({
      text: "Database copied to /home/ana/scrivane-backup.db",
      tone: "success",
    });
    expect(
      databaseCopyFinished("/home/ana/x.db", { ok: false, error: "Could not resolve the database path." }),
    ).toEqual({ text: "Could not resolve the database path.", tone: "error" });
    expect(databaseCopyFinished("/home/ana/x.db", { ok: false, error: "" })).toEqual({
      text: "Export failed.",
      tone: "error",
    });
    expect(databaseCopyFailed("")).toEqual({ text: "Export failed.", tone: "error" });
    expect(BACKUP_DESKTOP_ONLY).toEqual({
      text: "Backup is only available in the desktop app.",
      tone: "error",
    });
  });
});

describe("the queue preview", () => {
  it("prints the queued rows as JSON indented by two spaces", () => {
    const text = telemetryPreviewText([
      {
        id: 7,
        eventType: "audit_log_opened",
        occurredAt: "2026-03-01T10:00:00.000Z",
        payloadJson: '{"kind":"audit_log_opened"}',
      },
    ]);
    expect(text).toBe(
      [
        "[",
        "  {",
        '    "id": 7,',
        '    "eventType": "audit_log_opened",',
        '    "occurredAt": "2026-03-01T10:00:00.000Z",',
        '    "payloadJson": "{\\"kind\\":\\"audit_log_opened\\"}"',
        "  }",
        "]",
      ].join("\n"),
    );
    expect(telemetryPreviewText([])).toBe("[]");
  });
});
