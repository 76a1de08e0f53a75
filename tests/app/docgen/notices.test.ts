import { describe, expect, it } from "vitest";
import { generateNoaXml } from "../../../app/docgen/builders/noa";
import { generateNscXml } from "../../../app/docgen/builders/nsc";
import { generateWithdrawalXml } from "../../../app/docgen/builders/withdrawal";
import { serializeClauseUses } from "../../../app/docgen/clauses";
import type { WorkspaceFormInput } from "../../../app/data/workspaceForm";
import { buildNoticeModel, buildWithdrawalModel } from "../../../app/docgen/model";
import { ROSTER, form, paragraphTexts, parseXml, visibleLines } from "./fixtures";

const noa = (fields: WorkspaceFormInput) => generateNoaXml(buildNoticeModel(fields, ROSTER));
const nsc = (fields: WorkspaceFormInput) => generateNscXml(buildNoticeModel(fields, ROSTER));
const withdrawal = (fields: WorkspaceFormInput) =>
  generateWithdrawalXml(buildWithdrawalModel(fields, ROSTER));

const CAPTION_BRACKETS = Array.from({ length: 12 }, () => ")");
const FIRM_FIRST_BLOCK = [
  "Hollis & Reyes Family Law, PLLC",
  "2400 N. Central Avenue, Suite 1100",
  "Phoenix, AZ 85004",
  "Telephone: (602) 555-0143",
  "Facsimile: (602) 555-0144",
  "Email: mhollis@hollisreyes.example",
  "",
  "Margaret A. Hollis (Bar No. 021345)",
  "Daniel R. Reyes (Bar No. 019876)",
  "",
  "Attorneys for Petitioner",
  "",
];
const PARTIES_CELL = [
  "In re the Marriage of:",
  "",
  "ANNA MARIA LOPEZ,",
  "",
  "\tPetitioner,",
  "",
  "\tand",
  "",
  "JOHN LOPEZ,",
  "",
  "\tRespondent.",
  "",
];

