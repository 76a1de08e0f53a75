// "Save as PDF" through the real native core: the wrapper's request reaches
// scrivane-ipc, LibreOffice converts a .docx built here, and the PDF lands in
// the download folder the core was given, holding the document's text.
import { execFile } from "node:child_process";
import { readFile, readdir } from "node:fs/promises";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import { strToU8, zipSync } from "fflate";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { pdfExportAvailability, saveDocumentAsPdf } from "../../../app/platform/pdfExport";
import { installNativeBridge, type NativeBridgeSession } from "../support/nativeBridge";

const runFile = promisify(execFile);
const TEXT = "Decree of Dissolution of a Non-Covenant Marriage 8831";
const PICTURE = fileURLToPath(
  new URL("../../../resources/icons/hicolor/64x64/apps/com.tessor.scrivane.png", import.meta.url),
);

/** The smallest .docx a word processor opens: content types, the package relationship, one paragraph. */
function minimalDocx(text: string): Uint8Array {
  return zipSync({
    "[Content_Types].xml": strToU8(
      '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>' +
        '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">' +
        '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>' +
        '<Default Extension="xml" ContentType="application/xml"/>' +
        '<Override PartName="/word/document.xml" ' +
        'ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>',
    ),
    "_rels/.rels": strToU8(
      '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>' +
        '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
        '<Relationship Id="rId1" ' +
        'Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" ' +
        'Target="word/document.xml"/></Relationships>',
    ),
    "word/document.xml": strToU8(
      '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>' +
        '<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>' +
        `<w:p><w:r><w:t>${text}</w:t></w:r></w:p></w:body></w:document>`,
    ),
  });
}

describe("saving a generated document as PDF", () => {
  let session: NativeBridgeSession;
  let downloads: string;

  beforeEach(async () => {
    session = await installNativeBridge({
      env: (tempDir) => ({ SCRIVANE_DOWNLOAD_DIR: path.join(tempDir, "Downloads") }),
    });
    downloads = path.join(session.tempDir, "Downloads");
  });

  afterEach(async () => {
    const stderr = session.client.stderr;
    expect(await session.dispose(), `scrivane-ipc exit code; stderr: ${stderr}`).toBe(0);
  });

  it("lands beside the .docx's name in the download folder, text-searchable", async () => {
    expect(await pdfExportAvailability()).toEqual({ available: true });
    const outcome = await saveDocumentAsPdf("Ruiz v. Ruiz - Decree.docx", minimalDocx(TEXT));
    expect(outcome).toMatchObject({ saved: true, fileName: "Ruiz v. Ruiz - Decree.pdf", folder: downloads });

    const pdf = path.join(downloads, "Ruiz v. Ruiz - Decree.pdf");
    expect((await readFile(pdf)).subarray(0, 5).toString("latin1")).toBe("%PDF-");
    const { stdout } = await runFile("pdftotext", [pdf, "-"]);
    expect(stdout).toContain(TEXT);
  });

  it("refuses RTF sent as a .docx, which would have laid a picture from this disk into the PDF", async () => {
    const rtf = strToU8(
      `{\\rtf1\\ansi{\\field{\\*\\fldinst INCLUDEPICTURE "${PICTURE}"}{\\fldrslt }}\\par ${TEXT}\\par}`,
    );
    expect(await saveDocumentAsPdf("Ruiz v. Ruiz - Decree.docx", rtf)).toEqual({
      saved: false,
      reason: "This is not a Word document.",
    });
    await expect(readdir(downloads)).rejects.toMatchObject({ code: "ENOENT" });
  });

  it("answers a refused name with the core's sentence, saves nothing and keeps answering", async () => {
    const outcome = await saveDocumentAsPdf("../Decree.docx", minimalDocx(TEXT));
    expect(outcome).toEqual({
      saved: false,
      reason: 'The document\'s file name "../Decree.docx" contains a slash; it must be a plain file name.',
    });
    await expect(readdir(downloads)).rejects.toMatchObject({ code: "ENOENT" });
    expect(await pdfExportAvailability()).toEqual({ available: true });
  });
});
