import { strFromU8, unzipSync, zipSync } from "fflate";
import { describe, expect, it } from "vitest";
import { getTemplate, listTemplates } from "../../../app/docgen/catalogue";
import { buildDocument } from "../../../app/docgen/generate";
import { DOCX_MIME_TYPE, ShellUnreadableError, assembleDocx } from "../../../app/docgen/package";
import { packDocxShell } from "../../../scripts/docx-shells";
import { ROSTER, form, parseXml } from "./fixtures";

interface RawEntry {
  name: string;
  method: number;
  /** The local header and data exactly as stored. */
  record: Uint8Array;
}

/** Reads a ZIP's local records in order, without inflating anything. */
function rawEntries(bytes: Uint8Array): RawEntry[] {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const entries: RawEntry[] = [];
  let offset = 0;
  while (view.getUint32(offset, true) === 0x04034b50) {
    const method = view.getUint16(offset + 8, true);
    const compressedSize = view.getUint32(offset + 18, true);
    const nameLength = view.getUint16(offset + 26, true);
    const extraLength = view.getUint16(offset + 28, true);
    const name = strFromU8(bytes.subarray(offset + 30, offset + 30 + nameLength));
    const end = offset + 30 + nameLength + extraLength + compressedSize;
    entries.push({ name, method, record: bytes.subarray(offset, end) });
    offset = end;
  }
  return entries;
}

function shellBytes(type: string): Uint8Array {
  return Uint8Array.from(atob(getTemplate(type)?.templateB64 ?? ""), (char) => char.charCodeAt(0));
}

const PETITION_DRAFT = JSON.stringify({ marriageDate: "2015-06-20", marriageLocation: "Sedona, Arizona" });
const CASES: [string, { includeLetterhead?: string }][] = [
  ["noa", {}],
  ["nsc", {}],
  ["withdrawal", {}],
  ["petition", {}],
  ["wdletter", { includeLetterhead: "true" }],
  ["wdletter", { includeLetterhead: "false" }],
];

