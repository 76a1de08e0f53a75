// The petition for dissolution of a non-covenant marriage: numbered
// allegations that follow the petition draft, the prayer for relief, the
// signature and a declaration or notarised verification page.
import {
  PETITION_CLAUSES,
  assembleBody,
  invokeClause,
  type BodyPiece,
  type ClauseInvocation,
  type GeneratedXml,
} from "../clauses";
import { longDate } from "../dates";
import {
  FIRST_LINE_INDENT,
  JUSTIFIED,
  blank,
  blanks,
  bodyParagraph,
  centredHeading,
  line,
  opening,
  paragraph,
  pleadingDocument,
  preservedLine,
  run,
  tabbedLine,
  tabs,
  textElement,
} from "../markup";
import { resolvePronouns, type GenerationModel } from "../model";
import { isTrueFlag, type ChildRow, type PetitionDraft } from "../petitionDraft";
import { captionTable, courtTitle, leadFirstAttorneyBlock, pleadingLead, pleadingOpening } from "../pleading";

export const PETITION_NUMERALS = [
  "I",
  "II",
  "III",
  "IV",
  "V",
  "VI",
  "VII",
  "VIII",
  "IX",
  "X",
  "XI",
  "XII",
  "XIII",
  "XIV",
  "XV",
  "XVI",
  "XVII",
  "XVIII",
  "XIX",
  "XX",
  "XXI",
  "XXII",
  "XXIII",
] as const;

const COUNT_WORDS = ["zero", "one", "two", "three", "four", "five", "six", "seven", "eight"] as const;

const CONTINUATION = ".  .  .  .  .";
const BLOCK_INDENT = '<w:ind w:left="1440"/>';

export function namedChildren(draft: PetitionDraft): ChildRow[] {
  return draft.children.filter((child) => child.name.trim() !== "");
}

export function petitionTitle(draft: PetitionDraft): string {
  const base = "PETITION FOR DISSOLUTION OF NON-COVENANT MARRIAGE";
  if (!isTrueFlag(draft.hasChildren)) return base;
  return `${base} WITH MINOR ${namedChildren(draft).length === 1 ? "CHILD" : "CHILDREN"}`;
}

/** An indented line among the allegations; prose follows it, so it stands on a numbered line. */
function indentedLine(text: string, options: { bold?: boolean } = {}): string {
  const bold = options.bold === true;
  return paragraph(
    opening({ spacing: "double", extra: BLOCK_INDENT, boldMark: bold }),
    run(bold ? "bold" : "body", textElement(text)),
  );
}

/** A text clause placed in the paragraph the builder gives it. */
function placed(invocation: ClauseInvocation, wrap: (text: string) => string): ClauseInvocation {
  return { ...invocation, xml: wrap(invocation.xml) };
}

/** The lines of a multi-line field as an indented block; empty lines stay as blanks. */
function addressBlock(text: string): string {
  return (
    text
      .split(/\r?\n/)
      .map((entry) => (entry.trim() === "" ? blank({ double: true }) : indentedLine(entry.trim())))
      .join("") + blank({ double: true })
  );
}

function prayerItems(items: readonly string[]): string {
  return items
    .map((text, index) =>
      paragraph(
        opening({ spacing: "double", extra: `<w:ind w:left="720" w:hanging="360"/>${JUSTIFIED}` }),
        run("body", textElement(`${index + 1}. ${text}`, true)),
      ),
    )
    .join("");
}

