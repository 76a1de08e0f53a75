// The five built-in templates. The catalogue is compiled in: the firm cannot
// add or replace entries, and the order here is the order of every list of
// templates the application shows.
import { DOCX_SHELLS } from "virtual:scrivane-docx-shells";
import { generateLetterXml } from "./builders/letter";
import { generateNoaXml } from "./builders/noa";
import { generateNscXml } from "./builders/nsc";
import { generatePetitionXml } from "./builders/petition";
import { generateWithdrawalXml } from "./builders/withdrawal";
import { type GeneratedXml } from "./clauses";
import { MONTHS } from "./dates";
import type { WorkspaceFormInput, WorkspaceFormKey } from "../data/workspaceForm";
import { formText, isBlank } from "./inputs";
import { type GenerationModel, type LetterFields, type NoticeFields, type WithdrawalFields } from "./model";
import { type PetitionDraft } from "./petitionDraft";

export const TEMPLATE_TYPES = ["noa", "withdrawal", "nsc", "petition", "wdletter"] as const;
export type TemplateType = (typeof TEMPLATE_TYPES)[number];

export interface DocFieldsByType {
  noa: NoticeFields;
  nsc: NoticeFields;
  withdrawal: WithdrawalFields;
  petition: PetitionDraft;
  wdletter: LetterFields;
}

export interface SourceAuthority {
  type: "practice" | "rule" | "statute";
  citation: string;
  note?: string;
}

export interface VersionMetadata {
  version: string;
  effectiveDate: string;
  sourceAuthority: readonly SourceAuthority[];
  reviewer: string;
  reviewedAt: string;
  changeNotes: string;
}

export type CaseKey =
  | "county"
  | "petitionerName"
  | "respondentName"
  | "clientRole"
  | "clientPronounsLabel"
  | "isNewCase"
  | "caseNo"
  | "matterCaptionType"
  | "judgeName"
  | "courtAddress"
  | "courtCity"
  | "courtState"
  | "courtZip"
  | "opposingName"
  | "opposingAddress"
  | "opposingCity"
  | "opposingState"
  | "opposingZip"
  | "clientName"
  | "clientPhone"
  | "clientEmail"
  | "clientAddressLine1"
  | "clientAddressLine2"
  | "opposingFirm"
  | "opposingAddressLine1"
  | "opposingAddressLine2"
  | "opposingEmail"
  | "opposingServiceMethod"
  | "opposingSide";

export interface TemplateRequirements {
  requiredCaseFields: readonly CaseKey[];
  optionalCaseFields: readonly CaseKey[];
}

export type DocFieldType = "select" | "text" | "date" | "textarea" | "toggle";

export interface DocFieldOption {
  label: string;
  value: string;
}

export interface DocFieldDefinition {
  key: string;
  label: string;
  type: DocFieldType;
  options?: readonly DocFieldOption[];
  defaultValue?: string;
  required: boolean;
}

export interface TemplateDefinition<Type extends TemplateType = TemplateType> {
  type: Type;
  name: string;
  shortName: string;
  icon: string;
  description: string;
  versionMetadata: VersionMetadata;
  requirements: TemplateRequirements;
  docFields: readonly DocFieldDefinition[];
  generateXml: (model: GenerationModel<DocFieldsByType[Type]>) => GeneratedXml;
  templateB64: string;
  serviceBranches?: readonly string[];
}

/** Any one of the five definitions, its builder typed for its own fields. */
export type AnyTemplateDefinition = { [Type in TemplateType]: TemplateDefinition<Type> }[TemplateType];

export type WorkspaceTab = "case-info" | "service" | "attorneys";

interface CaseKeyMapping {
  workspaceKey: WorkspaceFormKey;
  tab: WorkspaceTab;
  label: string;
  note?: string;
}