describe("generated packages", () => {
  it.each(CASES)(
    "%s %j: unzips, parses, keeps the shell's order and untouched entries",
    (type, letterFields) => {
      const built = buildDocument({
        templateType: type,
        form: form({ petitionDraftJson: PETITION_DRAFT }),
        roster: ROSTER,
        letterFields,
      });
      expect(built.mimeType).toBe(DOCX_MIME_TYPE);
      const shell = rawEntries(shellBytes(type));
      const output = rawEntries(built.bytes);
      expect(output.map((entry) => entry.name)).toEqual(shell.map((entry) => entry.name));

      const replaced = new Set(["word/document.xml"]);
      if (letterFields.includeLetterhead === "false") replaced.add("word/footer1.xml");
      output.forEach((entry, index) => {
        if (replaced.has(entry.name)) expect(entry.method, entry.name).toBe(0);
        else expect(entry.record, entry.name).toEqual(shell[index]?.record);
      });

      const parts = unzipSync(built.bytes);
      for (const [name, data] of Object.entries(parts)) {
        if (name.endsWith(".xml") || name.endsWith(".rels")) parseXml(strFromU8(data));
      }
      const documentXml = strFromU8(parts["word/document.xml"] ?? new Uint8Array());
      expect(documentXml).toMatch(/lopez/i);
      const relationships = parseXml(strFromU8(parts["word/_rels/document.xml.rels"] ?? new Uint8Array()));
      const targets = new Map(
        Array.from(relationships.getElementsByTagName("Relationship"), (rel) => [
          rel.getAttribute("Id"),
          rel.getAttribute("Target"),
        ]),
      );
      for (const [, id] of documentXml.matchAll(/<w:(?:header|footer)Reference [^>]*r:id="(rId\d+)"/g)) {
        const target = targets.get(id ?? "");
        expect(target, id ?? "").toMatch(/^(header|footer)\d\.xml$/);
        expect(parts[`word/${target ?? ""}`], target ?? "").toBeDefined();
      }
      if (letterFields.includeLetterhead === "false") {
        expect(strFromU8(parts["word/footer1.xml"] ?? new Uint8Array())).not.toContain("drawing");
      }
    },
  );

  it("puts the letterhead image in the letter shell, a full page at 2550 by 3300 pixels", () => {
    const parts = unzipSync(shellBytes("wdletter"));
    const image = parts["word/media/image1.jpeg"] ?? new Uint8Array();
    expect(Array.from(image.subarray(0, 3))).toEqual([0xff, 0xd8, 0xff]);
    let offset = 2;
    let size: [number, number] | null = null;
    while (offset < image.length && size === null) {
      const marker = image[offset + 1] ?? 0;
      const length = ((image[offset + 2] ?? 0) << 8) | (image[offset + 3] ?? 0);
      if (marker >= 0xc0 && marker <= 0xc2) {
        size = [
          ((image[offset + 7] ?? 0) << 8) | (image[offset + 8] ?? 0),
          ((image[offset + 5] ?? 0) << 8) | (image[offset + 6] ?? 0),
        ];
      }
      offset += 2 + length;
    }
    expect(size).toEqual([2550, 3300]);
    const footerRels = strFromU8(parts["word/_rels/footer1.xml.rels"] ?? new Uint8Array());
    expect(footerRels).toContain('Id="rId1"');
    expect(footerRels).toContain('Target="media/image1.jpeg"');
    expect(strFromU8(parts["word/footer1.xml"] ?? new Uint8Array())).toContain(
      '<wp:extent cx="7771765" cy="10057130"/>',
    );
  });

  it("packs every shell the same way twice, with its placeholder sections matching the builder's", () => {
    for (const { type, templateB64 } of listTemplates()) {
      const packed = packDocxShell(type);
      expect(packDocxShell(type)).toEqual(packed);
      expect(Buffer.from(packed).toString("base64")).toBe(templateB64);
      const placeholder = strFromU8(unzipSync(packed)["word/document.xml"] ?? new Uint8Array());
      const generated = buildDocument({
        templateType: type,
        form: form({ petitionDraftJson: PETITION_DRAFT }),
        roster: ROSTER,
      });
      const generatedXml = strFromU8(unzipSync(generated.bytes)["word/document.xml"] ?? new Uint8Array());
      const sectionOf = (xml: string) => /<w:sectPr>[\s\S]*<\/w:sectPr>/.exec(xml)?.[0];
      expect(sectionOf(placeholder), type).toBe(sectionOf(generatedXml));
    }
  });
});

describe("assembleDocx", () => {
  const tinyShell = btoa(
    String.fromCharCode(
      ...zipSync({
        "a.xml": new Uint8Array([60, 97, 47, 62]),
        "word/document.xml": new Uint8Array([60, 120, 47, 62]),
      }),
    ),
  );

  it("adds further parts after the shell's own and replaces named ones", () => {
    const { bytes } = assembleDocx(tinyShell, "<doc/>", { "a.xml": "<b/>", "word/extra.xml": "<c/>" });
    const parts = unzipSync(bytes);
    expect(Object.keys(parts)).toEqual(["a.xml", "word/document.xml", "word/extra.xml"]);
    expect(strFromU8(parts["a.xml"] ?? new Uint8Array())).toBe("<b/>");
    expect(strFromU8(parts["word/document.xml"] ?? new Uint8Array())).toBe("<doc/>");
  });

  it.each([
    ["text that is not base64", "not base64 ###"],
    ["base64 that is not a ZIP", btoa("plain text, no archive")],
    [
      "a ZIP without a main document part",
      btoa(String.fromCharCode(...zipSync({ "a.xml": new Uint8Array([1]) }))),
    ],
  ])("fails on %s", (_case, shell) => {
    expect(() => assembleDocx(shell, "<doc/>")).toThrow(ShellUnreadableError);
  });

  it("refuses to build without a known template", () => {
    expect(() => buildDocument({ templateType: "", form: form(), roster: ROSTER })).toThrow(
      "No template selected.",
    );
    expect(() => buildDocument({ templateType: "firm-custom", form: form(), roster: ROSTER })).toThrow(
      "Unknown template.",
    );
  });
});
