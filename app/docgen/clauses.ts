// The clause library: the versioned wording of the generated documents.
// Builders invoke clauses in document order; each invocation is remembered as
// a clause use, stored with the document so that every filing can be traced
// to the exact wording versions it was built from.
import { FIRST_LINE_INDENT, JUSTIFIED, escapeXml, opening, paragraph, run, textElement } from "./markup";
import { type GenerationModel, type LetterFields, type NoticeFields, type WithdrawalFields } from "./model";
import { type PetitionDraft } from "./petitionDraft";

export interface ClauseSourceAuthority {
  type: "practice" | "rule" | "statute";
  citation: string;
}

export interface ClauseArguments {
  text: string;
}

export interface ClauseMetadata {
  id: string;
  description: string;
  version: string;
  effectiveDate: string;
  reviewer: string;
  reviewedAt: string;
  sourceAuthority: readonly ClauseSourceAuthority[];
}

export interface Clause<Fields> extends ClauseMetadata {
  /** A paragraph of markup (notice clauses) or plain text the builder places. */
  render(model: GenerationModel<Fields>, args?: ClauseArguments): string;
}

export interface ClauseInvocation {
  __isClauseInvocation: true;
  clauseId: string;
  clauseVersion: string;
  xml: string;
}

export interface ClauseUse {
  clauseId: string;
  version: string;
}

export interface GeneratedXml {
  xml: string;
  clauseUses: ClauseUse[];
}

export type BodyPiece = string | ClauseInvocation | null | undefined | false;

const REVIEW = {
  version: "1.0.0",
  effectiveDate: "2026-04-30",
  reviewer: "PENDING_INITIAL_REVIEW",
  reviewedAt: "2026-04-30T00:00:00Z",
} as const;

function defineClause<Fields>(
  id: string,
  description: string,
  sourceAuthority: ClauseSourceAuthority,
  render: (model: GenerationModel<Fields>, args?: ClauseArguments) => string,
): Clause<Fields> {
  return { id, description, ...REVIEW, sourceAuthority: [sourceAuthority], render };
}

export function invokeClause<Fields>(
  clause: Clause<Fields>,
  model: GenerationModel<Fields>,
  args?: ClauseArguments,
): ClauseInvocation {
  const xml = args === undefined ? clause.render(model) : clause.render(model, args);
  return { __isClauseInvocation: true, clauseId: clause.id, clauseVersion: clause.version, xml };
}

function isClauseInvocation(piece: unknown): piece is ClauseInvocation {
  return (
    typeof piece === "object" &&
    piece !== null &&
    (piece as { __isClauseInvocation?: unknown }).__isClauseInvocation === true
  );
}

export function assembleBody(pieces: readonly BodyPiece[]): GeneratedXml {
  let xml = "";
  const clauseUses: ClauseUse[] = [];
  for (const piece of pieces) {
    if (typeof piece === "string") {
      xml += piece;
    } else if (isClauseInvocation(piece)) {
      xml += piece.xml;
      clauseUses.push({ clauseId: piece.clauseId, version: piece.clauseVersion });
    }
  }
  return { xml, clauseUses };
}

/** The stored form: a compact JSON array of clauseId and version, in document order. */
export function serializeClauseUses(uses: readonly ClauseUse[]): string {
  return JSON.stringify(uses.map((use) => ({ clauseId: use.clauseId, version: use.version })));
}

// ---- helpers shared by clauses and builders --------------------------------

type AnyModel = Pick<GenerationModel<unknown>, "case" | "attorneys" | "leadAttorney" | "leadAttorneyName">;

/** The client's name as the caption prints it. */
export function clientNameUpper(model: AnyModel): string {
  const name = model.case.clientRole === "Petitioner" ? model.case.petitionerName : model.case.respondentName;
  return name.toUpperCase();
}

/** The other party's side: the form's label, or the role opposite the client's. */
export function opposingSide(model: AnyModel): string {
  const label = model.case.opposingSide.trim();
  if (label !== "") return label;
  return model.case.clientRole === "Petitioner" ? "Respondent" : "Petitioner";
}

