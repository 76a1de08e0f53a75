// The notice requiring strict compliance with the Arizona Rules of Evidence.
import { assembleBody, invokeClause, nscComesNow, type GeneratedXml } from "../clauses";
import {
  blank,
  blanks,
  certificateDate,
  clerkSignature,
  line,
  opening,
  paragraph,
  pleadingDocument,
  run,
  submittedParagraph,
  tabbedLine,
  tabs,
  textElement,
} from "../markup";
import { type GenerationModel, type NoticeFields } from "../model";
import { YEAR_PLACEHOLDER, isNamed, orDefault } from "../pleading";
import { judgeLines, noticeOpening, opposingServiceLines } from "./noa";

/** The attorney signs this notice by hand, so the line is left blank. */
function handSignatureLine(): string {
  return paragraph(opening(), run("body", tabs(5)) + run("underlined", textElement(" ".repeat(40), true)));
}

export function generateNscXml(model: GenerationModel<NoticeFields>): GeneratedXml {
  const c = model.case;
  const month = orDefault(model.docFields.submissionMonth, " ".repeat(9));
  const year = orDefault(model.docFields.submissionYear, YEAR_PLACEHOLDER);
  const judgeNamed = isNamed(c.judgeName);
  const opposingNamed = isNamed(c.opposingName);
  const certificate =
    judgeNamed || opposingNamed
      ? [
          line("COPY of the foregoing efiled this"),
          certificateDate(7, month, year),
          blank(),
          judgeNamed ? judgeLines(model, { always: true }) : "",
          opposingNamed ? opposingServiceLines(model) : "",
          blanks(2),
          clerkSignature(model.docFields.mailingClerk.trim()),
        ].join("")
      : "";
  const body = assembleBody([
    noticeOpening(model, {
      caseNumberText: c.isNewCase ? "Case No.:  " : `Case No.: ${c.caseNo}`,
      titleLines: ["NOTICE REQUIRING STRICT", "COMPLIANCE WITH ARIZONA", "RULES OF EVIDENCE"],
      blanksAfterTitle: 6,
    }),
    invokeClause(nscComesNow, model),
    submittedParagraph({ blankWidth: 10, month, year }),
    blanks(2),
    handSignatureLine(),
    tabbedLine(model.leadAttorney.name),
    tabbedLine(`Attorney for ${c.clientRole}`),
    certificate,
  ]);
  return { xml: pleadingDocument(body.xml, "rId2", "rId3"), clauseUses: body.clauseUses };
}
