// Firm-wide settings: the defaults an administrator sets for new cases, the
// firm's default theme, and the firm logo shown behind every screen.
import { auditEntryStatement } from "./audit";
import { errorMessageOr } from "./caseValues";
import { openDatabase, withDatabaseOr, withDatabaseOrSkip } from "./connection";
import { newId } from "./ids";
import { failed, succeeded, type OperationResult } from "./results";
import { numberOrZero, optionalTextAsEmpty, requiredText } from "./rows";
import { recordedActorId } from "./session";
import { nowIso } from "./time";

// ---------------------------------------------------------------------------
// Configuration keys and new-case defaults

export const FIRM_CONFIG_KEYS = {
  defaultTheme: "fd.default_theme",
  defaultCounty: "fd.default_county",
  defaultFirmName: "fd.default_firm_name",
  defaultFirmAddress: "fd.default_firm_address",
  defaultFirmPhone: "fd.default_firm_phone",
  defaultFirmFax: "fd.default_firm_fax",
  defaultSubmissionMonth: "fd.default_submission_month",
  defaultSubmissionYear: "fd.default_submission_year",
} as const;

/** The themes a firm may pick as its default, in picker order. */
export const THEME_IDS = [
  "parchment",
  "heather",
  "mocha",
  "ink",
  "ostrelle-paper",
  "ostrelle-blush",
  "ostrelle-mist",
  "ostrelle-deep",
] as const;

export type ThemeId = (typeof THEME_IDS)[number];

export function isThemeId(value: unknown): value is ThemeId {
  return THEME_IDS.some((id) => id === value);
}

/** Every configuration key with its value; {} without a database. */
export function listFirmConfig(): Promise<Record<string, string>> {
  return withDatabaseOr<Record<string, string>>({}, async (db) => {
    const rows = await db.select<{ key: unknown; value: unknown }>("SELECT key, value FROM firm_config");
    const config: Record<string, string> = {};
    for (const row of rows) config[requiredText(row.key)] = optionalTextAsEmpty(row.value);
    return config;
  });
}

export function setFirmConfig(key: string, value: string): Promise<void> {
  return withDatabaseOrSkip(async (db) => {
    await db.execute(
      "INSERT INTO firm_config (key, value) VALUES ($1, $2) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
      [key, value],
    );
  });
}

/**
 * The new-case form fields that take a firm default and the key each comes
 * from, in the order the settings screen writes them.
 */
export const WORKSPACE_DEFAULT_KEYS = [
  ["county", FIRM_CONFIG_KEYS.defaultCounty],
  ["firmName", FIRM_CONFIG_KEYS.defaultFirmName],
  ["firmAddress", FIRM_CONFIG_KEYS.defaultFirmAddress],
  ["firmPhone", FIRM_CONFIG_KEYS.defaultFirmPhone],
  ["firmFax", FIRM_CONFIG_KEYS.defaultFirmFax],
  ["submissionMonth", FIRM_CONFIG_KEYS.defaultSubmissionMonth],
  ["submissionYear", FIRM_CONFIG_KEYS.defaultSubmissionYear],
] as const;

export type WorkspaceDefaultField = (typeof WORKSPACE_DEFAULT_KEYS)[number][0];

/** Only the fields the firm set to something other than blank are present. */
export type FirmWorkspaceDefaults = Partial<Record<WorkspaceDefaultField, string>>;

export function workspaceDefaultsFromConfig(config: Readonly<Record<string, string>>): FirmWorkspaceDefaults {
  const defaults: FirmWorkspaceDefaults = {};
  for (const [field, key] of WORKSPACE_DEFAULT_KEYS) {
    const value = (config[key] ?? "").trim();
    if (value !== "") defaults[field] = value;
  }
  return defaults;
}

export async function loadFirmWorkspaceDefaults(): Promise<FirmWorkspaceDefaults> {
  return workspaceDefaultsFromConfig(await listFirmConfig());
}