const PRACTICE_NOA = {
  type: "practice",
  citation: "Arizona standard practice — Notice of Appearance",
} as const;
const RULE_NSC = { type: "rule", citation: "Ariz. R. Fam. Law P. 2(b)(1)" } as const;
const RULE_WITHDRAWAL = { type: "rule", citation: "Ariz. R. Fam. Law P. 9(d)(2)" } as const;
const PRACTICE_LETTER = {
  type: "practice",
  citation: "Client communication accompanying Notice of Withdrawal",
} as const;

function comesNowParagraph(text: string): string {
  return paragraph(
    opening({ spacing: "double", extra: `${FIRST_LINE_INDENT}${JUSTIFIED}` }),
    run("bold", textElement("COMES NOW")) + run("body", `<w:t xml:space="preserve">${text}</w:t>`),
  );
}

function tabbedClauseParagraph(text: string, preserve: boolean): string {
  const element = preserve ? `<w:t xml:space="preserve">${text}</w:t>` : `<w:t>${text}</w:t>`;
  return paragraph(opening({ spacing: "double", extra: JUSTIFIED }), run("body", `<w:tab/>${element}`));
}

// ---- notice clauses (paragraphs) --------------------------------------------

export const noaComesNow = defineClause<NoticeFields>(
  "noa.body.comes-now",
  "NOA opening appearance paragraph.",
  PRACTICE_NOA,
  (model) => {
    const lead =
      model.attorneys.find((attorney) => attorney.name === model.leadAttorneyName) ?? model.leadAttorney;
    const e = escapeXml;
    return comesNowParagraph(
      ` ${e(lead.name.toUpperCase())}, Attorney at Law, and the law firm of ${e(model.firm.firmName)}, hereby gives notice that they have been retained on behalf of ${e(model.case.clientRole)}, ${e(clientNameUpper(model))}, to represent ${model.pronouns.object} in the above-referenced matter.`,
    );
  },
);

export const noaRequestClerkEntry = defineClause<NoticeFields>(
  "noa.body.request-clerk-entry",
  "NOA request for clerk entry and future service.",
  PRACTICE_NOA,
  (model) =>
    tabbedClauseParagraph(
      `It is respectfully requested that this Honorable Court direct the Clerk of the ${escapeXml(model.case.county)} County Superior Court to enter this appearance on behalf of ${escapeXml(model.case.clientRole)} and direct that all future orders and documents from the Court pertaining to this matter be endorsed to undersigned counsel.`,
      false,
    ),
);

export const nscComesNow = defineClause<NoticeFields>(
  "nsc.body.comes-now",
  "NSC Rule 2(b)(1) strict-compliance paragraph.",
  RULE_NSC,
  (model) =>
    comesNowParagraph(
      ` ${escapeXml(model.case.clientRole)}, ${escapeXml(clientNameUpper(model))}, pursuant to Rule 2(b)(1) of the Arizona Rules of Family Law Procedure and hereby notices this Honorable Court that it is requested that the Court require strict compliance with the Arizona Rules of Evidence in all evidentiary proceedings herein.`,
    ),
);

export const CLIENT_PHONE_PLACEHOLDER = "_______________";

export const withdrawalRule9d2 = defineClause<WithdrawalFields>(
  "withdrawal.body.rule-9d2",
  "Withdrawal Rule 9(d)(2) basis paragraph.",
  RULE_WITHDRAWAL,
  (model) => {
    const client = model.case.clientName.trim() || model.case.clientRole;
    return tabbedClauseParagraph(
      `Pursuant to Rule 9(d)(2), Arizona Rules of Family Law Procedure, ${escapeXml(model.leadAttorney.name)} shall no longer be serving as attorney of record for the ${escapeXml(model.case.clientRole)}, ${escapeXml(client)}, in the above-numbered cause.  This matter has been finalized, and undersigned counsel avows that there are no presently scheduled hearings in this matter.`,
      true,
    );
  },
);

export const withdrawalClientPhone = defineClause<WithdrawalFields>(
  "withdrawal.body.client-phone",
  "Withdrawal client notice and phone paragraph.",
  RULE_WITHDRAWAL,
  (model) => {
    const phone = (model.docFields.clientPhone || model.case.clientPhone).trim() || CLIENT_PHONE_PLACEHOLDER;
    const role = escapeXml(model.case.clientRole);
    return tabbedClauseParagraph(
      `${role} has received a copy of this Notice via email as referenced on the mailing certificate herein.  ${role}'s telephone number is ${escapeXml(phone)}.`,
      true,
    );
  },
);

