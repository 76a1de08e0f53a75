// The blocks every pleading opens with: the attorney block, the court title
// and the caption table.
import { hasCityLine, type AttorneyModel, type GenerationModel } from "./model";
import { LINE_PITCH, SINGLE_LINE, paddingToNextNumber } from "./lineGrid";
import { blank, blanks, centredHeading, italicLine, line, preservedLine, tabLine, titleLine } from "./markup";

type PleadingModel = Pick<
  GenerationModel<unknown>,
  "case" | "firm" | "attorneys" | "leadAttorney" | "leadAttorneyName"
>;

/**
 * The firm's address as a letterhead prints it: the street, then the city
 * line when the address names a city, state or ZIP. An address that does
 * not parse stands whole on its one line.
 */
function firmAddressLines(model: PleadingModel): string[] {
  const firm = model.firm;
  const street = firm.firmStreet.trim() === "" ? [] : [line(firm.firmStreet)];
  if (!hasCityLine({ city: firm.firmCity, state: firm.firmState, zip: firm.firmZip })) return street;
  return [...street, line(`${firm.firmCity}, ${firm.firmState} ${firm.firmZip}`)];
}

/** Firm first, then every roster attorney: the notices a whole firm files. */
export function firmFirstAttorneyBlock(model: PleadingModel): string {
  const parts = [
    line(model.firm.firmName, { bold: true }),
    ...firmAddressLines(model),
    line(`Telephone: ${model.firm.firmPhone}`),
    line(`Facsimile: ${model.firm.firmFax}`),
  ];
  for (const attorney of model.attorneys) {
    if (attorney.email !== "") parts.push(line(`Email: ${attorney.email}`));
  }
  parts.push(blank());
  for (const attorney of model.attorneys) {
    if (attorney.name === "") continue;
    const label = attorney.barNo === "" ? attorney.name : `${attorney.name} (Bar No. ${attorney.barNo})`;
    parts.push(line(label, { bold: true }));
  }
  parts.push(blank(), italicLine(`Attorneys for ${model.case.clientRole}`), blank());
  return parts.join("");
}

/** The attorney of record as the lead-first pleadings name them. */
export function pleadingLead(model: PleadingModel): AttorneyModel {
  const name = model.leadAttorneyName.trim();
  if (name === "") return model.leadAttorney;
  return model.attorneys.find((attorney) => attorney.name === name) ?? { name, barNo: "", email: "" };
}

/** The attorney of record first: filings made by one lawyer. */
export function leadFirstAttorneyBlock(model: PleadingModel): string {
  const lead = pleadingLead(model);
  return [
    line(`${lead.name} (Bar No. ${lead.barNo})`),
    line(model.firm.firmName, { bold: true }),
    ...firmAddressLines(model),
    line(`Telephone: ${model.firm.firmPhone}`),
    line(`Facsimile: ${model.firm.firmFax}`),
    line(`Email: ${lead.email}`),
    italicLine(`Attorney for ${model.case.clientRole}`),
    blank(),
  ].join("");
}

export function courtTitle(county: string, options: { blankBetween: boolean }): string {
  return (
    centredHeading("IN THE SUPERIOR COURT OF THE STATE OF ARIZONA") +
    (options.blankBetween ? blank() : "") +
    centredHeading(`IN AND FOR THE COUNTY OF ${county.toUpperCase()}`) +
    blank()
  );
}

export interface CaptionOptions {
  heading: string;
  petitionerName: string;
  respondentName: string;
  caseNumberText: string;
  titleLines: readonly string[];
  blanksAfterTitle: number;
}

export function captionHeading(matterCaptionType: string): string {
  return matterCaptionType === "marriage" ? "In re the Marriage of:" : "In re the Matter of:";
}

const NO_BORDERS = "<w:tcBorders/>";

function cell(width: number, borders: string, content: string): string {
  return `<w:tc><w:tcPr><w:tcW w:w="${width}" w:type="dxa"/>${borders}</w:tcPr>${content}</w:tc>`;
}

