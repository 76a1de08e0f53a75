import { describe, expect, it } from "vitest";
import { PETITION_NUMERALS, generatePetitionXml } from "../../../app/docgen/builders/petition";
import { buildPetitionModel } from "../../../app/docgen/model";
import { ROSTER, form, paragraphTexts, parseXml, visibleLines } from "./fixtures";

const NOW = new Date(2026, 4, 1);

function petition(draft: Record<string, unknown>, fields: Record<string, string> = {}) {
  const base = { marriageDate: "2015-06-20", marriageLocation: "Sedona, Arizona" };
  return generatePetitionXml(
    buildPetitionModel(
      form({ ...fields, petitionDraftJson: JSON.stringify({ ...base, ...draft }) }),
      ROSTER,
      NOW,
    ),
  );
}

const LONGEST = {
  hasChildren: true,
  childrenResideWith: "MOTHER",
  children: [
    {
      name: "Lucia Lopez",
      dob: "2017-02-03",
      residenceAddress: "12 Palo Verde Court\n\n  Tempe, AZ 85281  ",
    },
    { name: "  ", dob: "2020-01-01", residenceAddress: "ignored for an unnamed row" },
    { name: "Mateo O'Brien & <Co>", dob: "2019-11-30", residenceAddress: "" },
  ],
  communityWaste: true,
  formerName: "Anna García",
  childAddresses: "12 Palo Verde Court\n\nTempe, AZ 85281",
  childPersons: "Anna Lopez",
  custodyType: "sole",
  isPregnant: true,
  healthInsurance: "client",
  childSupportType: "paying_parent",
  spousalMaintenance: "entitled",
  feeArrangement: "ordered",
  verificationType: "verification",
};

function numberedHeadings(xml: string): string[] {
  return visibleLines(xml).filter((text) => /^[IVX]+\.$/.test(text));
}