/** Where each case key lives in the workspace, and what an empty optional one means. */
export const CASE_KEY_MAPPINGS: Readonly<Partial<Record<CaseKey, CaseKeyMapping>>> = {
  county: { workspaceKey: "county", tab: "case-info", label: "County" },
  petitionerName: { workspaceKey: "petitioner", tab: "case-info", label: "Petitioner" },
  respondentName: { workspaceKey: "respondent", tab: "case-info", label: "Respondent" },
  clientRole: { workspaceKey: "clientRole", tab: "case-info", label: "Client role" },
  clientPronounsLabel: { workspaceKey: "pronouns", tab: "case-info", label: "Pronouns" },
  matterCaptionType: {
    workspaceKey: "matterType",
    tab: "case-info",
    label: "Matter type",
    note: "Caption wording follows matter type; Post-Decree differs from dissolution.",
  },
  caseNo: {
    workspaceKey: "caseNumber",
    tab: "case-info",
    label: "Case number",
    note: "Will display as blank for new cases if left empty.",
  },
  judgeName: {
    workspaceKey: "judgeName",
    tab: "service",
    label: "Judge",
    note: "No judge line on the mailing certificate if left empty.",
  },
  courtAddress: {
    workspaceKey: "courtAddress",
    tab: "service",
    label: "Court address",
    note: "Court header may use default clerk lines when empty; verify before filing.",
  },
  courtCity: {
    workspaceKey: "courtCity",
    tab: "service",
    label: "Court city",
    note: "Court mailing city may default when other court lines are filled.",
  },
  courtState: {
    workspaceKey: "courtState",
    tab: "service",
    label: "Court state",
    note: "Court mailing state may default when other court lines are filled.",
  },
  courtZip: {
    workspaceKey: "courtZip",
    tab: "service",
    label: "Court ZIP",
    note: "Court mailing ZIP may default when other court lines are filled.",
  },
  opposingName: {
    workspaceKey: "opposingParty",
    tab: "service",
    label: "Opposing party",
    note: "No opposing-party section in the mailing certificate if left empty.",
  },
  opposingAddress: {
    workspaceKey: "opposingAddressLine1",
    tab: "service",
    label: "Opposing mailing street",
    note: "Opposing street block in mailings is omitted if left empty.",
  },
  opposingCity: {
    workspaceKey: "opposingCity",
    tab: "service",
    label: "Opposing city",
    note: "Opposing city line in mailings is omitted if left empty.",
  },
  opposingState: {
    workspaceKey: "opposingState",
    tab: "service",
    label: "Opposing state",
    note: "Opposing state line in mailings is omitted if left empty.",
  },
  opposingZip: {
    workspaceKey: "opposingZip",
    tab: "service",
    label: "Opposing ZIP",
    note: "Opposing ZIP line in mailings is omitted if left empty.",
  },
  clientName: {
    workspaceKey: "clientName",
    tab: "service",
    label: "Client name",
    note: "Client block on withdrawal certificates is shortened if left empty.",
  },
  clientPhone: {
    workspaceKey: "clientPhone",
    tab: "service",
    label: "Client phone",
    note: "Client phone line may be omitted on certificates.",
  },
  clientEmail: {
    workspaceKey: "clientEmail",
    tab: "service",
    label: "Client email",
    note: "Client email line may be omitted on certificates.",
  },
  clientAddressLine1: {
    workspaceKey: "clientAddressLine1",
    tab: "service",
    label: "Client mailing street",
    note: "Client mailing street block may be omitted.",
  },
  clientAddressLine2: {
    workspaceKey: "clientAddressLine2",
    tab: "service",
    label: "Client city / state / ZIP",
    note: "Client city/state/ZIP block may be omitted.",
  },
  opposingFirm: {
    workspaceKey: "opposingFirm",
    tab: "service",
    label: "Opposing firm",
    note: "Opposing firm line may be omitted in mailings.",
  },
  opposingAddressLine1: {
    workspaceKey: "opposingAddressLine1",
    tab: "service",
    label: "Opposing mailing street",
    note: "First opposing mailing line may be omitted.",
  },
  opposingAddressLine2: {
    workspaceKey: "opposingAddressLine2",
    tab: "service",
    label: "Opposing city / state / ZIP",
    note: "Second opposing mailing block may be omitted.",
  },
  opposingEmail: {
    workspaceKey: "opposingEmail",
    tab: "service",
    label: "Opposing email",
    note: "Opposing email line may be omitted.",
  },
  opposingServiceMethod: {
    workspaceKey: "opposingServiceMethod",
    tab: "service",
    label: "Opposing service method",
    note: "Service method defaults may apply when empty.",
  },
  opposingSide: {
    workspaceKey: "opposingSide",
    tab: "service",
    label: "Opposing side label",
    note: "Side label can be inferred from client role when empty.",
  },
};

