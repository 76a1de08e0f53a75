// A one-sheet Office Open XML workbook written row by row: each row's XML is
// deflated into the zip as it comes, so a sheet of a hundred thousand rows
// never exists whole in memory. Texts are inline-string cells, numbers number
// cells; nothing else (no styles, no shared strings) is needed to open it.
import { Zip, ZipDeflate } from "fflate";

const MAIN_NS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const REL_NS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const XML_HEAD = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n';

const CONTENT_TYPES = `${XML_HEAD}<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">\
<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>\
<Default Extension="xml" ContentType="application/xml"/>\
<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>\
<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>\
</Types>`;

const PACKAGE_RELS = `${XML_HEAD}<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">\
<Relationship Id="rId1" Type="${REL_NS}/officeDocument" Target="xl/workbook.xml"/></Relationships>`;

const WORKBOOK_RELS = `${XML_HEAD}<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">\
<Relationship Id="rId1" Type="${REL_NS}/worksheet" Target="worksheets/sheet1.xml"/></Relationships>`;

function workbookXml(sheetName: string): string {
  return `${XML_HEAD}<workbook xmlns="${MAIN_NS}" xmlns:r="${REL_NS}"><sheets>\
<sheet name="${escapeAttribute(sheetName)}" sheetId="1" r:id="rId1"/></sheets></workbook>`;
}

// Characters XML 1.0 cannot carry are written as the format's own "_xHHHH_"
// escapes, and a literal "_xHHHH_" has its underscore escaped, so every text
// reads back as it was.
const UNWRITABLE =
  // eslint-disable-next-line no-control-regex -- the control characters are what it finds
  /[\u0000-\u0008\u000B\u000C\u000E-\u001F\uFFFE\uFFFF]|[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]|_(?=x[0-9A-Fa-f]{4}_)/g;

// What needs care in a cell's text: the escapes above, "&" and "<" (">" too,
// which may not follow "]]"); quotes matter only in attributes.
// eslint-disable-next-line no-control-regex -- the control characters are what it finds
const NEEDS_ESCAPING = /[&<>_\u0000-\u0008\u000B\u000C\u000E-\u001F\uD800-\uDFFF\uFFFE\uFFFF]/;

function escapeText(text: string): string {
  // Most cells hold nothing to escape; testing once is far cheaper than every replace.
  if (!NEEDS_ESCAPING.test(text)) return text;
  return text
    .replace(UNWRITABLE, (char) => `_x${char.charCodeAt(0).toString(16).toUpperCase().padStart(4, "0")}_`)
    .replace(/&/g, "&amp;")
    .replace(/</g, "&lt;")
    .replace(/>/g, "&gt;");
}

function escapeAttribute(text: string): string {
  return escapeText(text).replace(/"/g, "&quot;");
}

function columnName(index: number): string {
  let name = "";
  for (let rest = index + 1; rest > 0; rest = Math.floor((rest - 1) / 26)) {
    name = String.fromCharCode(65 + ((rest - 1) % 26)) + name;
  }
  return name;
}

function cellXml(value: string | number, reference: string): string {
  if (typeof value === "number" && Number.isFinite(value)) return `<c r="${reference}"><v>${value}</v></c>`;
  return `<c r="${reference}" t="inlineStr"><is><t xml:space="preserve">${escapeText(String(value))}</t></is></c>`;
}

export interface StreamedWorkbook {
  addRow(values: readonly (string | number)[]): void;
  finish(mimeType: string): Promise<Blob>;
}

// The sheet repeats itself row after row, so the fastest level already
// shrinks it several times over; higher levels cost far more time than size.
const DEFLATE_LEVEL = 1;

/** Rows are gathered into pieces of about this many characters before they are deflated. */
const PIECE_CHARS = 256 * 1024;

export function auditWorkbook(sheetName: string): StreamedWorkbook {
  const parts: Uint8Array[] = [];
  let failure: Error | null = null;
  let settle: (() => void) | null = null;
  let ended = false;
  const zip = new Zip((error, data, final) => {
    if (error !== null) failure = error;
    else parts.push(data);
    if (error !== null || final) {
      ended = true;
      settle?.();
    }
  });
  const encoder = new TextEncoder();
  const addWhole = (name: string, text: string) => {
    const file = new ZipDeflate(name, { level: DEFLATE_LEVEL });
    zip.add(file);
    file.push(encoder.encode(text), true);
  };
  addWhole("[Content_Types].xml", CONTENT_TYPES);
  addWhole("_rels/.rels", PACKAGE_RELS);
  addWhole("xl/workbook.xml", workbookXml(sheetName));
  addWhole("xl/_rels/workbook.xml.rels", WORKBOOK_RELS);
  const sheet = new ZipDeflate("xl/worksheets/sheet1.xml", { level: DEFLATE_LEVEL });
  zip.add(sheet);

  let piece = `${XML_HEAD}<worksheet xmlns="${MAIN_NS}"><sheetData>`;
  let rowNumber = 0;
  return {
    addRow(values) {
      rowNumber += 1;
      piece += `<row r="${rowNumber}">${values.map((value, at) => cellXml(value, `${columnName(at)}${rowNumber}`)).join("")}</row>`;
      if (piece.length >= PIECE_CHARS) {
        sheet.push(encoder.encode(piece));
        piece = "";
      }
    },
    finish(mimeType) {
      sheet.push(encoder.encode(`${piece}</sheetData></worksheet>`), true);
      zip.end();
      return new Promise((resolve, reject) => {
        const done = () =>
          failure === null ? resolve(new Blob(parts as BlobPart[], { type: mimeType })) : reject(failure);
        if (ended) done();
        else settle = done;
      });
    },
  };
}