describe("notice of appearance", () => {
  it("lays out a filed case with judge and opposing party, paragraph by paragraph", () => {
    const built = noa(form());
    expect(paragraphTexts(built.xml)).toEqual([
      ...FIRM_FIRST_BLOCK,
      "IN THE SUPERIOR COURT OF THE STATE OF ARIZONA",
      "IN AND FOR THE COUNTY OF MARICOPA",
      "",
      ...PARTIES_CELL,
      ...CAPTION_BRACKETS,
      "Case No.: FC2026-001234",
      "",
      "",
      "NOTICE OF APPEARANCE",
      ...Array.from({ length: 8 }, () => ""),
      "",
      "COMES NOW MARGARET A. HOLLIS, Attorney at Law, and the law firm of Hollis & Reyes Family Law, PLLC, hereby gives notice that they have been retained on behalf of Petitioner, ANNA MARIA LOPEZ, to represent her in the above-referenced matter.",
      "\tIt is respectfully requested that this Honorable Court direct the Clerk of the Maricopa County Superior Court to enter this appearance on behalf of Petitioner and direct that all future orders and documents from the Court pertaining to this matter be endorsed to undersigned counsel.",
      "RESPECTFULLY SUBMITTED this       day of May, 2026.\t\t\t\t",
      "\t\t\t\t\t/s/ Margaret A. Hollis\t\t",
      "\t\t\t\t\tMargaret A. Hollis",
      "\t\t\t\t\tAttorney for Petitioner",
      "",
      "",
      "COPY of the foregoing efiled this",
      "       day of May, 2026 to:",
      "",
      "Honorable Maria Chen",
      "Maricopa County Superior Court",
      "201 W. Jefferson Street",
      "Phoenix, AZ 85003",
      "",
      "and",
      "",
      "COPY of the foregoing to be served upon: ",
      "",
      "John Lopez",
      "77 Desert Willow Lane",
      "Mesa, AZ 85201",
      "Respondent, in propria persona",
      "",
      "",
      "/s/ Lena Ortiz\t\t\t\t",
    ]);
    expect(serializeClauseUses(built.clauseUses)).toBe(
      '[{"clauseId":"noa.body.comes-now","version":"1.0.0"},{"clauseId":"noa.body.request-clerk-entry","version":"1.0.0"}]',
    );
    expect(built.xml).toMatch(/^<\?xml version="1.0" encoding="UTF-8"\?>\n<w:document xmlns:o=/);
    expect(built.xml).toMatch(
      /<w:headerReference w:type="default" r:id="rId2"\/><w:footerReference w:type="default" r:id="rId3"\/>/,
    );
    parseXml(built.xml);
  });

  it("ends at the attorney's line for a new case with no judge or opposing party; a case number adds the certificate", () => {
    const bare = form({
      caseNumber: "",
      judgeName: "",
      opposingParty: "",
      matterType: "Post-Decree",
      mailingClerk: "",
    });
    const lines = paragraphTexts(noa(bare).xml);
    expect(lines.at(-1)).toBe("\t\t\t\t\tAttorney for Petitioner");
    expect(lines).toContain("Case No.: ");
    expect(lines).toContain("In re the Matter of:");
    expect(lines.join("\n")).not.toContain("COPY of the foregoing");

    const numbered = paragraphTexts(noa({ ...bare, caseNumber: "FC2026-9" }).xml);
    expect(numbered.slice(numbered.indexOf("\t\t\t\t\tAttorney for Petitioner") + 1)).toEqual([
      "",
      "",
      "COPY of the foregoing efiled this",
      "       day of May, 2026 to:",
      "",
      "",
      "",
      "/s/ ___________________\t\t\t\t",
    ]);
  });

  it("speaks of a respondent client referred to as they/them, with month and year placeholders", () => {
    const lines = visibleLines(
      noa(form({ clientRole: "Respondent", pronouns: "They/Them", submissionMonth: "", submissionYear: "" }))
        .xml,
    );
    expect(lines).toContain(
      "COMES NOW MARGARET A. HOLLIS, Attorney at Law, and the law firm of Hollis & Reyes Family Law, PLLC, hereby gives notice that they have been retained on behalf of Respondent, JOHN LOPEZ, to represent them in the above-referenced matter.",
    );
    expect(lines).toContain("RESPECTFULLY SUBMITTED this       day of ___________, ____.\t\t\t\t");
    expect(lines).toContain("Petitioner, in propria persona");
    expect(lines).toContain("Attorneys for Respondent");
  });

  it("escapes names holding &, < and apostrophes exactly once", () => {
    const built = noa(
      form({
        petitioner: "Ann O'Hara & Co <Trust>",
        firmName: "Hollis & Reyes",
        opposingParty: "Sean O'Hara",
      }),
    );
    expect(built.xml).toContain("ANN O&apos;HARA &amp; CO &lt;TRUST&gt;,");
    expect(built.xml).not.toContain("&amp;amp;");
    expect(built.xml).not.toContain("&amp;apos;");
    const lines = visibleLines(built.xml);
    expect(lines).toContain("ANN O'HARA & CO <TRUST>,");
    expect(lines).toContain("Sean O'Hara");
    expect(lines.some((text) => text.includes("law firm of Hollis & Reyes, hereby"))).toBe(true);
    parseXml(built.xml);
  });

  it.each([
    ["does not parse: whole on its line, no city line", "Suite 4, Camelback", ["Suite 4, Camelback"]],
    [
      "has no commas: whole on its line",
      "40 N Central Ave Phoenix AZ 85004",
      ["40 N Central Ave Phoenix AZ 85004"],
    ],
    [
      "parses: the street once, then the city line",
      "40 N Central Ave, Suite 1400, Phoenix, AZ 85004",
      ["40 N Central Ave, Suite 1400", "Phoenix, AZ 85004"],
    ],
  ])("prints a firm address that %s", (_case, firmAddress, expected) => {
    for (const built of [noa(form({ firmAddress })), withdrawal(form({ firmAddress }))]) {
      const lines = paragraphTexts(built.xml);
      const firm = lines.indexOf("Hollis & Reyes Family Law, PLLC");
      expect(lines.slice(firm + 1, firm + 2 + expected.length)).toEqual([
        ...expected,
        "Telephone: (602) 555-0143",
      ]);
    }
  });
});

