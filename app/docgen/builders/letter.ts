// The client letter that accompanies a notice of withdrawal: one page, on the
// firm's letterhead or plain.
import {
  LETTER_CLAUSES,
  assembleBody,
  invokeClause,
  type ClauseInvocation,
  type GeneratedXml,
} from "../clauses";
import { longDate } from "../dates";
import { XML_DECLARATION, escapeXml } from "../markup";
import { type GenerationModel, type LetterFields } from "../model";
import { isTrueFlag } from "../petitionDraft";

export const LETTER_DATE_PLACEHOLDER = "_____ __, 2026";
const SIGNATURE_INDENT = '<w:ind w:left="4320"/>';

function runProperties(halfPoints: number): string {
  return `<w:rPr><w:rFonts w:ascii="Times New Roman" w:hAnsi="Times New Roman" w:cs="Times New Roman"/><w:sz w:val="${halfPoints}"/><w:szCs w:val="${halfPoints}"/></w:rPr>`;
}

function letterParagraph(text: string, options: { pPr?: string; halfPoints?: number } = {}): string {
  const pPr = options.pPr === undefined ? "" : `<w:pPr>${options.pPr}</w:pPr>`;
  return `<w:p>${pPr}<w:r>${runProperties(options.halfPoints ?? 24)}<w:t xml:space="preserve">${escapeXml(text)}</w:t></w:r></w:p>`;
}

function emptyParagraph(halfPoints = 24): string {
  return `<w:p><w:r>${runProperties(halfPoints)}</w:r></w:p>`;
}

export function hasLetterhead(fields: Pick<LetterFields, "includeLetterhead">): boolean {
  return isTrueFlag(fields.includeLetterhead);
}

/** The footer that replaces the letterhead when the letter is printed plain. */
export const EMPTY_LETTER_FOOTER = `${XML_DECLARATION}<w:ftr xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:p><w:r><w:t></w:t></w:r></w:p></w:ftr>`;

function letterSectionProperties(letterhead: boolean): string {
  const footer = letterhead ? '<w:footerReference w:type="default" r:id="rId8"/>' : "";
  const top = letterhead ? 634 : 1440;
  const bottom = letterhead ? 1800 : 1440;
  return (
    `<w:sectPr>${footer}<w:pgSz w:w="12240" w:h="15840"/>` +
    `<w:pgMar w:top="${top}" w:right="1440" w:bottom="${bottom}" w:left="1440" w:header="720" w:footer="720" w:gutter="0"/>` +
    '<w:cols w:space="720"/><w:docGrid w:linePitch="360"/></w:sectPr>'
  );
}

export function generateLetterXml(model: GenerationModel<LetterFields>): GeneratedXml {
  const fields = model.docFields;
  const lead = model.leadAttorney;
  const right = '<w:jc w:val="right"/>';
  const clientEmail = fields.clientEmail.trim();
  const clauseParagraph = (invocation: ClauseInvocation): ClauseInvocation => ({
    ...invocation,
    xml:
      letterParagraph(invocation.xml, { pPr: `<w:ind w:firstLine="720"/><w:jc w:val="both"/>` }) +
      emptyParagraph(),
  });
  const body = assembleBody([
    letterParagraph(lead.name, { pPr: right, halfPoints: 28 }),
    letterParagraph("Attorney at Law", { pPr: right, halfPoints: 26 }),
    emptyParagraph(18),
    letterParagraph(lead.email, { pPr: right, halfPoints: 20 }),
    emptyParagraph(),
    emptyParagraph(),
    emptyParagraph(),
    letterParagraph(longDate(fields.letterDate) || LETTER_DATE_PLACEHOLDER, {
      pPr: '<w:jc w:val="center"/>',
    }),
    emptyParagraph(),
    letterParagraph(fields.clientName.trim() || model.case.petitionerName),
    clientEmail !== "" && letterParagraph(clientEmail),
    emptyParagraph(),
    letterParagraph(`Dear ${fields.clientFirstName.trim() || "Client"}:`),
    emptyParagraph(),
    ...LETTER_CLAUSES.map((clause) => clauseParagraph(invokeClause(clause, model))),
    letterParagraph("Sincerely yours,", { pPr: SIGNATURE_INDENT }),
    emptyParagraph(),
    emptyParagraph(),
    emptyParagraph(),
    letterParagraph(lead.name, { pPr: SIGNATURE_INDENT }),
    letterParagraph("Attorney at Law", { pPr: SIGNATURE_INDENT }),
  ]);
  const xml =
    `${XML_DECLARATION}<w:document xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" ` +
    'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" ' +
    'xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" ' +
    'xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" ' +
    'xmlns:w14="http://schemas.microsoft.com/office/word/2010/wordml" mc:Ignorable="w14">' +
    `<w:body>${body.xml}${letterSectionProperties(hasLetterhead(fields))}</w:body></w:document>`;
  return { xml, clauseUses: body.clauseUses };
}
