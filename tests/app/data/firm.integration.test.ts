// @vitest-environment jsdom
// Firm configuration, the firm logo and installation preferences against the real native core.
import { describe, expect, it, vi } from "vitest";
import { ANA, BEN, auditRows, loadStores, useNativeCore } from "./caseStoreHarness";
import { refuseWrites } from "../support/nativeBridge";

useNativeCore();

/** A base64 payload that decodes to exactly `bytes` bytes. */
function payloadOf(bytes: number): string {
  return Buffer.alloc(bytes, 7).toString("base64");
}

async function loadFirm() {
  const stores = await loadStores();
  const logoRows = () =>
    stores.db.select<{
      id: string;
      file_name: string;
      mime_type: string;
      data_b64: string;
      uploaded_by: string | null;
    }>("SELECT id, file_name, mime_type, data_b64, uploaded_by FROM firm_assets WHERE asset_type = 'logo'");
  return { ...stores, logoRows };
}

describe("firm configuration", () => {
  it("stores keys, gives the new-case defaults that are not blank, and applies them trimmed", async () => {
    const { firm, DataStore } = await loadFirm();
    await firm.setFirmConfig("fd.default_county", "   ");
    await firm.setFirmConfig("fd.default_firm_name", " Marsh & Vale ");
    await firm.setFirmConfig("fd.default_submission_year", "2027");
    await firm.setFirmConfig("fd.default_submission_year", "2028");
    expect(await DataStore.listFirmConfig()).toEqual({
      "fd.default_county": "   ",
      "fd.default_firm_name": " Marsh & Vale ",
      "fd.default_submission_year": "2028",
    });

    const defaults = await firm.loadFirmWorkspaceDefaults();
    expect(defaults).toEqual({ firmName: "Marsh & Vale", submissionYear: "2028" });
    const blank = { county: "", firmName: "Default Firm", submissionYear: "2026", judgeName: "" };
    expect(firm.applyWorkspaceDefaults(blank, defaults)).toEqual({
      county: "",
      firmName: "Marsh & Vale",
      submissionYear: "2028",
      judgeName: "",
    });
    expect(blank.firmName).toBe("Default Firm");
  });

  it.each([
    [" ink ", "ink"],
    ["deep-green", null],
    ["", null],
  ])("reads the firm default theme %j as %j", async (stored, expected) => {
    const { firm, DataStore } = await loadFirm();
    await firm.setFirmDefaultTheme(stored);
    expect(await DataStore.getFirmDefaultTheme()).toBe(expected);
    expect((await firm.listFirmConfig())["fd.default_theme"]).toBe(stored);
  });

  it("keeps installation preferences by key", async () => {
    const { DataStore } = await loadFirm();
    expect(await DataStore.getAppPreference("telemetry_fail_streak")).toBeNull();
    await DataStore.setAppPreference("telemetry_fail_streak", "2");
    await DataStore.setAppPreference("telemetry_fail_streak", "0");
    expect(await DataStore.getAppPreference("telemetry_fail_streak")).toBe("0");
  });
});