export function generatePetitionXml(model: GenerationModel<PetitionDraft>): GeneratedXml {
  const draft = model.docFields;
  const title = draft.clientTitle;
  const otherTitle = title === "HUSBAND" ? "WIFE" : "HUSBAND";
  const pronouns = resolvePronouns(draft.pronouns);
  const clientIsPetitioner = draft.clientRole === "Petitioner";
  const clientName = (clientIsPetitioner ? draft.petitionerName : draft.respondentName).toUpperCase();
  const otherName = (clientIsPetitioner ? draft.respondentName : draft.petitionerName).toUpperCase();
  const hasChildren = isTrueFlag(draft.hasChildren);
  const communityWaste = isTrueFlag(draft.communityWaste);
  const formerName = draft.formerName.trim() !== "" ? draft.formerName : "";
  const children = namedChildren(draft);
  const oneChild = children.length === 1;
  const child = oneChild ? "child" : "children";
  const has = oneChild ? "has" : "have";
  const insurer = draft.healthInsurance === "client" ? title : otherTitle;
  const medical = draft.medicalExpenses.trim() || "proportionately";
  const documentTitle = petitionTitle(draft);

  let numeral = 0;
  const numbered = (text: string): string => {
    const heading = `${PETITION_NUMERALS[numeral] ?? String(numeral + 1)}.`;
    numeral += 1;
    return centredHeading(heading, { onNumberedLine: true }) + blank({ double: true }) + bodyParagraph(text);
  };
  const numberedClause = (invocation: ClauseInvocation): ClauseInvocation => placed(invocation, numbered);
  const withText = (clause: (typeof PETITION_CLAUSES)[keyof typeof PETITION_CLAUSES], text: string) =>
    numberedClause(invokeClause(clause, model, { text }));

  const childrenSuffix = hasChildren ? ` with Minor ${oneChild ? "Child" : "Children"}` : "";
  const comesNow = placed(
    invokeClause(PETITION_CLAUSES.comesNow, model, {
      text: ` the ${draft.clientRole}, ${clientName}, hereinafter "${title}," by and through counsel undersigned, and for ${pronouns.possessive} Petition for Dissolution of Non-Covenant Marriage${childrenSuffix}, alleges as follows:`,
    }),
    (text) =>
      paragraph(
        opening({ spacing: "double", extra: `${FIRST_LINE_INDENT}${JUSTIFIED}` }),
        run("bold", textElement("COMES NOW")) + run("body", textElement(text, true)),
      ),
  );

  const otherPossessive = otherTitle === "WIFE" ? "her" : "his";
  const otherSubject = otherTitle === "WIFE" ? "she" : "he";
  const domicile =
    draft.domicileType === "state"
      ? "At the commencement of this action, at least one of the parties has been domiciled in the State of Arizona, or was stationed in this state while a member of the armed services, and that in either case the domicile or military presence has been maintained for more than 90 days."
      : `At the commencement of this action, at least one of the parties has been domiciled in ${draft.county} County, State of Arizona for more than 90 days.`;

  const pieces: BodyPiece[] = [
    pleadingOpening(
      leadFirstAttorneyBlock({ ...model, case: { ...model.case, clientRole: draft.clientRole } }),
      courtTitle(draft.county, { blankBetween: true }),
      captionTable({
        heading: "In re the Marriage of:",
        petitionerName: draft.petitionerName,
        respondentName: draft.respondentName,
        caseNumberText: draft.caseNo === "" ? "Case No.:  " : `Case No.: ${draft.caseNo}`,
        titleLines: [documentTitle],
        blanksAfterTitle: 8,
      }),
    ),
    comesNow,
    withText(
      PETITION_CLAUSES.clientResidence,
      `${title} resides at the address as listed on the sensitive data sheet, ${pronouns.possessive} date of birth is as listed on the sensitive data sheet, and ${pronouns.subject} is ${draft.clientEmployment || "employed"}.`,
    ),
    line(CONTINUATION, { onNumberedLine: true }),
    line(CONTINUATION, { onNumberedLine: true }),
    withText(
      PETITION_CLAUSES.otherResidence,
      `Respondent, ${otherName}, hereinafter "${otherTitle}," resides at the address as listed on the sensitive data sheet, ${otherPossessive} date of birth is as listed on the sensitive data sheet, and ${otherSubject} is ${draft.otherEmployment || "employed"}.`,
    ),
    withText(PETITION_CLAUSES.domicile, domicile),
    withText(
      PETITION_CLAUSES.marriage,
      `The parties entered into a non-covenant marriage on ${longDate(draft.marriageDate)} in ${draft.marriageLocation} and since said date have been and are now husband and wife.  Said marriage has not been converted to a covenant marriage as defined in A.R.S. §25-901.`,
    ),
    numberedClause(invokeClause(PETITION_CLAUSES.conciliation, model)),
    numberedClause(invokeClause(PETITION_CLAUSES.irretrievablyBroken, model)),
  ];

  if (hasChildren) {
    const count = children.length;
    const countWord = COUNT_WORDS[count] ?? String(count);
    const list = children.map((row) => `${row.name.toUpperCase()}, born ${longDate(row.dob)}`).join(" and ");
    const resides =
      draft.childrenResideWith !== ""
        ? ` The ${child} currently reside${oneChild ? "s" : ""} with ${draft.childrenResideWith}.`
        : "";
    pieces.push(
      numbered(
        `There ${oneChild ? "is" : "are"} ${countWord} (${count}) minor ${child} common to the parties, namely: ${list}.${resides}`,
      ),
    );
    for (const row of children) {
      if (row.residenceAddress.trim() === "") continue;
      const addressLines = row.residenceAddress
        .split(/\r?\n/)
        .map((entry) => entry.trim())
        .filter((entry) => entry !== "");
      pieces.push(
        indentedLine(`${row.name} — residence:`, { bold: true }),
        ...addressLines.map((entry) => indentedLine(entry)),
        blank({ double: true }),
      );
    }
    pieces.push(
      numbered(
        `This Court has jurisdiction to decide child custody matters because Arizona is the home state of the ${child}.`,
      ),
    );
    const custody =
      draft.custodyType === "sole"
        ? `It is in the best interests of the minor ${child} that ${title} be awarded sole legal decision-making authority and be designated the primary residential parent, with parenting time ordered for ${otherTitle} in accordance with the best interests of the minor ${child}.`
        : draft.custodyType === "joint"
          ? `It is in the best interests of the minor ${child} that the parties be awarded joint legal decision-making with ${title} designated as the primary residential parent and parenting time ordered for ${otherTitle} in accordance with the ${child}’s best interests.`
          : `It is in the best interests of the minor ${child} that the parties be awarded joint legal decision-making with parenting time ordered in accordance with the ${child}’s best interests.`;
    pieces.push(numbered(custody));
    pieces.push(
      numbered(isTrueFlag(draft.isPregnant) ? "WIFE is now pregnant." : "WIFE is not now pregnant."),
    );
    pieces.push(
      numbered("The following allegations are made in accordance with the requirements of A.R.S. §25-1039:"),
    );
    if (draft.childAddresses !== "") {
      pieces.push(
        bodyParagraph(
          `A.\tThe addresses where the ${child} ${has} lived for the past five (5) years are as follows:`,
        ),
        addressBlock(draft.childAddresses),
      );
    }
    if (draft.childPersons !== "") {
      pieces.push(
        bodyParagraph(
          `B.\tThe name and present address of the persons with whom the ${child} ${has} lived for the past five (5) years are as follows: `,
        ),
        addressBlock(draft.childPersons),
      );
    }
    pieces.push(
      bodyParagraph(
        `C.\t${title} has not participated as a party or witness concerning custody of the ${child} in this or any other state.`,
      ),
      bodyParagraph(
        `D.\t${title} does not have information of any custody proceeding concerning the ${child} pending in a court of this or any other state, other than this matter.`,
      ),
      bodyParagraph(
        `E.\t${title} does not know of any person not a party to this proceeding who has physical custody of the ${child} or claims to have custody or visitation rights with respect to the ${child}.`,
      ),
    );
    const payer = draft.childSupportType === "named" ? otherTitle : "The paying parent";
    const payerEmployer =
      draft.childSupportType === "named" ? `${otherTitle}’s employer` : "the paying parent’s employer";
    pieces.push(
      numbered(
        `${payer} should be ordered to pay to ${title} a reasonable sum per month as and for child support through the Support Payment Clearinghouse via separate Automatic Order of Assignment to ${payerEmployer}.  ${payer} should be ordered to be personally responsible to make timely payments to the Support Payment Clearinghouse until such Automatic Order of Assignment is in full force and effect.`,
      ),
      numbered(
        `${insurer} should be ordered to continue the present health insurance coverage for the benefit of the minor ${child}.`,
      ),
      numbered(
        `The parties should be ordered to be ${medical} responsible for all non-covered medical, dental, orthodontia, optical, and counseling expenses incurred on behalf of the ${child}.`,
      ),
    );
  } else {
    pieces.push(
      numbered(
        `There are no minor children common to the parties.  ${isTrueFlag(draft.isPregnant) ? "WIFE is pregnant." : "WIFE is not pregnant."}`,
      ),
    );
  }

  const spousal =
    draft.spousalMaintenance === "entitled"
      ? `${title} is entitled to a reasonable sum per month as and for spousal maintenance reasonable in amount and duration, in accordance with A.R.S. §25-319 and the Arizona Spousal Maintenance Guidelines.`
      : draft.spousalMaintenance === "neither"
        ? "Neither party is entitled to spousal maintenance in accordance with A.R.S. §25-319."
        : "There are no agreements between the parties as to spousal maintenance.";
  const fees =
    draft.feeArrangement === "amicable"
      ? `So long as this matter remains amicable, ${title} has no objection to each party being responsible for their own reasonable attorney’s fees and costs incurred in this action, pursuant to A.R.S. §25-324 or as may otherwise be provided by law.  ${title} reserves ${pronouns.possessive} right to claim reimbursement for a portion of ${pronouns.possessive} fees should this matter be litigated unnecessarily by ${otherTitle}.`
      : `${otherTitle} should be ordered to pay ${title}’s reasonable attorney’s fees and costs incurred in this action, pursuant to A.R.S. §25-324 or as may otherwise be provided by law.`;
  pieces.push(
    withText(PETITION_CLAUSES.spousalMaintenance, spousal),
    numberedClause(invokeClause(PETITION_CLAUSES.propertySoleSeparate, model)),
    numberedClause(invokeClause(PETITION_CLAUSES.propertyCommunityAssets, model)),
    numberedClause(invokeClause(PETITION_CLAUSES.propertyCommunityDebts, model)),
    communityWaste &&
      withText(
        PETITION_CLAUSES.communityWaste,
        `${title} reserves ${pronouns.possessive} right to make a claim for community waste committed by ${otherTitle} in the event such waste is identified through the course of disclosure and discovery in this matter.`,
      ),
    formerName !== "" &&
      withText(
        PETITION_CLAUSES.formerName,
        `WIFE may desire her former name of ${formerName} be restored to her.`,
      ),
    withText(PETITION_CLAUSES.feeArrangement, fees),
  );

  // The prayer for relief.
  const prayer: string[] = [
    "Enter a Decree of Dissolution of the marriage of the parties and restore each to the status of a single person;",
  ];
  if (hasChildren) {
    prayer.push(
      draft.custodyType === "sole"
        ? `Award ${title} sole legal decision-making authority of the minor ${child} and designate ${title} as the primary residential parent, with parenting time ordered for ${otherTitle} in accordance with the best interests of the minor ${child};`
        : `Award the parties joint legal decision-making authority of the minor ${child} with parenting time ordered in accordance with the ${child}'s best interests;`,
      `Order ${draft.childSupportType === "named" ? otherTitle : "the paying parent"} to pay a reasonable sum per month as and for child support through the Support Payment Clearinghouse;`,
      `Order ${insurer} to continue to provide health insurance for the benefit of the minor ${child};`,
      `Order the parties to be ${medical} responsible for all non-covered medical, dental, orthodontia, optical, and counseling expenses incurred on behalf of the ${child};`,
    );
  }
  if (draft.spousalMaintenance === "entitled") {
    prayer.push(
      `Order ${otherTitle} to pay to ${title} a reasonable amount of spousal maintenance in accordance with A.R.S. §25-319;`,
    );
  } else if (draft.spousalMaintenance === "neither") {
    prayer.push("Order neither party is entitled to spousal maintenance in accordance with A.R.S. §25-319;");
  }
  prayer.push(
    "Order each party be confirmed certain sole and separate assets;",
    "Equitably divide the community and common assets of the parties;",
    "Equitably divide the community and common debts and obligations of the parties;",
  );
  if (communityWaste) {
    prayer.push(
      `Enter appropriate Orders regarding acts of community waste committed by ${otherTitle}, if any;`,
    );
  }
  if (formerName !== "")
    prayer.push(`Order WIFE be restored to her former name of ${formerName} if she so desires;`);
  prayer.push(
    draft.feeArrangement === "amicable"
      ? `Order each party to pay their own reasonable attorney's fees so long as this matter is not unnecessarily litigated by ${otherTitle}; and`
      : `Order ${otherTitle} to pay ${title}'s reasonable attorney's fees and costs pursuant to A.R.S. §25-324; and`,
    "Order any such other relief as the court deems just and proper under the premises.",
  );

  const month = draft.submissionMonth.trim() || "_____";
  const year = draft.submissionYear.trim() || "____";
  const lead = pleadingLead(model);
  pieces.push(
    paragraph(
      opening({ spacing: "double", extra: `<w:ind w:firstLine="720"/>${JUSTIFIED}` }),
      run("bold", textElement("WHEREFORE")) +
        run("body", textElement(`, ${title} respectfully requests that this Honorable Court:`, true)),
    ),
    prayerItems(prayer),
    paragraph(
      opening({ spacing: "double" }),
      run("bold", textElement("RESPECTFULLY SUBMITTED ", true)) +
        run("body", textElement(`this _____ day of ${month}, ${year}.`, true)),
    ),
    blanks(2),
    line("_".repeat(34)),
    tabbedLine(lead.name),
    tabbedLine(`Attorney for ${draft.clientRole}`),
    "<w:p><w:pPr><w:pageBreakBefore/></w:pPr></w:p>",
  );

  const sentenceTitle = documentTitle.charAt(0) + documentTitle.slice(1).toLowerCase();
  const role = draft.clientRole;
  if (draft.verificationType === "declaration") {
    pieces.push(
      centredHeading("DECLARATION", { onNumberedLine: true }),
      blank({ double: true }),
      paragraph(
        opening({ spacing: "double", extra: JUSTIFIED }),
        run(
          "body",
          `<w:tab/>${textElement(
            `${clientName} is the ${role} in the foregoing entitled and numbered cause. ${role} has read the foregoing ${sentenceTitle}, and knows the contents thereof, and that the matters and things stated therein stated are true to the best of ${role}’s own personal knowledge, except as to those matters therein stated upon information and belief, and as to those matters, ${role} believes them to be true. ${role} declares under penalty of perjury that the foregoing is true and correct.`,
            true,
          )}`,
        ),
      ),
      blanks(2),
      declarationSignatureTable(clientName, role),
    );
  } else {
    pieces.push(
      centredHeading("V E R I F I C A T I O N", { onNumberedLine: true }),
      blank({ double: true }),
      line("STATE OF ARIZONA\t)", { onNumberedLine: true }),
      line(")  ss.", { onNumberedLine: true }),
      line(`County of ${draft.county}\t)`, { onNumberedLine: true }),
      blank({ double: true }),
      paragraph(
        opening({ spacing: "double", extra: JUSTIFIED }),
        run(
          "body",
          textElement(
            `${clientName}, being first duly sworn, under oath deposes and says:  That ${pronouns.subject} is the ${role} named in the foregoing ${sentenceTitle}; that ${pronouns.subject} has read and knows the contents thereof and that the matters and things therein stated are true except as to those matters therein stated upon information and belief, and as to such matters, ${pronouns.subject} believes them to be true.`,
            true,
          ),
        ),
      ),
      blank(),
      line("_".repeat(32)),
      paragraph(opening(), run("body", `${tabs(3)}${textElement(clientName)}`)),
      blanks(2),
      preservedLine(
        `SUBSCRIBED AND SWORN to before me this _____ day of ${month}, ${year} by ${clientName}.`,
      ),
      blank(),
      line("_".repeat(30)),
      line("Notary Public"),
      blank(),
      line("My Commission Expires:"),
    );
  }

  const body = assembleBody(pieces);
  return { xml: pleadingDocument(body.xml, "rId7", "rId8"), clauseUses: body.clauseUses };
}

function declarationSignatureTable(clientName: string, role: string): string {
  const cellOf = (width: number, content: string) =>
    `<w:tc><w:tcPr><w:tcW w:w="${width}" w:type="dxa"/></w:tcPr>${content}</w:tc>`;
  const margins = ["top", "left", "bottom", "right"]
    .map((side) => `<w:${side} w:w="0" w:type="dxa"/>`)
    .join("");
  return (
    `<w:tbl><w:tblPr><w:tblW w:w="9360" w:type="dxa"/><w:tblLayout w:type="fixed"/><w:tblCellMar>${margins}</w:tblCellMar></w:tblPr>` +
    '<w:tblGrid><w:gridCol w:w="4320"/><w:gridCol w:w="720"/><w:gridCol w:w="4320"/></w:tblGrid><w:tr>' +
    cellOf(4320, line("_".repeat(22)) + line("Date")) +
    cellOf(720, blank()) +
    cellOf(4320, line("_".repeat(22)) + line(`${clientName}, ${role}`)) +
    "</w:tr></w:tbl>"
  );
}