export const withdrawalServiceReference = defineClause<WithdrawalFields>(
  "withdrawal.body.service-reference",
  "Withdrawal opposing service reference paragraph.",
  RULE_WITHDRAWAL,
  (model) => {
    const method = model.docFields.opposingServiceMethod || model.case.opposingServiceMethod || "counsel";
    return tabbedClauseParagraph(
      `${escapeXml(opposingSide(model))} has received a copy via ${escapeXml(method)} as set forth on the mailing certificate attached hereto and incorporated herein by reference.`,
      true,
    );
  },
);

// ---- letter clauses (text) ---------------------------------------------------

function letterClause(id: string, description: string, text: string): Clause<LetterFields> {
  return defineClause<LetterFields>(id, description, PRACTICE_LETTER, () => text);
}

function opposingLetterPronouns(label: string): { subject: string; object: string; possessive: string } {
  if (label === "She/Her") return { subject: "she", object: "her", possessive: "her" };
  if (label === "They/Them") return { subject: "they", object: "them", possessive: "their" };
  return { subject: "he", object: "him", possessive: "his" };
}

export const letterIntroThanks = letterClause(
  "wdletter.body.intro-thanks",
  "Withdrawal letter intro appreciation paragraph.",
  "I would like to take this opportunity to thank you, once again, for allowing me to represent you in your recent matter.  I really enjoyed working with you.",
);

export const letterProtectRights = letterClause(
  "wdletter.body.protect-rights",
  "Withdrawal letter protect-rights explanation paragraph.",
  "To further protect your rights, I am filing a Notice of Withdrawal as your Attorney of Record.  Please let me take this opportunity to explain the reason for this filing.",
);

export const letterServiceShortcut = defineClause<LetterFields>(
  "wdletter.body.service-shortcut",
  "Withdrawal letter service shortcut explanation paragraph.",
  PRACTICE_LETTER,
  (model) => {
    const other = model.docFields.opposingFirstName.trim() || "the other party";
    const { subject, object, possessive } = opposingLetterPronouns(model.docFields.opposingPronouns);
    return `If I were maintained as Attorney of Record on the court’s files and ${other} decided to bring any subsequent actions against you, ${subject} or ${possessive} attorney could possibly serve new documents on this office on your behalf.  This would enable ${object} to have a short cut in effectuating service.  In order to avoid that, I must remove my name from the court records as your present Attorney of Record.  ${other} would then need to locate you and serve you properly before any actions could proceed in Superior Court.`;
  },
);

export const letterFutureService = letterClause(
  "wdletter.body.future-service",
  "Withdrawal letter ongoing service offer paragraph.",
  "Please remember that the filing of this Notice should not be construed as an intention on this firm’s part to no longer provide you with competent service.  We stand ready to assist you at any time that you find you need additional service.  I hope this letter explains the basis for the filing of the Notice of Withdrawal.  If you find that you have any questions regarding it, please do not hesitate to contact our office.",
);

export const letterFileStorage = letterClause(
  "wdletter.body.file-storage",
  "Withdrawal letter file storage and destruction paragraph.",
  "In the near future, your case file will be moved from our office to an off site storage location and will be retained for a period of two years.  If you wish to review the file or obtain any documents from it, please do not hesitate to contact me.  At the end of two years, your file will be destroyed without further notice to you.  If you do not wish to have your file destroyed at the end of two years, please contact me immediately so that alternate arrangements may be made.  If I do not hear from you in this regard, your silence will be deemed to acknowledge your consent to the destruction of the file two years from the date of the entry of your order.",
);

export const letterClosingWish = letterClause(
  "wdletter.body.closing-wish",
  "Withdrawal letter closing well-wishes paragraph.",
  "I wish you only good things for a bright and happy future.",
);

export const LETTER_CLAUSES = [
  letterIntroThanks,
  letterProtectRights,
  letterServiceShortcut,
  letterFutureService,
  letterFileStorage,
  letterClosingWish,
] as const;