const INITIAL_VERSION = {
  version: "1.0.0",
  effectiveDate: "2026-04-30",
  reviewer: "PENDING_INITIAL_REVIEW",
  reviewedAt: "2026-04-30T00:00:00Z",
  changeNotes: "Initial template version. Predates clause registry.",
} as const;

/**
 * The pleadings laid out on the paper's numbered lines: a generated
 * document records this version, so a filing shows which layout made it.
 */
const NUMBERED_LINE_LAYOUT = {
  ...INITIAL_VERSION,
  version: "1.1.0",
  effectiveDate: "2026-12-16",
  changeNotes:
    "Prose stands on the pleading paper's numbered lines on every page; the firm's and the court's street print once above the city line.",
} as const;

const CORE_REQUIRED: readonly CaseKey[] = [
  "county",
  "petitionerName",
  "respondentName",
  "clientRole",
  "clientPronounsLabel",
];

const NOTICE_REQUIREMENTS: TemplateRequirements = {
  requiredCaseFields: CORE_REQUIRED,
  optionalCaseFields: [
    "caseNo",
    "judgeName",
    "opposingName",
    "courtAddress",
    "courtCity",
    "courtState",
    "courtZip",
    "opposingAddress",
    "opposingCity",
    "opposingState",
    "opposingZip",
    "isNewCase",
    "matterCaptionType",
  ],
};

const monthOptions: readonly DocFieldOption[] = MONTHS.map((month) => ({ label: month, value: month }));

const submissionMonthField: DocFieldDefinition = {
  key: "submissionMonth",
  label: "Submission month",
  type: "select",
  options: monthOptions,
  required: false,
};
const submissionYearField: DocFieldDefinition = {
  key: "submissionYear",
  label: "Submission year",
  type: "text",
  required: false,
};
const mailingClerkField: DocFieldDefinition = {
  key: "mailingClerk",
  label: "Mailing clerk",
  type: "text",
  required: false,
};
const opposingRepresentationField: DocFieldDefinition = {
  key: "opposingRepresentation",
  label: "Opposing representation",
  type: "select",
  options: [
    { label: "In Propria Persona (Self-represented)", value: "in propria persona" },
    { label: "Represented by Counsel", value: "represented by counsel" },
  ],
  defaultValue: "in propria persona",
  required: false,
};

const NOTICE_FIELDS: readonly DocFieldDefinition[] = [
  submissionMonthField,
  submissionYearField,
  mailingClerkField,
  opposingRepresentationField,
];