describe("the petition", () => {
  it("writes the longest petition, numbered through XXI, with fourteen clause uses", () => {
    const built = petition(LONGEST);
    const lines = visibleLines(built.xml);
    expect(lines.slice(lines.indexOf("Case No.: FC2026-001234"))).toEqual([
      "Case No.: FC2026-001234",
      "PETITION FOR DISSOLUTION OF NON-COVENANT MARRIAGE WITH MINOR CHILDREN",
      'COMES NOW the Petitioner, ANNA MARIA LOPEZ, hereinafter "WIFE," by and through counsel undersigned, and for her Petition for Dissolution of Non-Covenant Marriage with Minor Children, alleges as follows:',
      "I.",
      "WIFE resides at the address as listed on the sensitive data sheet, her date of birth is as listed on the sensitive data sheet, and she is employed.",
      ".  .  .  .  .",
      ".  .  .  .  .",
      "II.",
      'Respondent, JOHN LOPEZ, hereinafter "HUSBAND," resides at the address as listed on the sensitive data sheet, his date of birth is as listed on the sensitive data sheet, and he is employed.',
      "III.",
      "At the commencement of this action, at least one of the parties has been domiciled in Maricopa County, State of Arizona for more than 90 days.",
      "IV.",
      "The parties entered into a non-covenant marriage on June 20, 2015 in Sedona, Arizona and since said date have been and are now husband and wife.  Said marriage has not been converted to a covenant marriage as defined in A.R.S. §25-901.",
      "V.",
      "The conciliation provisions of A.R.S. §25-381.09 either do not apply or have been met.",
      "VI.",
      "The marriage of the parties is irretrievably broken and there is no reasonable prospect of reconciliation.",
      "VII.",
      "There are two (2) minor children common to the parties, namely: LUCIA LOPEZ, born February 3, 2017 and MATEO O'BRIEN & <CO>, born November 30, 2019. The children currently reside with MOTHER.",
      "Lucia Lopez — residence:",
      "12 Palo Verde Court",
      "Tempe, AZ 85281",
      "VIII.",
      "This Court has jurisdiction to decide child custody matters because Arizona is the home state of the children.",
      "IX.",
      "It is in the best interests of the minor children that WIFE be awarded sole legal decision-making authority and be designated the primary residential parent, with parenting time ordered for HUSBAND in accordance with the best interests of the minor children.",
      "X.",
      "WIFE is now pregnant.",
      "XI.",
      "The following allegations are made in accordance with the requirements of A.R.S. §25-1039:",
      "A.\tThe addresses where the children have lived for the past five (5) years are as follows:",
      "12 Palo Verde Court",
      "Tempe, AZ 85281",
      "B.\tThe name and present address of the persons with whom the children have lived for the past five (5) years are as follows: ",
      "Anna Lopez",
      "C.\tWIFE has not participated as a party or witness concerning custody of the children in this or any other state.",
      "D.\tWIFE does not have information of any custody proceeding concerning the children pending in a court of this or any other state, other than this matter.",
      "E.\tWIFE does not know of any person not a party to this proceeding who has physical custody of the children or claims to have custody or visitation rights with respect to the children.",
      "XII.",
      "The paying parent should be ordered to pay to WIFE a reasonable sum per month as and for child support through the Support Payment Clearinghouse via separate Automatic Order of Assignment to the paying parent’s employer.  The paying parent should be ordered to be personally responsible to make timely payments to the Support Payment Clearinghouse until such Automatic Order of Assignment is in full force and effect.",
      "XIII.",
      "WIFE should be ordered to continue the present health insurance coverage for the benefit of the minor children.",
      "XIV.",
      "The parties should be ordered to be proportionately responsible for all non-covered medical, dental, orthodontia, optical, and counseling expenses incurred on behalf of the children.",
      "XV.",
      "WIFE is entitled to a reasonable sum per month as and for spousal maintenance reasonable in amount and duration, in accordance with A.R.S. §25-319 and the Arizona Spousal Maintenance Guidelines.",
      "XVI.",
      "Each party may have a claim to sole and separate property which should be confirmed to them.",
      "XVII.",
      "The parties have accumulated certain community assets which should be equitably divided.",
      "XVIII.",
      "The parties have accumulated certain community debts and obligations which should be equitably divided.",
      "XIX.",
      "WIFE reserves her right to make a claim for community waste committed by HUSBAND in the event such waste is identified through the course of disclosure and discovery in this matter.",
      "XX.",
      "WIFE may desire her former name of Anna García be restored to her.",
      "XXI.",
      "HUSBAND should be ordered to pay WIFE’s reasonable attorney’s fees and costs incurred in this action, pursuant to A.R.S. §25-324 or as may otherwise be provided by law.",
      "WHEREFORE, WIFE respectfully requests that this Honorable Court:",
      "1. Enter a Decree of Dissolution of the marriage of the parties and restore each to the status of a single person;",
      "2. Award WIFE sole legal decision-making authority of the minor children and designate WIFE as the primary residential parent, with parenting time ordered for HUSBAND in accordance with the best interests of the minor children;",
      "3. Order the paying parent to pay a reasonable sum per month as and for child support through the Support Payment Clearinghouse;",
      "4. Order WIFE to continue to provide health insurance for the benefit of the minor children;",
      "5. Order the parties to be proportionately responsible for all non-covered medical, dental, orthodontia, optical, and counseling expenses incurred on behalf of the children;",
      "6. Order HUSBAND to pay to WIFE a reasonable amount of spousal maintenance in accordance with A.R.S. §25-319;",
      "7. Order each party be confirmed certain sole and separate assets;",
      "8. Equitably divide the community and common assets of the parties;",
      "9. Equitably divide the community and common debts and obligations of the parties;",
      "10. Enter appropriate Orders regarding acts of community waste committed by HUSBAND, if any;",
      "11. Order WIFE be restored to her former name of Anna García if she so desires;",
      "12. Order HUSBAND to pay WIFE's reasonable attorney's fees and costs pursuant to A.R.S. §25-324; and",
      "13. Order any such other relief as the court deems just and proper under the premises.",
      "RESPECTFULLY SUBMITTED this _____ day of May, 2026.",
      "_".repeat(34),
      "\t\t\t\t\tMargaret A. Hollis",
      "\t\t\t\t\tAttorney for Petitioner",
      "V E R I F I C A T I O N",
      "STATE OF ARIZONA\t)",
      ")  ss.",
      "County of Maricopa\t)",
      "ANNA MARIA LOPEZ, being first duly sworn, under oath deposes and says:  That she is the Petitioner named in the foregoing Petition for dissolution of non-covenant marriage with minor children; that she has read and knows the contents thereof and that the matters and things therein stated are true except as to those matters therein stated upon information and belief, and as to such matters, she believes them to be true.",
      "_".repeat(32),
      "\t\t\tANNA MARIA LOPEZ",
      "SUBSCRIBED AND SWORN to before me this _____ day of May, 2026 by ANNA MARIA LOPEZ.",
      "_".repeat(30),
      "Notary Public",
      "My Commission Expires:",
    ]);
    expect(built.clauseUses.map((use) => use.clauseId.replace("petition.body.", ""))).toEqual([
      "comes-now",
      "client-residence",
      "other-residence",
      "domicile",
      "marriage",
      "conciliation",
      "irretrievably-broken",
      "spousal-maintenance",
      "property-sole-separate",
      "property-community-assets",
      "property-community-debts",
      "community-waste",
      "former-name",
      "fee-arrangement",
    ]);
    expect(numberedHeadings(built.xml).at(-1)).toBe("XXI.");
    expect(PETITION_NUMERALS).toContain("XXI");
    expect(built.xml).toContain("MATEO O&apos;BRIEN &amp; &lt;CO&gt;");
    expect(built.xml).toContain("<w:p><w:pPr><w:pageBreakBefore/></w:pPr></w:p>");
    expect(built.xml).toMatch(/r:id="rId7"\/><w:footerReference w:type="default" r:id="rId8"\/>/);
    parseXml(built.xml);
  });

  it("names the wife as the other party for a HUSBAND client who is the respondent, and declares", () => {
    const built = petition(
      { clientTitle: "HUSBAND", pronouns: "He/Him" },
      { clientRole: "Respondent", pronouns: "", caseNumber: "" },
    );
    const lines = visibleLines(built.xml);
    expect(lines).toContain(
      'COMES NOW the Respondent, JOHN LOPEZ, hereinafter "HUSBAND," by and through counsel undersigned, and for his Petition for Dissolution of Non-Covenant Marriage, alleges as follows:',
    );
    expect(lines).toContain(
      'Respondent, ANNA MARIA LOPEZ, hereinafter "WIFE," resides at the address as listed on the sensitive data sheet, her date of birth is as listed on the sensitive data sheet, and she is employed.',
    );
    expect(lines).toContain("PETITION FOR DISSOLUTION OF NON-COVENANT MARRIAGE");
    expect(paragraphTexts(built.xml)).toContain("Case No.:  ");
    expect(lines).toContain("There are no minor children common to the parties.  WIFE is not pregnant.");
    expect(lines).toContain(
      "So long as this matter remains amicable, HUSBAND has no objection to each party being responsible for their own reasonable attorney’s fees and costs incurred in this action, pursuant to A.R.S. §25-324 or as may otherwise be provided by law.  HUSBAND reserves his right to claim reimbursement for a portion of his fees should this matter be litigated unnecessarily by WIFE.",
    );
    expect(lines).toContain(
      "6. Order each party to pay their own reasonable attorney's fees so long as this matter is not unnecessarily litigated by WIFE; and",
    );
    expect(lines.slice(lines.indexOf("DECLARATION"))).toEqual([
      "DECLARATION",
      "\tJOHN LOPEZ is the Respondent in the foregoing entitled and numbered cause. Respondent has read the foregoing Petition for dissolution of non-covenant marriage, and knows the contents thereof, and that the matters and things stated therein stated are true to the best of Respondent’s own personal knowledge, except as to those matters therein stated upon information and belief, and as to those matters, Respondent believes them to be true. Respondent declares under penalty of perjury that the foregoing is true and correct.",
      "_".repeat(22),
      "Date",
      "_".repeat(22),
      "JOHN LOPEZ, Respondent",
    ]);
    expect(lines).toContain("\t\t\t\t\tAttorney for Respondent");
    expect(numberedHeadings(built.xml).at(-1)).toBe("XII.");
    expect(built.clauseUses).toHaveLength(12);
  });

  it.each([
    [
      "one named child",
      [{ name: "Lucia", dob: "2017-02-03", residenceAddress: "" }],
      "There is one (1) minor child common to the parties, namely: LUCIA, born February 3, 2017. The child currently resides with both parties.",
      "WITH MINOR CHILD",
      "with Minor Child,",
    ],
    [
      "children but none named",
      [{ name: " ", dob: "", residenceAddress: "" }],
      "There are zero (0) minor children common to the parties, namely: . The children currently reside with both parties.",
      "WITH MINOR CHILDREN",
      "with Minor Children,",
    ],
  ])("%s", (_case, children, sentence, titleEnd, openingSuffix) => {
    const lines = visibleLines(
      petition({ hasChildren: "true", childrenResideWith: "both parties", children }).xml,
    );
    expect(lines).toContain(sentence);
    expect(lines.find((text) => text.startsWith("PETITION FOR"))?.endsWith(titleEnd)).toBe(true);
    expect(lines.find((text) => text.startsWith("COMES NOW"))).toContain(openingSuffix);
  });

  it("closes up the prayer numbering when there is no agreement on spousal maintenance", () => {
    const built = petition({
      spousalMaintenance: "no_agreement",
      hasChildren: true,
      children: [{ name: "Lucia", dob: "x" }],
    });
    const lines = visibleLines(built.xml);
    expect(lines).toContain("There are no agreements between the parties as to spousal maintenance.");
    const prayer = lines.filter((text) => /^\d+\. /.test(text));
    expect(prayer.map((text) => Number(text.split(".")[0]))).toEqual([1, 2, 3, 4, 5, 6, 7, 8, 9, 10]);
    expect(prayer.join("\n")).not.toContain("spousal maintenance");
    expect(prayer[1]).toBe(
      "2. Award the parties joint legal decision-making authority of the minor child with parenting time ordered in accordance with the child's best interests;",
    );
    expect(lines).toContain(
      "HUSBAND should be ordered to pay to WIFE a reasonable sum per month as and for child support through the Support Payment Clearinghouse via separate Automatic Order of Assignment to HUSBAND’s employer.  HUSBAND should be ordered to be personally responsible to make timely payments to the Support Payment Clearinghouse until such Automatic Order of Assignment is in full force and effect.",
    );
    expect(lines).toContain("There is one (1) minor child common to the parties, namely: LUCIA, born x.");
    expect(built.clauseUses).toHaveLength(12);
  });
});
