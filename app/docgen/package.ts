// Package assembly: a copy of the template's shell with its main document
// part (and for the plain letter, its footer) replaced.
import { strToU8, unzipSync, zipSync, type Zippable } from "fflate";

export const DOCX_MIME_TYPE = "application/vnd.openxmlformats-officedocument.wordprocessingml.document";

export interface DocxPackage {
  bytes: Uint8Array;
  mimeType: typeof DOCX_MIME_TYPE;
}

export class ShellUnreadableError extends Error {
  constructor(detail: string) {
    super(`The document template could not be opened (${detail}).`);
    this.name = "ShellUnreadableError";
  }
}

// The shells are packed with these settings; recompressing an untouched
// entry the same way yields the same bytes as the shell holds.
const SHELL_LEVEL = 6;
const SHELL_TIME = new Date(2026, 3, 30, 0, 0, 0);

function decodeBase64(text: string): Uint8Array {
  let binary: string;
  try {
    binary = atob(text.trim());
  } catch {
    throw new ShellUnreadableError("not base64 text");
  }
  const bytes = new Uint8Array(binary.length);
  for (let index = 0; index < binary.length; index += 1) bytes[index] = binary.charCodeAt(index);
  return bytes;
}

export function assembleDocx(
  shellBase64: string,
  documentXml: string,
  extraParts: Readonly<Record<string, string>> = {},
): DocxPackage {
  const shell = decodeBase64(shellBase64);
  const stored = new Set<string>();
  let entries: Record<string, Uint8Array>;
  try {
    entries = unzipSync(shell, {
      filter: (file) => {
        if (file.compression === 0) stored.add(file.name);
        return true;
      },
    });
  } catch (error) {
    throw new ShellUnreadableError(error instanceof Error ? error.message : "not a ZIP package");
  }
  if (!("word/document.xml" in entries)) throw new ShellUnreadableError("no main document part");

  const replacements: Record<string, string> = { ...extraParts, "word/document.xml": documentXml };
  const files: Zippable = {};
  for (const [name, data] of Object.entries(entries)) {
    const replacement = replacements[name];
    files[name] =
      replacement === undefined
        ? [data, { level: stored.has(name) ? 0 : SHELL_LEVEL, mtime: SHELL_TIME }]
        : [strToU8(replacement), { level: 0, mtime: SHELL_TIME }];
  }
  for (const [name, text] of Object.entries(replacements)) {
    if (!(name in entries)) files[name] = [strToU8(text), { level: 0, mtime: SHELL_TIME }];
  }
  return { bytes: zipSync(files), mimeType: DOCX_MIME_TYPE };
}