const PETITION_FIELDS: readonly DocFieldDefinition[] = [
  {
    key: "clientTitle",
    label: "Client Referred As",
    type: "select",
    options: [
      { label: "WIFE", value: "WIFE" },
      { label: "HUSBAND", value: "HUSBAND" },
    ],
    defaultValue: "WIFE",
    required: false,
  },
  { key: "marriageDate", label: "Marriage Date", type: "date", required: true },
  { key: "marriageLocation", label: "Marriage Location", type: "text", required: true },
  {
    key: "domicileType",
    label: "Domicile Statement",
    type: "select",
    options: [
      {
        label:
          "domiciled in the State of Arizona, or was stationed in this state while a member of the armed services, and that in either case the domicile or military presence has been maintained for more than 90 days",
        value: "state",
      },
      { label: "domiciled in [County] County, State of Arizona for more than 90 days", value: "county" },
    ],
    defaultValue: "county",
    required: false,
  },
  { key: "clientEmployment", label: "Client Employment", type: "text", required: false },
  { key: "otherEmployment", label: "Other Party Employment", type: "text", required: false },
  {
    key: "hasChildren",
    label: "Minor children are involved in this case",
    type: "select",
    options: [
      { label: "No", value: "false" },
      { label: "Yes", value: "true" },
    ],
    defaultValue: "false",
    required: false,
  },
  {
    key: "childrenResideWith",
    label: "Children Currently Reside With",
    type: "select",
    options: [
      { label: "Leave blank (omit from sentence)", value: "" },
      { label: "MOTHER", value: "MOTHER" },
      { label: "FATHER", value: "FATHER" },
      { label: "both parties", value: "both parties" },
    ],
    required: false,
  },
  {
    key: "custodyType",
    label: "Legal Decision-Making Preference",
    type: "select",
    options: [
      { label: "Sole legal decision-making to client, designated primary residential parent", value: "sole" },
      { label: "Joint legal decision-making, client designated primary residential parent", value: "joint" },
      {
        label: "Joint legal decision-making with parenting time in accordance with children's best interests",
        value: "joint_equal",
      },
    ],
    defaultValue: "joint",
    required: false,
  },
  {
    key: "childSupportType",
    label: "Child Support",
    type: "select",
    options: [
      { label: "Other party ordered to pay client", value: "named" },
      { label: "Paying parent ordered to pay (neutral)", value: "paying_parent" },
    ],
    defaultValue: "named",
    required: false,
  },
  {
    key: "healthInsurance",
    label: "Health Insurance Maintained By",
    type: "select",
    options: [
      { label: "Other party continues present coverage", value: "other" },
      { label: "Client continues present coverage", value: "client" },
    ],
    defaultValue: "other",
    required: false,
  },
  {
    key: "medicalExpenses",
    label: "Non-Covered Medical Expenses",
    type: "select",
    options: [
      { label: "Proportionately responsible", value: "proportionately" },
      { label: "Equally responsible", value: "equally" },
    ],
    defaultValue: "proportionately",
    required: false,
  },
  { key: "isPregnant", label: "Wife is currently pregnant", type: "toggle", required: false },
  {
    key: "formerName",
    label: "Former Name Restoration (if wife desires her former name restored, enter here)",
    type: "text",
    required: false,
  },
  {
    key: "childAddresses",
    label: "Addresses Where Children Have Lived (past 5 years)",
    type: "textarea",
    required: false,
  },
  {
    key: "childPersons",
    label: "Persons children lived with — name plus mailing-style address lines",
    type: "textarea",
    required: false,
  },
  {
    key: "spousalMaintenance",
    label: "Spousal Maintenance",
    type: "select",
    options: [
      { label: "Client is entitled to spousal maintenance per A.R.S. §25-319", value: "entitled" },
      { label: "Neither party is entitled to spousal maintenance", value: "neither" },
      { label: "No agreements between the parties as to spousal maintenance", value: "no_agreement" },
    ],
    defaultValue: "neither",
    required: false,
  },
  { key: "communityWaste", label: "Reserve right to claim community waste", type: "toggle", required: false },
  {
    key: "feeArrangement",
    label: "Attorney Fees Arrangement",
    type: "select",
    options: [
      { label: "Amicable — each party pays own fees, reserves right if litigated", value: "amicable" },
      { label: "Other party should be ordered to pay client's fees", value: "ordered" },
    ],
    defaultValue: "amicable",
    required: false,
  },
  {
    key: "verificationType",
    label: "End-of-Document Verification",
    type: "select",
    options: [
      { label: "Declaration (under penalty of perjury)", value: "declaration" },
      { label: "Verification (notarized)", value: "verification" },
    ],
    defaultValue: "declaration",
    required: false,
  },
];