// ---- petition clauses (text) -------------------------------------------------

function statute(citation: string): ClauseSourceAuthority {
  return { type: "statute", citation };
}

/** The builder composes the wording from the draft and hands it over as `text`. */
function builderTextClause(id: string, description: string, citation: string): Clause<PetitionDraft> {
  return defineClause<PetitionDraft>(id, description, statute(citation), (_model, args) => args?.text ?? "");
}

function fixedPetitionClause(
  id: string,
  description: string,
  citation: string,
  text: string,
): Clause<PetitionDraft> {
  return defineClause<PetitionDraft>(id, description, statute(citation), () => text);
}

export const PETITION_CLAUSES = {
  comesNow: builderTextClause(
    "petition.body.comes-now",
    "Petition opening COMES NOW paragraph.",
    "A.R.S. § 25-312",
  ),
  clientResidence: builderTextClause(
    "petition.body.client-residence",
    "Paragraph I client residence/employment.",
    "A.R.S. § 25-312",
  ),
  otherResidence: builderTextClause(
    "petition.body.other-residence",
    "Paragraph II other party residence/employment.",
    "A.R.S. § 25-312",
  ),
  domicile: builderTextClause(
    "petition.body.domicile",
    "Paragraph III domicile statement.",
    "A.R.S. § 25-312",
  ),
  marriage: builderTextClause(
    "petition.body.marriage",
    "Paragraph IV marriage statement.",
    "A.R.S. § 25-901",
  ),
  conciliation: fixedPetitionClause(
    "petition.body.conciliation",
    "Paragraph V conciliation statement.",
    "A.R.S. §25-381.09",
    "The conciliation provisions of A.R.S. §25-381.09 either do not apply or have been met.",
  ),
  irretrievablyBroken: fixedPetitionClause(
    "petition.body.irretrievably-broken",
    "Paragraph VI irretrievably broken statement.",
    "A.R.S. § 25-312",
    "The marriage of the parties is irretrievably broken and there is no reasonable prospect of reconciliation.",
  ),
  spousalMaintenance: builderTextClause(
    "petition.body.spousal-maintenance",
    "Spousal maintenance paragraph.",
    "A.R.S. § 25-319",
  ),
  propertySoleSeparate: fixedPetitionClause(
    "petition.body.property-sole-separate",
    "Sole/separate property paragraph.",
    "A.R.S. § 25-318",
    "Each party may have a claim to sole and separate property which should be confirmed to them.",
  ),
  propertyCommunityAssets: fixedPetitionClause(
    "petition.body.property-community-assets",
    "Community assets paragraph.",
    "A.R.S. § 25-318",
    "The parties have accumulated certain community assets which should be equitably divided.",
  ),
  propertyCommunityDebts: fixedPetitionClause(
    "petition.body.property-community-debts",
    "Community debts paragraph.",
    "A.R.S. § 25-318",
    "The parties have accumulated certain community debts and obligations which should be equitably divided.",
  ),
  communityWaste: builderTextClause(
    "petition.body.community-waste",
    "Optional community waste paragraph.",
    "A.R.S. § 25-318",
  ),
  formerName: builderTextClause(
    "petition.body.former-name",
    "Optional former name restoration paragraph.",
    "A.R.S. § 25-325",
  ),
  feeArrangement: builderTextClause(
    "petition.body.fee-arrangement",
    "Attorney fee arrangement paragraph.",
    "A.R.S. §25-324",
  ),
} as const;

function metadataOf(clause: ClauseMetadata): ClauseMetadata {
  const { id, description, version, effectiveDate, reviewer, reviewedAt, sourceAuthority } = clause;
  return { id, description, version, effectiveDate, reviewer, reviewedAt, sourceAuthority };
}

/** Every clause of the library, with its version stamp, for listing and review. */
export const CLAUSE_LIBRARY: readonly ClauseMetadata[] = [
  noaComesNow,
  noaRequestClerkEntry,
  nscComesNow,
  withdrawalRule9d2,
  withdrawalClientPhone,
  withdrawalServiceReference,
  ...LETTER_CLAUSES,
  ...Object.values(PETITION_CLAUSES),
].map(metadataOf);
