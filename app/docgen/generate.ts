// Build and download: the step of generation that turns the workspace form
// into a .docx file in the user's downloads. Nothing here touches the
// database; recording the document is the caller's next step.
import { getTemplate, documentFileName, type AnyTemplateDefinition } from "./catalogue";
import { serializeClauseUses, type ClauseUse } from "./clauses";
import { EMPTY_LETTER_FOOTER, hasLetterhead } from "./builders/letter";
import type { WorkspaceFormInput } from "../data/workspaceForm";
import type { RosterProfileInput } from "./inputs";
import {
  buildLetterModel,
  buildNoticeModel,
  buildPetitionModel,
  buildWithdrawalModel,
  type LetterFields,
} from "./model";
import { assembleDocx, type DocxPackage } from "./package";

export interface GenerationInput {
  templateType: string | null | undefined;
  form: WorkspaceFormInput;
  roster: readonly RosterProfileInput[];
  /** The letter's own fields, held by the screen. */
  letterFields?: Partial<LetterFields>;
}

export interface BuiltDocument extends DocxPackage {
  fileName: string;
  templateType: AnyTemplateDefinition["type"];
  templateVersion: string;
  clauseUses: ClauseUse[];
  clauseUsesJson: string;
}

interface BuiltXml {
  xml: string;
  clauseUses: ClauseUse[];
  extraParts: Record<string, string>;
}

function buildXml(template: AnyTemplateDefinition, input: GenerationInput): BuiltXml {
  const { form, roster } = input;
  switch (template.type) {
    case "noa":
    case "nsc":
      return { ...template.generateXml(buildNoticeModel(form, roster)), extraParts: {} };
    case "withdrawal":
      return { ...template.generateXml(buildWithdrawalModel(form, roster)), extraParts: {} };
    case "petition":
      return { ...template.generateXml(buildPetitionModel(form, roster)), extraParts: {} };
    case "wdletter": {
      const model = buildLetterModel(form, roster, input.letterFields ?? {});
      const extraParts: Record<string, string> = hasLetterhead(model.docFields)
        ? {}
        : { "word/footer1.xml": EMPTY_LETTER_FOOTER };
      return { ...template.generateXml(model), extraParts };
    }
    default:
      throw new Error("This template is not wired for generation yet.");
  }
}

/** Builds the document's bytes and everything the document record needs. */
export function buildDocument(input: GenerationInput): BuiltDocument {
  if (input.templateType === null || input.templateType === undefined || input.templateType === "") {
    throw new Error("No template selected.");
  }
  const template = getTemplate(input.templateType);
  if (template === null) throw new Error("Unknown template.");
  const built = buildXml(template, input);
  const docx = assembleDocx(template.templateB64, built.xml, built.extraParts);
  return {
    ...docx,
    fileName: documentFileName(template.type, input.form),
    templateType: template.type,
    templateVersion: template.versionMetadata.version,
    clauseUses: built.clauseUses,
    clauseUsesJson: serializeClauseUses(built.clauseUses),
  };
}

/** Hands bytes to the web view as a download under the given name. */
export function downloadFile(bytes: Uint8Array, fileName: string, mimeType: string): void {
  downloadBlob(new Blob([bytes as BlobPart], { type: mimeType }), fileName);
}

/** Offers `blob` as a download under `fileName` (a file made in parts need never be one array). */
export function downloadBlob(blob: Blob, fileName: string): void {
  const url = URL.createObjectURL(blob);
  const link = document.createElement("a");
  link.href = url;
  link.download = fileName;
  link.style.display = "none";
  document.body.appendChild(link);
  link.click();
  link.remove();
  // Some web views read the object URL after click() returns; release it a
  // moment later.
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}