describe("notice of strict compliance", () => {
  it("prints the judge's four court lines, no opposing section and a blank signature underline", () => {
    const built = nsc(form({ opposingParty: "", courtAddress: "" }));
    const lines = paragraphTexts(built.xml);
    const submitted = lines.indexOf("RESPECTFULLY SUBMITTED this            day of May, 2026.");
    expect(lines.slice(submitted)).toEqual([
      "RESPECTFULLY SUBMITTED this            day of May, 2026.",
      "",
      "",
      `\t\t\t\t\t${" ".repeat(40)}`,
      "\t\t\t\t\tMargaret A. Hollis",
      "\t\t\t\t\tAttorney for Petitioner",
      "COPY of the foregoing efiled this",
      "        day of May, 2026 to:",
      "",
      "Honorable Maria Chen",
      "Maricopa County Superior Court",
      "201 W. Jefferson Street",
      "Phoenix, Arizona 85003",
      "",
      "",
      "/s/ Lena Ortiz\t\t\t\t",
    ]);
    expect(lines.join("\n")).not.toContain("/s/ Margaret");
    expect(lines.slice(42, 45)).toEqual([
      "NOTICE REQUIRING STRICT",
      "COMPLIANCE WITH ARIZONA",
      "RULES OF EVIDENCE",
    ]);
    expect(serializeClauseUses(built.clauseUses)).toBe(
      '[{"clauseId":"nsc.body.comes-now","version":"1.0.0"}]',
    );
  });

  it("has no certificate without judge or opposing party, even for a filed case; nine spaces stand for the month", () => {
    const lines = paragraphTexts(
      nsc(form({ judgeName: " ", opposingParty: "", caseNumber: "", submissionMonth: "" })).xml,
    );
    expect(lines.at(-1)).toBe("\t\t\t\t\tAttorney for Petitioner");
    expect(lines).toContain("Case No.:  ");
    expect(lines).toContain(`RESPECTFULLY SUBMITTED this            day of ${" ".repeat(9)}, 2026.`);
  });
});

