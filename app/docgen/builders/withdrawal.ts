// The notice of withdrawal as attorney of record.
import {
  assembleBody,
  invokeClause,
  opposingSide,
  withdrawalClientPhone,
  withdrawalRule9d2,
  withdrawalServiceReference,
  type GeneratedXml,
} from "../clauses";
import {
  blank,
  blanks,
  certificateDate,
  clerkSignature,
  italicLine,
  line,
  pleadingDocument,
  signatureLine,
  submittedParagraph,
  tabbedLine,
} from "../markup";
import { type GenerationModel, type WithdrawalFields } from "../model";
import {
  MONTH_PLACEHOLDER,
  YEAR_PLACEHOLDER,
  captionHeading,
  captionTable,
  courtTitle,
  isNamed,
  leadFirstAttorneyBlock,
  orDefault,
  pleadingLead,
  pleadingOpening,
} from "../pleading";

const CONTINUATION = ".  .  .  .  .";

function linesWhenFilled(values: readonly string[]): string {
  return values.map((value) => (value !== "" ? line(value) : "")).join("");
}

export function generateWithdrawalXml(model: GenerationModel<WithdrawalFields>): GeneratedXml {
  const c = model.case;
  const fields = model.docFields;
  const month = orDefault(fields.submissionMonth, MONTH_PLACEHOLDER);
  const year = orDefault(fields.submissionYear, YEAR_PLACEHOLDER);
  const lead = pleadingLead(model);
  const side = opposingSide(model);
  const certificate = [
    line("COPY of the foregoing efiled this"),
    certificateDate(5, month, year),
    blank(),
    isNamed(c.judgeName) ? line(`Honorable ${c.judgeName}`) + line(`${c.county} County Superior Court`) : "",
    blank(),
    line("and"),
    blank(),
    line("COPY of the foregoing emailed this"),
    certificateDate(5, month, year),
    blank(),
    line(c.clientName.trim() || c.clientRole),
    linesWhenFilled([c.clientAddressLine1, c.clientAddressLine2, c.clientEmail]),
    italicLine(c.clientRole),
    blank(),
    line("and"),
    blank(),
    line(c.opposingName),
    linesWhenFilled([c.opposingFirm, c.opposingAddressLine1, c.opposingAddressLine2, c.opposingEmail]),
    italicLine(
      fields.opposingRepresentation === "represented by counsel"
        ? `Attorney for ${side}`
        : `${side}, in propria persona`,
    ),
    blanks(2),
    clerkSignature(fields.mailingClerk.trim()),
  ].join("");
  const body = assembleBody([
    pleadingOpening(
      leadFirstAttorneyBlock(model),
      courtTitle(c.county, { blankBetween: true }),
      captionTable({
        heading: captionHeading(c.matterCaptionType),
        petitionerName: c.petitionerName,
        respondentName: c.respondentName,
        caseNumberText: `CASE NO.: ${c.caseNo}`,
        titleLines: ["NOTICE OF WITHDRAW AS", "ATTORNEY OF RECORD"],
        blanksAfterTitle: 7,
      }),
    ),
    invokeClause(withdrawalRule9d2, model),
    invokeClause(withdrawalClientPhone, model),
    line(CONTINUATION, { onNumberedLine: true }),
    line(CONTINUATION, { onNumberedLine: true }),
    invokeClause(withdrawalServiceReference, model),
    submittedParagraph({ blankWidth: 5, month, year }),
    signatureLine(lead.name),
    tabbedLine(lead.name),
    tabbedLine(`Attorney for ${c.clientRole}`),
    blank(),
    certificate,
  ]);
  return { xml: pleadingDocument(body.xml, "rId3", "rId4"), clauseUses: body.clauseUses };
}
