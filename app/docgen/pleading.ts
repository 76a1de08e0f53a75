// The blocks every pleading opens with: the attorney block, the court title
// and the caption table.
import { type AttorneyModel, type GenerationModel } from "./model";
import { blank, blanks, centredHeading, italicLine, line, preservedLine, tabLine, titleLine } from "./markup";

type PleadingModel = Pick<
  GenerationModel<unknown>,
  "case" | "firm" | "attorneys" | "leadAttorney" | "leadAttorneyName"
>;

function firmCityLine(model: PleadingModel): string {
  return `${model.firm.firmCity}, ${model.firm.firmState} ${model.firm.firmZip}`;
}

/** Firm first, then every roster attorney: the notices a whole firm files. */
export function firmFirstAttorneyBlock(model: PleadingModel): string {
  const parts = [
    line(model.firm.firmName, { bold: true }),
    line(model.firm.firmAddress),
    line(firmCityLine(model)),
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
    line(model.firm.firmAddress),
    line(firmCityLine(model)),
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
    "<w:tr><w:trPr/>" +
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

export const MONTH_PLACEHOLDER = "___________";
export const YEAR_PLACEHOLDER = "____";

export function orDefault(value: string, fallback: string): string {
  return value.trim() === "" ? fallback : value;
}

export function isNamed(value: string): boolean {
  return value.trim() !== "";
}