const LETTER_FIELDS: readonly DocFieldDefinition[] = [
  { key: "letterDate", label: "Letter Date", type: "date", required: false },
  { key: "clientName", label: "Client Full Name", type: "text", required: false },
  { key: "clientFirstName", label: "Client First Name", type: "text", required: false },
  { key: "clientEmail", label: "Client email", type: "text", required: false },
  { key: "opposingFirstName", label: "Opposing Party First Name", type: "text", required: false },
  {
    key: "opposingPronouns",
    label: "Opposing Party Pronouns",
    type: "select",
    options: [
      { label: "He/Him", value: "He/Him" },
      { label: "She/Her", value: "She/Her" },
      { label: "They/Them", value: "They/Them" },
    ],
    defaultValue: "He/Him",
    required: false,
  },
  {
    key: "includeLetterhead",
    label: "Include firm letterhead",
    type: "select",
    options: [
      { label: "No", value: "false" },
      { label: "Yes", value: "true" },
    ],
    defaultValue: "true",
    required: false,
  },
];

const noa: TemplateDefinition<"noa"> = {
  type: "noa",
  name: "Notice of Appearance",
  shortName: "NOA",
  icon: "N",
  description: "File an appearance on behalf of a client.",
  versionMetadata: {
    ...NUMBERED_LINE_LAYOUT,
    sourceAuthority: [{ type: "practice", citation: "Arizona standard practice — Notice of Appearance" }],
  },
  requirements: NOTICE_REQUIREMENTS,
  docFields: NOTICE_FIELDS,
  generateXml: generateNoaXml,
  templateB64: DOCX_SHELLS.noa.trim(),
};

const withdrawal: TemplateDefinition<"withdrawal"> = {
  type: "withdrawal",
  name: "Notice of Withdrawal",
  shortName: "Withdrawal",
  icon: "W",
  description: "Withdraw as attorney of record after a matter is finalized.",
  versionMetadata: {
    ...NUMBERED_LINE_LAYOUT,
    sourceAuthority: [
      { type: "rule", citation: "Ariz. R. Fam. Law P. 9(d)(2)", note: "Withdrawal of attorney of record" },
    ],
  },
  requirements: {
    requiredCaseFields: CORE_REQUIRED,
    optionalCaseFields: [
      "judgeName",
      "courtAddress",
      "courtCity",
      "courtState",
      "courtZip",
      "opposingName",
      "clientName",
      "clientPhone",
      "clientEmail",
      "clientAddressLine1",
      "clientAddressLine2",
      "opposingFirm",
      "opposingAddressLine1",
      "opposingAddressLine2",
      "opposingEmail",
      "opposingServiceMethod",
      "opposingSide",
      "matterCaptionType",
    ],
  },
  docFields: [
    submissionMonthField,
    submissionYearField,
    opposingRepresentationField,
    { key: "clientPhone", label: "Client phone (certificate)", type: "text", required: false },
    { key: "opposingServiceMethod", label: "Opposing service method", type: "text", required: false },
    mailingClerkField,
  ],
  generateXml: generateWithdrawalXml,
  templateB64: DOCX_SHELLS.withdrawal.trim(),
};

const nsc: TemplateDefinition<"nsc"> = {
  type: "nsc",
  name: "Notice of Strict Compliance",
  shortName: "NSC",
  icon: "S",
  description: "Request strict compliance with the Arizona Rules of Evidence.",
  versionMetadata: {
    ...NUMBERED_LINE_LAYOUT,
    sourceAuthority: [
      {
        type: "rule",
        citation: "Ariz. R. Fam. Law P. 2(b)(1)",
        note: "Strict compliance with Arizona Rules of Evidence",
      },
    ],
  },
  requirements: NOTICE_REQUIREMENTS,
  docFields: NOTICE_FIELDS,
  generateXml: generateNscXml,
  templateB64: DOCX_SHELLS.nsc.trim(),
};

