// WordprocessingML for the pleadings: run properties, paragraph openings and
// the paragraph forms every pleading is made of. Each form takes plain text
// and escapes it here, so a value is escaped exactly once, where it enters
// the markup.
import { LINE_PITCH, SINGLE_LINE } from "./lineGrid";

/** Text made safe for an XML text node or attribute value. */
export function escapeXml(value: string | null | undefined): string {
  if (value === null || value === undefined) return "";
  return value
    .replace(/&/g, "&amp;")
    .replace(/</g, "&lt;")
    .replace(/>/g, "&gt;")
    .replace(/"/g, "&quot;")
    .replace(/'/g, "&apos;");
}

const BODY_FONT =
  '<w:rFonts w:cs="Times New Roman" w:ascii="Times New Roman" w:hAnsi="Times New Roman"/><w:sz w:val="26"/><w:szCs w:val="26"/>';

export const RUN = {
  body: BODY_FONT,
  bold: `${BODY_FONT}<w:b/>`,
  italic: `${BODY_FONT}<w:i/>`,
  italicUnderlined: `${BODY_FONT}<w:i/><w:u w:val="single"/>`,
  underlined: `${BODY_FONT}<w:u w:val="single"/>`,
} as const;

export type RunStyle = keyof typeof RUN;

export const SPACING = {
  single: `<w:spacing w:lineRule="exact" w:line="${SINGLE_LINE}"/>`,
  double: `<w:spacing w:lineRule="exact" w:line="${LINE_PITCH}"/>`,
} as const;

export const FIRST_LINE_INDENT = '<w:ind w:firstLine="720" w:end="0"/>';
export const JUSTIFIED = '<w:jc w:val="both"/>';
export const CENTRED = '<w:jc w:val="center"/>';

export interface OpeningOptions {
  spacing?: keyof typeof SPACING;
  /** Space above the paragraph, in twips. */
  before?: number;
  /** Indentation and alignment elements, in that order. */
  extra?: string;
  boldMark?: boolean;
}

export function opening({
  spacing = "single",
  before = 0,
  extra = "",
  boldMark = false,
}: OpeningOptions = {}): string {
  const spacingElement =
    before > 0 ? SPACING[spacing].replace("<w:spacing", `<w:spacing w:before="${before}"`) : SPACING[spacing];
  return `<w:pPr><w:pStyle w:val="Normal"/>${spacingElement}${extra}<w:rPr>${boldMark ? RUN.bold : RUN.body}</w:rPr></w:pPr>`;
}

/**
 * Where a single-spaced line stands: close under the line before it, or on
 * a numbered line of its own, which a line that prose follows needs (see
 * lineGrid.ts).
 */
export interface LinePlacement {
  onNumberedLine?: boolean;
}

function lineSpacing(placement: LinePlacement): keyof typeof SPACING {
  return placement.onNumberedLine === true ? "double" : "single";
}

export function textElement(text: string, preserve = false): string {
  return preserve ? `<w:t xml:space="preserve">${escapeXml(text)}</w:t>` : `<w:t>${escapeXml(text)}</w:t>`;
}

/** A run of the given style; `content` is markup (text elements, tabs). */
export function run(style: RunStyle, content: string): string {
  return `<w:r><w:rPr>${RUN[style]}</w:rPr>${content}</w:r>`;
}

export function tabs(count: number): string {
  return "<w:tab/>".repeat(count);
}

export function paragraph(pPr: string, runs: string): string {
  return `<w:p>${pPr}${runs}</w:p>`;
}

export function line(text: string, options: { bold?: boolean } & LinePlacement = {}): string {
  return paragraph(
    opening({ spacing: lineSpacing(options) }),
    run(options.bold === true ? "bold" : "body", textElement(text)),
  );
}

export function blank(options: { double?: boolean; before?: number } = {}): string {
  return paragraph(
    opening({ spacing: options.double === true ? "double" : "single", before: options.before ?? 0 }),
    "<w:r><w:rPr/></w:r>",
  );
}

export function blanks(count: number): string {
  return Array.from({ length: count }, () => blank()).join("");
}

export function centredHeading(text: string, placement: LinePlacement = {}): string {
  return paragraph(
    opening({ spacing: lineSpacing(placement), extra: CENTRED, boldMark: true }),
    run("bold", textElement(text)),
  );
}

export function titleLine(text: string): string {
  return paragraph(opening({ boldMark: true }), run("bold", textElement(text)));
}

export function tabLine(text: string): string {
  return paragraph(opening(), run("body", `<w:tab/>${textElement(text)}`));
}

export function italicLine(text: string): string {
  return paragraph(opening(), run("italic", textElement(text)));
}

export function preservedLine(text: string): string {
  return paragraph(opening(), run("body", textElement(text, true)));
}

export function signatureLine(name: string): string {
  return paragraph(
    opening(),
    run("body", tabs(5)) + run("underlined", `${textElement(`/s/ ${name}`)}${tabs(2)}`),
  );
}

export function tabbedLine(text: string): string {
  return paragraph(opening(), run("body", `${tabs(5)}${textElement(text)}`));
}

export const CLERK_PLACEHOLDER = "___________________";

export function clerkSignature(clerk: string): string {
  const name = clerk === "" ? CLERK_PLACEHOLDER : clerk;
  return paragraph(opening(), run("underlined", `${textElement(`/s/ ${name}`)}${tabs(4)}`));
}

export interface SubmittedOptions {
  /** The spaces of the underlined day blank. */
  blankWidth: number;
  month: string;
  year: string;
  indent?: boolean;
  trailingTabs?: number;
}

export function submittedParagraph(options: SubmittedOptions): string {
  const pPr = opening({
    spacing: "double",
    extra: options.indent === true ? FIRST_LINE_INDENT : "",
  });
  return paragraph(
    pPr,
    run("bold", textElement("RESPECTFULLY SUBMITTED ", true)) +
      run("body", textElement("this ", true)) +
      run("underlined", textElement(" ".repeat(options.blankWidth), true)) +
      run(
        "body",
        textElement(` day of ${options.month}, ${options.year}.`, true) + tabs(options.trailingTabs ?? 0),
      ),
  );
}

export function certificateDate(blankWidth: number, month: string, year: string): string {
  return paragraph(
    opening(),
    run("underlined", textElement(" ".repeat(blankWidth), true)) +
      run("body", textElement(` day of ${month}, ${year} to:`, true)),
  );
}

export function representationLine(otherSide: string, representation: string): string {
  return paragraph(
    opening({ extra: JUSTIFIED }),
    run("body", textElement(`${otherSide}, `, true)) + run("italicUnderlined", textElement(representation)),
  );
}

/** A double-spaced, justified body paragraph of one preserved run. */
export function bodyParagraph(text: string, extra: string = FIRST_LINE_INDENT): string {
  return paragraph(
    opening({ spacing: "double", extra: `${extra}${JUSTIFIED}` }),
    run("body", textElement(text, true)),
  );
}

export const PLEADING_NAMESPACES = [
  ["o", "urn:schemas-microsoft-com:office:office"],
  ["r", "http://schemas.openxmlformats.org/officeDocument/2006/relationships"],
  ["v", "urn:schemas-microsoft-com:vml"],
  ["w", "http://schemas.openxmlformats.org/wordprocessingml/2006/main"],
  ["w10", "urn:schemas-microsoft-com:office:word"],
  ["wp", "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing"],
  ["wps", "http://schemas.microsoft.com/office/word/2010/wordprocessingShape"],
  ["wpg", "http://schemas.microsoft.com/office/word/2010/wordprocessingGroup"],
  ["mc", "http://schemas.openxmlformats.org/markup-compatibility/2006"],
  ["wp14", "http://schemas.microsoft.com/office/word/2010/wordprocessingDrawing"],
  ["w14", "http://schemas.microsoft.com/office/word/2010/wordml"],
  ["w15", "http://schemas.microsoft.com/office/word/2012/wordml"],
] as const;

export const XML_DECLARATION = '<?xml version="1.0" encoding="UTF-8"?>\n';

/** The whole main document part of a pleading: the body followed by its section properties. */
export function pleadingDocument(body: string, headerId: string, footerId: string): string {
  const namespaces = PLEADING_NAMESPACES.map(([prefix, uri]) => `xmlns:${prefix}="${uri}"`).join(" ");
  return (
    `${XML_DECLARATION}<w:document ${namespaces} mc:Ignorable="w14 wp14 w15"><w:body>${body}` +
    pleadingSectionProperties(headerId, footerId) +
    "</w:body></w:document>"
  );
}

export function pleadingSectionProperties(headerId: string, footerId: string): string {
  return (
    `<w:sectPr><w:headerReference w:type="default" r:id="${headerId}"/>` +
    `<w:footerReference w:type="default" r:id="${footerId}"/>` +
    '<w:type w:val="nextPage"/><w:pgSz w:w="12240" w:h="15840"/>' +
    '<w:pgMar w:left="1440" w:right="1440" w:gutter="0" w:header="720" w:top="1440" w:footer="720" w:bottom="1440"/>' +
    '<w:pgNumType w:fmt="decimal"/><w:formProt w:val="false"/><w:textDirection w:val="lrTb"/>' +
    '<w:docGrid w:type="default" w:linePitch="600" w:charSpace="40960"/></w:sectPr>'
  );
}
