// Packs the DOCX shells from their readable sources (app/docgen/shells/<type>/)
// into ZIP packages, and serves them to the application as base64 text through
// the module "virtual:scrivane-docx-shells". Packing is deterministic: entries
// in manifest order, fixed timestamps, fixed compression, so the same sources
// always give the same bytes.
import { readFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { zipSync, type Zippable } from "fflate";
import type { Plugin } from "vite";

export const SHELL_TYPES = ["noa", "withdrawal", "nsc", "petition", "wdletter"] as const;
export const SHELLS_DIR = fileURLToPath(new URL("../app/docgen/shells/", import.meta.url));

const MODULE_ID = "virtual:scrivane-docx-shells";
const RESOLVED_ID = `\0${MODULE_ID}`;

interface ManifestEntry {
  /** The part name inside the package. */
  name: string;
  /** The source file relative to the shell's folder; the part name when absent. */
  source?: string;
  /** Already compressed data (images) is stored as it is. */
  store?: boolean;
}

// Built from local components so that the DOS time written is the same in
// every time zone.
const FIXED_TIME = new Date(2026, 3, 30, 0, 0, 0);

function manifestOf(type: string): ManifestEntry[] {
  const text = readFileSync(path.join(SHELLS_DIR, type, "manifest.json"), "utf8");
  return (JSON.parse(text) as { entries: ManifestEntry[] }).entries;
}

export function shellSourceFiles(type: string): string[] {
  return [
    path.join(SHELLS_DIR, type, "manifest.json"),
    ...manifestOf(type).map((entry) => path.resolve(SHELLS_DIR, type, entry.source ?? entry.name)),
  ];
}

export function packDocxShell(type: string): Uint8Array {
  const files: Zippable = {};
  for (const entry of manifestOf(type)) {
    const data = new Uint8Array(readFileSync(path.resolve(SHELLS_DIR, type, entry.source ?? entry.name)));
    files[entry.name] = [data, { level: entry.store === true ? 0 : 6, mtime: FIXED_TIME }];
  }
  return zipSync(files);
}

export function packAllShells(): Record<(typeof SHELL_TYPES)[number], string> {
  const packed = {} as Record<(typeof SHELL_TYPES)[number], string>;
  for (const type of SHELL_TYPES) packed[type] = Buffer.from(packDocxShell(type)).toString("base64");
  return packed;
}

export function docxShellsPlugin(): Plugin {
  return {
    name: "scrivane-docx-shells",
    resolveId: (id) => (id === MODULE_ID ? RESOLVED_ID : null),
    load(id) {
      if (id !== RESOLVED_ID) return null;
      for (const type of SHELL_TYPES) for (const file of shellSourceFiles(type)) this.addWatchFile(file);
      return `export const DOCX_SHELLS = ${JSON.stringify(packAllShells())};\n`;
    },
  };
}
