// The notice of appearance.
import { assembleBody, invokeClause, noaComesNow, noaRequestClerkEntry, type GeneratedXml } from "../clauses";
import {
  blank,
  blanks,
  certificateDate,
  clerkSignature,
  line,
  pleadingDocument,
  representationLine,
  signatureLine,
  submittedParagraph,
  tabbedLine,
} from "../markup";
import { type GenerationModel, type NoticeFields } from "../model";
import {
  type CaptionOptions,
  MONTH_PLACEHOLDER,
  YEAR_PLACEHOLDER,
  captionHeading,
  captionTable,
  courtTitle,
  firmFirstAttorneyBlock,
  isNamed,
  orDefault,
  pleadingOpening,
} from "../pleading";

/** Court lines and the opposing party's service block, shared by both notices. */
export function judgeLines(model: GenerationModel<NoticeFields>, options: { always: boolean }): string {
  const court = model.case;
  const parts = [line(`Honorable ${court.judgeName}`), line(`${court.county} County Superior Court`)];
  if (options.always || court.courtAddress !== "") parts.push(line(court.courtAddress));
  if (options.always || court.courtCity !== "") {
    parts.push(line(`${court.courtCity}, ${court.courtState} ${court.courtZip}`));
  }
  return parts.join("");
}

export function opposingServiceLines(model: GenerationModel<NoticeFields>): string {
  const c = model.case;
  const otherSide = c.clientRole === "Petitioner" ? "Respondent" : "Petitioner";
  return [
    blank(),
    line("and"),
    blank(),
    line("COPY of the foregoing to be served upon: "),
    blank(),
    line(c.opposingName),
    c.opposingAddress !== "" ? line(c.opposingAddress) : "",
    c.opposingCity !== "" ? line(`${c.opposingCity}, ${c.opposingState} ${c.opposingZip}`) : "",
    representationLine(otherSide, orDefault(model.docFields.opposingRepresentation, "in propria persona")),
  ].join("");
}

/** The firm-first attorney block, court title and caption both notices open with. */
export function noticeOpening(
  model: GenerationModel<NoticeFields>,
  title: Pick<CaptionOptions, "caseNumberText" | "titleLines" | "blanksAfterTitle">,
): string {
  const c = model.case;
  return pleadingOpening(
    firmFirstAttorneyBlock(model),
    courtTitle(c.county, { blankBetween: false }),
    captionTable({
      heading: captionHeading(c.matterCaptionType),
      petitionerName: c.petitionerName,
      respondentName: c.respondentName,
      ...title,
    }),
  );
}

export function generateNoaXml(model: GenerationModel<NoticeFields>): GeneratedXml {
  const c = model.case;
  const month = orDefault(model.docFields.submissionMonth, MONTH_PLACEHOLDER);
  const year = orDefault(model.docFields.submissionYear, YEAR_PLACEHOLDER);
  const judgeNamed = isNamed(c.judgeName);
  const opposingNamed = isNamed(c.opposingName);
  const certificate =
    !c.isNewCase || judgeNamed || opposingNamed
      ? [
          blanks(2),
          line("COPY of the foregoing efiled this"),
          certificateDate(6, month, year),
          blank(),
          judgeNamed ? judgeLines(model, { always: false }) : "",
          opposingNamed ? opposingServiceLines(model) : "",
          blanks(2),
          clerkSignature(model.docFields.mailingClerk.trim()),
        ].join("")
      : "";
  const body = assembleBody([
    noticeOpening(model, {
      caseNumberText: c.isNewCase ? "Case No.: " : `Case No.: ${c.caseNo}`,
      titleLines: ["NOTICE OF APPEARANCE"],
      blanksAfterTitle: 8,
    }),
    invokeClause(noaComesNow, model),
    invokeClause(noaRequestClerkEntry, model),
    submittedParagraph({ blankWidth: 5, month, year, indent: true, trailingTabs: 4 }),
    signatureLine(model.leadAttorney.name),
    tabbedLine(model.leadAttorney.name),
    tabbedLine(`Attorney for ${c.clientRole}`),
    certificate,
  ]);
  return { xml: pleadingDocument(body.xml, "rId2", "rId3"), clauseUses: body.clauseUses };
}