/**
 * About how many 13-point capitals fit on one line of a caption cell; fewer
 * than really fit, so a long name or title is never counted short.
 */
const CAPTION_CELL_CHARACTERS = 24;

/** The lines a text takes when wrapped at spaces into lines of `width` characters. */
function wrappedLineCount(text: string, width: number): number {
  let lines = 1;
  let length = 0;
  for (const word of text.split(/\s+/).filter((piece) => piece !== "")) {
    if (length > 0 && length + 1 + word.length <= width) {
      length += 1 + word.length;
      continue;
    }
    if (length > 0) lines += 1;
    // A word longer than the line is broken across as many lines as it needs.
    lines += Math.ceil(word.length / width) - 1;
    length = word.length - (Math.ceil(word.length / width) - 1) * width;
  }
  return lines;
}

/**
 * The caption row's height: its tallest cell, counting wrapped names and
 * titles, rounded up to whole numbered lines, so the prose after the caption
 * starts on a number. A row may grow past it but never shrinks below it.
 */
function captionRowHeight(options: CaptionOptions): number {
  const cellLines = (texts: readonly string[]) =>
    texts.reduce((sum, text) => sum + wrappedLineCount(text, CAPTION_CELL_CHARACTERS), 0);
  const parties =
    cellLines([`${options.petitionerName.toUpperCase()},`, `${options.respondentName.toUpperCase()},`]) + 10;
  const title = cellLines([options.caseNumberText, ...options.titleLines]) + 2 + options.blanksAfterTitle;
  const lines = Math.max(12, parties, title);
  return Math.ceil((lines * SINGLE_LINE) / LINE_PITCH) * LINE_PITCH;
}

export function captionTable(options: CaptionOptions): string {
  const parties = [
    line(options.heading),
    blank(),
    line(`${options.petitionerName.toUpperCase()},`),
    blank(),
    tabLine("Petitioner,"),
    blank(),
    tabLine("and"),
    blank(),
    line(`${options.respondentName.toUpperCase()},`),
    blank(),
    tabLine("Respondent."),
    blank(),
  ].join("");
  const bracket = Array.from({ length: 12 }, () => line(")")).join("");
  const title =
    preservedLine(options.caseNumberText) +
    blanks(2) +
    options.titleLines.map((text) => titleLine(text)).join("") +
    blanks(options.blanksAfterTitle);
  const cellMargins = ["top", "left", "bottom", "right"]
    .map((side) => `<w:${side} w:w="0" w:type="dxa"/>`)
    .join("");
  return (
    '<w:tbl><w:tblPr><w:tblW w:w="9700" w:type="dxa"/><w:jc w:val="start"/><w:tblInd w:w="0" w:type="dxa"/>' +
    `<w:tblLayout w:type="fixed"/><w:tblCellMar>${cellMargins}</w:tblCellMar></w:tblPr>` +
    '<w:tblGrid><w:gridCol w:w="4542"/><w:gridCol w:w="276"/><w:gridCol w:w="4882"/></w:tblGrid>' +
    `<w:tr><w:trPr><w:trHeight w:val="${captionRowHeight(options)}" w:hRule="atLeast"/></w:trPr>` +
    cell(
      4542,
      '<w:tcBorders><w:bottom w:val="single" w:sz="4" w:space="0" w:color="000000"/></w:tcBorders>',
      parties,
    ) +
    cell(276, NO_BORDERS, bracket) +
    cell(4882, NO_BORDERS, title) +
    "</w:tr></w:tbl>"
  );
}

/**
 * The block that opens every pleading (attorney block, court title, caption)
 * and the double Blank after it, which starts on the next numbered line so
 * the prose below stands on the numbers.
 */
export function pleadingOpening(...blocks: string[]): string {
  const opening = blocks.join("");
  return opening + blank({ double: true, before: paddingToNextNumber(opening) });
}

export const MONTH_PLACEHOLDER = "___________";
export const YEAR_PLACEHOLDER = "____";

export function orDefault(value: string, fallback: string): string {
  return value.trim() === "" ? fallback : value;
}

export function isNamed(value: string): boolean {
  return value.trim() !== "";
}