/** A copy of the form in which every field with a non-blank firm default takes it. */
export function applyWorkspaceDefaults<Form extends Partial<Record<WorkspaceDefaultField, string>>>(
  form: Form,
  defaults: FirmWorkspaceDefaults,
): Form {
  const next = { ...form };
  for (const [field] of WORKSPACE_DEFAULT_KEYS) {
    const value = (defaults[field] ?? "").trim();
    if (value !== "") (next as Record<WorkspaceDefaultField, string>)[field] = value;
  }
  return next;
}

/** The firm's default theme, or null when unset or no longer a theme. */
export async function getFirmDefaultTheme(): Promise<ThemeId | null> {
  const value = ((await listFirmConfig())[FIRM_CONFIG_KEYS.defaultTheme] ?? "").trim();
  return isThemeId(value) ? value : null;
}

export function setFirmDefaultTheme(themeId: string): Promise<void> {
  return setFirmConfig(FIRM_CONFIG_KEYS.defaultTheme, themeId);
}

// ---------------------------------------------------------------------------
// Firm logo

export const FIRM_LOGO_CHANGED_EVENT = "scrivane:firm-logo-changed";
export const LOGO_MAX_BYTES = 512 * 1024;
export const LOGO_MIME_TYPES = ["image/png", "image/jpeg", "image/webp", "image/svg+xml"] as const;
export type LogoMimeType = (typeof LOGO_MIME_TYPES)[number];

const LOGO_FORMAT_REFUSED = "Use PNG, JPEG, WebP, or SVG under 512 KB.";
const LOGO_TOO_LARGE = "Logo must be 512 KB or smaller.";
const DEFAULT_LOGO_FILE_NAME = "logo.png";

export interface ParsedLogo {
  mimeType: LogoMimeType;
  /** Standard base64 without whitespace. */
  base64: string;
}

function isLogoMimeType(value: string): value is LogoMimeType {
  return LOGO_MIME_TYPES.some((type) => type === value);
}

const DATA_URL = /^data:([^;,]*);base64,(.*)$/is;
const BASE64_TEXT = /^[A-Za-z0-9+/]+={0,2}$/;

/**
 * Reads an uploaded image's data URL; null when it is not a base64 data URL of
 * an accepted image type. The payload must be base64 text: the size rule counts
 * its bytes, and the stored text goes back out as an image address.
 */
export function parseLogoDataUrl(dataUrl: string): ParsedLogo | null {
  const match = DATA_URL.exec(dataUrl.trim());
  if (match === null) return null;
  let mimeType = (match[1] ?? "").trim().toLowerCase();
  if (mimeType === "image/jpg") mimeType = "image/jpeg";
  if (!isLogoMimeType(mimeType)) return null;
  const base64 = (match[2] ?? "").replace(/\s+/g, "");
  if (base64 === "" || !BASE64_TEXT.test(base64)) return null;
  return { mimeType, base64 };
}

/** The exact number of bytes standard base64 text decodes to. */
export function decodedBase64Size(base64: string): number {
  const padding = base64.endsWith("==") ? 2 : base64.endsWith("=") ? 1 : 0;
  return Math.floor((base64.length * 3) / 4) - padding;
}

function announceLogoChange(): void {
  if (typeof window === "undefined") return;
  window.dispatchEvent(new Event(FIRM_LOGO_CHANGED_EVENT));
}

/** Calls `listener` whenever the logo is uploaded or removed; answers the unsubscribe. */
export function onFirmLogoChanged(listener: () => void): () => void {
  if (typeof window === "undefined") return () => {};
  const handler = (): void => listener();
  window.addEventListener(FIRM_LOGO_CHANGED_EVENT, handler);
  return () => window.removeEventListener(FIRM_LOGO_CHANGED_EVENT, handler);
}

async function storedFirmLogo(): Promise<string | null> {
  try {
    return await withDatabaseOr<string | null>(null, async (db) => {
      const [row] = await db.select<{ mime_type: unknown; data_b64: unknown }>(
        "SELECT mime_type, data_b64 FROM firm_assets WHERE asset_type = 'logo' ORDER BY uploaded_at DESC LIMIT 1",
      );
      const data = optionalTextAsEmpty(row?.data_b64);
      if (data === "") return null;
      const mimeType =
        row?.mime_type === null || row?.mime_type === undefined ? "image/png" : String(row.mime_type);
      return `data:${mimeType};base64,${data}`;
    });
  } catch {
    return null;
  }
}

