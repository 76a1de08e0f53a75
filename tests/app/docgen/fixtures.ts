// A small firm and case used across the document tests, and readers that turn
// generated markup back into the text a reader of the document sees.
import { unzipSync, strFromU8 } from "fflate";
import { JSDOM } from "jsdom";
import type { WorkspaceFormInput } from "../../../app/data/workspaceForm";
import type { RosterProfileInput } from "../../../app/docgen/inputs";

export const ROSTER: readonly RosterProfileInput[] = [
  {
    id: "p-1",
    name: "Margaret A. Hollis",
    role: "attorney",
    barNumber: "021345",
    email: "mhollis@hollisreyes.example",
    isAdmin: true,
  },
  {
    id: "p-2",
    name: "Lena Ortiz",
    role: "paralegal",
    barNumber: null,
    email: "lortiz@hollisreyes.example",
    isAdmin: false,
  },
  { id: "p-3", name: "Daniel R. Reyes", role: "attorney", barNumber: "019876", email: "", isAdmin: false },
];

/** The longest petition draft the benchmarks build: children, community waste, a former name. */
export const LONGEST_PETITION_DRAFT = {
  marriageDate: "2015-06-20",
  marriageLocation: "Sedona, Arizona",
  hasChildren: true,
  childrenResideWith: "MOTHER",
  children: [
    { name: "Lucia Lopez", dob: "2017-02-03", residenceAddress: "12 Palo Verde Court\nTempe, AZ 85281" },
    { name: "Mateo Lopez", dob: "2019-11-30", residenceAddress: "12 Palo Verde Court\nTempe, AZ 85281" },
  ],
  communityWaste: true,
  formerName: "Anna Garcia",
  childAddresses: "12 Palo Verde Court\nTempe, AZ 85281",
  childPersons: "Anna Lopez\n12 Palo Verde Court\nTempe, AZ 85281",
  spousalMaintenance: "entitled",
  verificationType: "verification",
} as const;

export const BASE_FORM: WorkspaceFormInput = {
  county: "Maricopa",
  petitioner: "Anna Maria Lopez",
  respondent: "John Lopez",
  clientRole: "Petitioner",
  pronouns: "She/Her",
  matterType: "Dissolution",
  caseNumber: "FC2026-001234",
  submissionMonth: "May",
  submissionYear: "2026",
  opposingRepresentation: "in propria persona",
  firmName: "Hollis & Reyes Family Law, PLLC",
  firmAddress: "2400 N. Central Avenue, Suite 1100, Phoenix, AZ 85004",
  firmPhone: "(602) 555-0143",
  firmFax: "(602) 555-0144",
  leadAttorney: "Margaret A. Hollis",
  judgeName: "Maria Chen",
  courtAddress: "201 W. Jefferson Street, Phoenix, AZ 85003",
  opposingParty: "John Lopez",
  opposingAddressLine1: "77 Desert Willow Lane",
  opposingCity: "Mesa",
  opposingState: "AZ",
  opposingZip: "85201",
  mailingClerk: "Lena Ortiz",
  clientName: "Anna Maria Lopez",
  clientPhone: "(480) 555-0199",
  clientEmail: "anna@example.com",
  clientAddressLine1: "12 Palo Verde Court",
  clientAddressLine2: "Tempe, AZ 85281",
  opposingServiceMethod: "email",
};

export function form(overrides: Partial<Record<keyof WorkspaceFormInput, string>> = {}): WorkspaceFormInput {
  return { ...BASE_FORM, ...overrides };
}

function unescapeXml(text: string): string {
  return text
    .replace(/&lt;/g, "<")
    .replace(/&gt;/g, ">")
    .replace(/&quot;/g, '"')
    .replace(/&apos;/g, "'")
    .replace(/&amp;/g, "&");
}

/**
 * The visible text of each body paragraph, in order: text elements joined,
 * tabs as "\t". Table cells contribute their paragraphs in reading order.
 */
export function paragraphTexts(documentXml: string): string[] {
  const body = documentXml.slice(documentXml.indexOf("<w:body>"));
  const paragraphs = body.match(/<w:p>[\s\S]*?<\/w:p>/g) ?? [];
  return paragraphs.map((paragraph) => {
    let text = "";
    for (const token of paragraph.match(/<w:t(?: [^>]*)?>[^<]*<\/w:t>|<w:t(?: [^>]*)?\/>|<w:tab\/>/g) ?? []) {
      if (token === "<w:tab/>") text += "\t";
      else
        text += unescapeXml(
          token
            .replace(/^<w:t[^>]*>/, "")
            .replace(/<\/w:t>$/, "")
            .replace(/^<w:t[^>]*\/>$/, ""),
        );
    }
    return text;
  });
}

/** The paragraphs that hold any text. */
export function visibleLines(documentXml: string): string[] {
  return paragraphTexts(documentXml).filter((text) => text.trim() !== "");
}

export function unzipDocx(bytes: Uint8Array): Record<string, Uint8Array> {
  return unzipSync(bytes);
}

export function partText(bytes: Uint8Array, name: string): string {
  const part = unzipDocx(bytes)[name];
  if (part === undefined) throw new Error(`no part ${name}`);
  return strFromU8(part);
}

/** Parses XML text; throws when it is not well-formed. */
export function parseXml(text: string): Document {
  const { window } = new JSDOM("");
  const parsed = new window.DOMParser().parseFromString(text, "application/xml");
  const error = parsed.getElementsByTagName("parsererror")[0];
  if (error !== undefined) throw new Error(`not well-formed XML: ${error.textContent ?? ""}`);
  return parsed;
}