describe("notice of withdrawal", () => {
  it("lays out the withdrawal with the lead-first block and the full certificate", () => {
    const built = withdrawal(form());
    const lines = paragraphTexts(built.xml);
    expect(lines.slice(0, 13)).toEqual([
      "Margaret A. Hollis (Bar No. 021345)",
      "Hollis & Reyes Family Law, PLLC",
      "2400 N. Central Avenue, Suite 1100",
      "Phoenix, AZ 85004",
      "Telephone: (602) 555-0143",
      "Facsimile: (602) 555-0144",
      "Email: mhollis@hollisreyes.example",
      "Attorney for Petitioner",
      "",
      "IN THE SUPERIOR COURT OF THE STATE OF ARIZONA",
      "",
      "IN AND FOR THE COUNTY OF MARICOPA",
      "",
    ]);
    expect(lines.slice(lines.indexOf("CASE NO.: FC2026-001234"))).toEqual([
      "CASE NO.: FC2026-001234",
      "",
      "",
      "NOTICE OF WITHDRAW AS",
      "ATTORNEY OF RECORD",
      ...Array.from({ length: 7 }, () => ""),
      "",
      "\tPursuant to Rule 9(d)(2), Arizona Rules of Family Law Procedure, Margaret A. Hollis shall no longer be serving as attorney of record for the Petitioner, Anna Maria Lopez, in the above-numbered cause.  This matter has been finalized, and undersigned counsel avows that there are no presently scheduled hearings in this matter.",
      "\tPetitioner has received a copy of this Notice via email as referenced on the mailing certificate herein.  Petitioner's telephone number is (480) 555-0199.",
      ".  .  .  .  .",
      ".  .  .  .  .",
      "\tRespondent has received a copy via email as set forth on the mailing certificate attached hereto and incorporated herein by reference.",
      "RESPECTFULLY SUBMITTED this       day of May, 2026.",
      "\t\t\t\t\t/s/ Margaret A. Hollis\t\t",
      "\t\t\t\t\tMargaret A. Hollis",
      "\t\t\t\t\tAttorney for Petitioner",
      "",
      "COPY of the foregoing efiled this",
      "      day of May, 2026 to:",
      "",
      "Honorable Maria Chen",
      "Maricopa County Superior Court",
      "",
      "and",
      "",
      "COPY of the foregoing emailed this",
      "      day of May, 2026 to:",
      "",
      "Anna Maria Lopez",
      "12 Palo Verde Court",
      "Tempe, AZ 85281",
      "anna@example.com",
      "Petitioner",
      "",
      "and",
      "",
      "John Lopez",
      "77 Desert Willow Lane",
      "Respondent, in propria persona",
      "",
      "",
      "/s/ Lena Ortiz\t\t\t\t",
    ]);
    expect(built.clauseUses.map((use) => use.clauseId)).toEqual([
      "withdrawal.body.rule-9d2",
      "withdrawal.body.client-phone",
      "withdrawal.body.service-reference",
    ]);
    expect(built.xml).toMatch(/r:id="rId3"\/><w:footerReference w:type="default" r:id="rId4"\/>/);
  });

  it("fills gaps: fifteen underscores, the role for the client, counsel by default, an off-roster lead", () => {
    const lines = paragraphTexts(
      withdrawal(
        form({
          clientPhone: "",
          clientName: "",
          clientEmail: "",
          clientAddressLine1: "",
          clientAddressLine2: "",
          opposingServiceMethod: "",
          opposingRepresentation: "represented by counsel",
          opposingSide: "Husband",
          opposingParty: "",
          opposingFirm: "Baxter Law",
          opposingEmail: "baxter@example.com",
          opposingAddressLine1: "",
          judgeName: "",
          leadAttorney: "Priya N. Castellanos",
          caseNumber: "",
        }),
      ).xml,
    );
    expect(lines[0]).toBe("Priya N. Castellanos (Bar No. )");
    expect(lines).toContain("Email: ");
    expect(lines).toContain("CASE NO.: ");
    expect(lines).toContain(
      "\tPetitioner has received a copy of this Notice via email as referenced on the mailing certificate herein.  Petitioner's telephone number is _______________.",
    );
    expect(lines).toContain(
      "\tPursuant to Rule 9(d)(2), Arizona Rules of Family Law Procedure, Priya N. Castellanos shall no longer be serving as attorney of record for the Petitioner, Petitioner, in the above-numbered cause.  This matter has been finalized, and undersigned counsel avows that there are no presently scheduled hearings in this matter.",
    );
    expect(lines).toContain(
      "\tHusband has received a copy via counsel as set forth on the mailing certificate attached hereto and incorporated herein by reference.",
    );
    expect(lines.join("\n")).not.toContain("Honorable");
    const emailed = lines.indexOf("COPY of the foregoing emailed this");
    expect(lines.slice(emailed + 3)).toEqual([
      "Petitioner",
      "Petitioner",
      "",
      "and",
      "",
      "",
      "Baxter Law",
      "baxter@example.com",
      "Attorney for Husband",
      "",
      "",
      "/s/ Lena Ortiz\t\t\t\t",
    ]);
  });
});