describe("the firm logo", () => {
  it("stores an upper-case JPG type as image/jpeg, serves it as a data URL and tells the views", async () => {
    const { firm, db, logoRows } = await loadFirm();
    const heard = vi.fn();
    const stop = firm.onFirmLogoChanged(heard);
    const payload = payloadOf(30);
    const split = `${payload.slice(0, 10)}\n  ${payload.slice(10)}`;

    const result = await firm.uploadFirmLogoFromDataUrl({
      dataUrl: `  DATA:IMAGE/JPG;BASE64,${split}  `,
      fileName: `  ${"x".repeat(230)}.jpg `,
      uploadedBy: ANA.id,
      personName: ANA.name,
    });
    expect(result).toEqual({ ok: true });
    expect(heard).toHaveBeenCalledTimes(1);
    const [row] = await logoRows();
    expect(row).toMatchObject({ mime_type: "image/jpeg", data_b64: payload, uploaded_by: ANA.id });
    expect(row?.file_name).toBe("x".repeat(200));
    expect(await firm.getFirmLogo()).toBe(`data:image/jpeg;base64,${payload}`);
    expect(await firm.hasStoredFirmLogo()).toBe(true);
    expect((await auditRows(db)).at(-1)).toEqual({
      action: "firm_logo_uploaded",
      person_id: ANA.id,
      person_name: ANA.name,
      case_id: null,
      details_json: JSON.stringify({ file_name: "x".repeat(200), mime_type: "image/jpeg" }),
    });

    stop();
    expect(await firm.removeFirmLogo(BEN)).toEqual({ ok: true });
    expect(heard).toHaveBeenCalledTimes(1);
    expect(await logoRows()).toEqual([]);
    expect(await firm.hasStoredFirmLogo()).toBe(false);
    expect((await auditRows(db)).at(-1)).toMatchObject({
      action: "firm_logo_removed",
      person_id: BEN.id,
      details_json: "{}",
    });
  });

  it.each([
    ["a GIF", `data:image/gif;base64,${payloadOf(10)}`, "Use PNG, JPEG, WebP, or SVG under 512 KB."],
    [
      "a payload that is not base64",
      "data:image/png;base64,<svg onload=x>",
      "Use PNG, JPEG, WebP, or SVG under 512 KB.",
    ],
    ["an empty payload", "data:image/png;base64,  \n ", "Use PNG, JPEG, WebP, or SVG under 512 KB."],
    ["524289 bytes", `data:image/png;base64,${payloadOf(524289)}`, "Logo must be 512 KB or smaller."],
  ])("refuses %s and keeps the stored logo", async (_label, dataUrl, error) => {
    const { firm, logoRows } = await loadFirm();
    await firm.uploadFirmLogoFromDataUrl({
      dataUrl: `data:image/png;base64,${payloadOf(3)}`,
      fileName: "",
      uploadedBy: null,
      personName: "Guest",
    });
    const before = await logoRows();
    expect(before.map((row) => row.file_name)).toEqual(["logo.png"]);
    expect(
      await firm.uploadFirmLogoFromDataUrl({
        dataUrl,
        fileName: "x",
        uploadedBy: ANA.id,
        personName: ANA.name,
      }),
    ).toEqual({
      ok: false,
      error,
    });
    expect(await logoRows()).toEqual(before);
  });

  it("accepts exactly 512 KB, and two uploads leave one row, the second", async () => {
    const { firm, logoRows } = await loadFirm();
    const largest = payloadOf(524288);
    expect(firm.decodedBase64Size(largest)).toBe(524288);
    expect(
      await firm.uploadFirmLogoFromDataUrl({
        dataUrl: `data:image/webp;base64,${largest}`,
        fileName: "big.webp",
        uploadedBy: ANA.id,
        personName: ANA.name,
      }),
    ).toEqual({ ok: true });
    expect(
      await firm.uploadFirmLogoFromDataUrl({
        dataUrl: `data:image/svg+xml;base64,${payloadOf(40)}`,
        fileName: "mark.svg",
        uploadedBy: BEN.id,
        personName: BEN.name,
      }),
    ).toEqual({ ok: true });
    expect((await logoRows()).map((row) => [row.file_name, row.mime_type])).toEqual([
      ["mark.svg", "image/svg+xml"],
    ]);
  });

  it.each([
    ["the insert", "BEFORE INSERT" as const, ["old.png"]],
    ["the removal of the old logo", "BEFORE DELETE" as const, ["old.png"]],
  ])("keeps the old logo alone when %s fails, and reports 'Save failed.'", async (_label, when, kept) => {
    const { firm, db, logoRows } = await loadFirm();
    await firm.uploadFirmLogoFromDataUrl({
      dataUrl: `data:image/png;base64,${payloadOf(3)}`,
      fileName: "old.png",
      uploadedBy: ANA.id,
      personName: ANA.name,
    });
    await refuseWrites("refuse_logo", when, "firm_assets", "disk I/O error");
    const heard = vi.fn();
    firm.onFirmLogoChanged(heard);

    expect(
      await firm.uploadFirmLogoFromDataUrl({
        dataUrl: `data:image/png;base64,${payloadOf(6)}`,
        fileName: "new.png",
        uploadedBy: ANA.id,
        personName: ANA.name,
      }),
    ).toEqual({
      ok: false,
      error: "Save failed.",
    });
    expect((await logoRows()).map((row) => row.file_name).sort()).toEqual(kept);
    expect(await firm.getFirmLogo()).toMatch(/^data:image\/png;base64,/);
    expect(heard).not.toHaveBeenCalled();
    expect((await auditRows(db)).filter((entry) => entry.action === "firm_logo_uploaded")).toHaveLength(1);
  });
});