const petition: TemplateDefinition<"petition"> = {
  type: "petition",
  name: "Petition for Dissolution",
  shortName: "Petition",
  icon: "P",
  description: "Petition for Dissolution of Non-Covenant Marriage, with or without minor children.",
  versionMetadata: {
    ...NUMBERED_LINE_LAYOUT,
    sourceAuthority: [
      { type: "statute", citation: "A.R.S. § 25-312", note: "Dissolution of marriage statutory framework" },
      { type: "statute", citation: "A.R.S. § 25-319", note: "Spousal maintenance" },
    ],
  },
  requirements: {
    requiredCaseFields: CORE_REQUIRED,
    optionalCaseFields: ["caseNo", "matterCaptionType", "isNewCase"],
  },
  docFields: PETITION_FIELDS,
  generateXml: generatePetitionXml,
  templateB64: DOCX_SHELLS.petition.trim(),
};

const wdletter: TemplateDefinition<"wdletter"> = {
  type: "wdletter",
  name: "Withdrawal Letter",
  shortName: "WD Letter",
  icon: "L",
  description: "Client letter explaining withdrawal of appearance.",
  versionMetadata: {
    ...INITIAL_VERSION,
    sourceAuthority: [
      { type: "practice", citation: "Client communication accompanying Notice of Withdrawal" },
    ],
  },
  requirements: {
    requiredCaseFields: ["petitionerName", "respondentName", "clientRole", "clientPronounsLabel"],
    optionalCaseFields: ["county", "caseNo"],
  },
  docFields: LETTER_FIELDS,
  generateXml: generateLetterXml,
  templateB64: DOCX_SHELLS.wdletter.trim(),
};

const CATALOGUE: readonly AnyTemplateDefinition[] = [noa, withdrawal, nsc, petition, wdletter];

export function listTemplates(): readonly AnyTemplateDefinition[] {
  return CATALOGUE;
}

export function getTemplate(type: string | null | undefined): AnyTemplateDefinition | null {
  return CATALOGUE.find((definition) => definition.type === type) ?? null;
}

export function isTemplateType(type: string | null | undefined): type is TemplateType {
  return getTemplate(type) !== null;
}

function offeredInBranch(definition: AnyTemplateDefinition, branch: string | null | undefined): boolean {
  const branches = definition.serviceBranches;
  return (
    branches === undefined ||
    branches.length === 0 ||
    (branch !== null && branch !== undefined && branches.includes(branch))
  );
}

/** The definitions the workspace may offer in a service branch under a practice profile. */
export function offeredTemplates(
  branch: string | null | undefined,
  enabledTemplateIds: readonly string[],
): AnyTemplateDefinition[] {
  return CATALOGUE.filter(
    (definition) => offeredInBranch(definition, branch) && enabledTemplateIds.includes(definition.type),
  );
}

export function defaultTemplateType(
  enabledTemplateIds: readonly string[],
  branch: string | null | undefined,
): TemplateType | null {
  const first = CATALOGUE.find(
    (definition) =>
      offeredInBranch(definition, branch) &&
      (enabledTemplateIds.length === 0 || enabledTemplateIds.includes(definition.type)),
  );
  return first?.type ?? null;
}

export function resolveTemplateType(
  savedType: string | null | undefined,
  enabledTemplateIds: readonly string[],
  branch: string | null | undefined,
): TemplateType | null {
  const saved = getTemplate(savedType);
  if (saved !== null && enabledTemplateIds.includes(saved.type) && offeredInBranch(saved, branch)) {
    return saved.type;
  }
  return defaultTemplateType(enabledTemplateIds, branch);
}