/** The logo served by the page's own origin, for builds whose database holds none. */
async function servedFirmLogo(): Promise<string | null> {
  try {
    const response = await fetch("/assets?type=logo", { headers: { Accept: "image/*" } });
    if (!response.ok) return null;
    if ((response.headers.get("content-type") ?? "").includes("application/json")) {
      const body: unknown = await response.json();
      const url = typeof body === "object" && body !== null ? (body as { url?: unknown }).url : undefined;
      return typeof url === "string" ? url : null;
    }
    return URL.createObjectURL(await response.blob());
  } catch {
    return null;
  }
}

/** An image address for the firm logo, or null when there is none to show. */
export async function getFirmLogo(): Promise<string | null> {
  return (await storedFirmLogo()) ?? servedFirmLogo();
}

export async function hasStoredFirmLogo(): Promise<boolean> {
  try {
    return await withDatabaseOr(false, async (db) => {
      const [row] = await db.select<{ n: unknown }>(
        "SELECT COUNT(*) AS n FROM firm_assets WHERE asset_type = 'logo'",
      );
      return numberOrZero(row?.n) > 0;
    });
  } catch {
    return false;
  }
}

export interface FirmLogoUpload {
  dataUrl: string;
  fileName: string;
  /** Roster id of the uploader; the guest's id is written as null. */
  uploadedBy: string | null;
  personName: string;
}

/**
 * Replaces the firm logo. The new row goes in before the old ones are
 * removed, so a failure at any step leaves the firm with a logo; after
 * success exactly one remains.
 */
export async function uploadFirmLogoFromDataUrl(upload: FirmLogoUpload): Promise<OperationResult> {
  const db = await openDatabase();
  if (db === null) return failed("Firm logo upload is only available in the desktop app.");
  const logo = parseLogoDataUrl(upload.dataUrl);
  if (logo === null) return failed(LOGO_FORMAT_REFUSED);
  if (decodedBase64Size(logo.base64) > LOGO_MAX_BYTES) return failed(LOGO_TOO_LARGE);
  const fileName = upload.fileName.trim().slice(0, 200) || DEFAULT_LOGO_FILE_NAME;

  const id = newId();
  const uploadedAt = nowIso();
  try {
    await db.transaction([
      {
        query: `INSERT INTO firm_assets (id, asset_type, file_name, mime_type, data_b64, uploaded_by, uploaded_at)
       VALUES ($1, 'logo', $2, $3, $4, $5, $6)`,
        values: [id, fileName, logo.mimeType, logo.base64, recordedActorId(upload.uploadedBy), uploadedAt],
      },
      { query: "DELETE FROM firm_assets WHERE asset_type = 'logo' AND id <> $1", values: [id] },
      auditEntryStatement({
        personId: recordedActorId(upload.uploadedBy),
        personName: upload.personName,
        action: "firm_logo_uploaded",
        caseId: null,
        details: { file_name: fileName, mime_type: logo.mimeType },
      }),
    ]);
  } catch (failure) {
    return failed(errorMessageOr(failure, "Save failed."));
  }
  announceLogoChange();
  return succeeded();
}

export async function removeFirmLogo(actor: { id: string | null; name: string }): Promise<OperationResult> {
  const db = await openDatabase();
  if (db === null) return failed("Firm logo removal is only available in the desktop app.");
  try {
    await db.transaction([
      { query: "DELETE FROM firm_assets WHERE asset_type = 'logo'" },
      auditEntryStatement({
        personId: recordedActorId(actor.id),
        personName: actor.name,
        action: "firm_logo_removed",
        caseId: null,
        details: {},
      }),
    ]);
  } catch (failure) {
    return failed(errorMessageOr(failure, "Remove failed."));
  }
  announceLogoChange();
  return succeeded();
}

export const firmOperations = {
  listFirmConfig,
  setFirmConfig,
  loadFirmWorkspaceDefaults,
  getFirmDefaultTheme,
  setFirmDefaultTheme,
  getFirmLogo,
  hasStoredFirmLogo,
  uploadFirmLogoFromDataUrl,
  removeFirmLogo,
} as const;