/** Filled means non-blank text; a key without a form field always counts as filled. */
function isCaseKeyFilled(form: WorkspaceFormInput, key: CaseKey): boolean {
  const mapping = CASE_KEY_MAPPINGS[key];
  return mapping === undefined || !isBlank(formText(form, mapping.workspaceKey));
}

export const REQUIRED_TO_GENERATE = "Required to generate.";

export function missingRequiredFields(
  form: WorkspaceFormInput,
  template: AnyTemplateDefinition,
): Partial<Record<WorkspaceFormKey, string>> {
  const missing: Partial<Record<WorkspaceFormKey, string>> = {};
  for (const key of template.requirements.requiredCaseFields) {
    const mapping = CASE_KEY_MAPPINGS[key];
    if (mapping !== undefined && !isCaseKeyFilled(form, key))
      missing[mapping.workspaceKey] = REQUIRED_TO_GENERATE;
  }
  return missing;
}

export type ReadinessRow =
  | {
      kind: "case";
      caseKey: CaseKey;
      workspaceKey: WorkspaceFormKey;
      tab: WorkspaceTab;
      label: string;
      filled: boolean;
    }
  | {
      kind: "leadAttorney";
      workspaceKey: "leadAttorney";
      tab: "attorneys";
      label: "Lead attorney";
      filled: boolean;
    };

export interface EmptyOptionalField {
  caseKey: CaseKey;
  label: string;
  note: string;
}

export interface ReadinessSummary {
  rows: ReadinessRow[];
  state: "complete" | "incomplete";
  emptyOptional: EmptyOptionalField[];
}

export function readinessSummary(
  form: WorkspaceFormInput,
  template: AnyTemplateDefinition,
): ReadinessSummary {
  const rows: ReadinessRow[] = [];
  for (const caseKey of template.requirements.requiredCaseFields) {
    const mapping = CASE_KEY_MAPPINGS[caseKey];
    if (mapping === undefined) continue;
    rows.push({
      kind: "case",
      caseKey,
      workspaceKey: mapping.workspaceKey,
      tab: mapping.tab,
      label: mapping.label,
      filled: isCaseKeyFilled(form, caseKey),
    });
  }
  rows.push({
    kind: "leadAttorney",
    workspaceKey: "leadAttorney",
    tab: "attorneys",
    label: "Lead attorney",
    filled: !isBlank(formText(form, "leadAttorney")),
  });
  const emptyOptional: EmptyOptionalField[] = [];
  for (const caseKey of template.requirements.optionalCaseFields) {
    const mapping = CASE_KEY_MAPPINGS[caseKey];
    if (caseKey === "isNewCase" || mapping?.note === undefined || isCaseKeyFilled(form, caseKey)) continue;
    emptyOptional.push({ caseKey, label: mapping.label, note: mapping.note });
  }
  return { rows, state: rows.every((row) => row.filled) ? "complete" : "incomplete", emptyOptional };
}

const FILE_NAME_PREFIXES: Readonly<Record<TemplateType, string>> = {
  noa: "NOA_",
  nsc: "NSC_",
  withdrawal: "WD_",
  petition: "PET_DISS_",
  wdletter: "WD_LETTER_",
};

/** The last word of a party's name, reduced to what is safe in a file name. */
export function fileNamePart(name: string | null | undefined): string {
  const pieces = (name ?? "")
    .trim()
    .split(/\s+/)
    .filter((piece) => piece !== "");
  const cleaned = (pieces.at(-1) ?? "").replace(/[^A-Za-z0-9_-]/g, "");
  return cleaned === "" ? "PARTY" : cleaned;
}

export function documentFileName(type: TemplateType, form: WorkspaceFormInput): string {
  const parties = `${fileNamePart(formText(form, "petitioner"))}_${fileNamePart(formText(form, "respondent"))}`;
  return `${FILE_NAME_PREFIXES[type]}${parties.toUpperCase()}.docx`;
}
