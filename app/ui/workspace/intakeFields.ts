// The case intake vocabulary: the workspace's tabs, the Arizona counties every
// county choice offers, the table of field editors on the four tabs, and how a
// new or loaded case's form is seeded.
import { applyWorkspaceDefaults } from "../../data/firm";
import { DataStore } from "../../data/dataStore";
import {
  WORKSPACE_FORM_KEYS,
  type WorkspaceForm,
  type WorkspaceFormInput,
  type WorkspaceFormKey,
} from "../../data/workspaceForm";
import { getTemplate } from "../../docgen/catalogue";
import { MONTHS } from "../../docgen/dates";
import { defaultPetitionDraft } from "../../docgen/petitionDraft";
import { buildSettings } from "../../platform/buildSettings";

/** The counties of Arizona, in the order every county select lists them. */
export const ARIZONA_COUNTIES = [
  "Apache",
  "Cochise",
  "Coconino",
  "Gila",
  "Graham",
  "Greenlee",
  "La Paz",
  "Maricopa",
  "Mohave",
  "Navajo",
  "Pima",
  "Pinal",
  "Santa Cruz",
  "Yavapai",
  "Yuma",
] as const;

/** The workspace form's tabs, in order. */
export const WORKSPACE_TABS = [
  { id: "case-info", label: "Case Info" },
  { id: "firm-details", label: "Firm Details" },
  { id: "attorneys", label: "Attorneys" },
  { id: "service", label: "Service" },
] as const;

export type WorkspaceTabId = (typeof WORKSPACE_TABS)[number]["id"];

export interface IntakeOption {
  readonly label: string;
  readonly value: string;
}

/** One field editor of the workspace tabs. */
export interface IntakeField {
  readonly key: WorkspaceFormKey;
  readonly tab: WorkspaceTabId;
  readonly label: string;
  readonly input: "text" | "select" | "textarea";
  readonly options?: readonly IntakeOption[];
  /** The options are preceded by the empty choice "—". */
  readonly withBlank?: boolean;
  readonly hint?: string;
  readonly placeholder?: string;
  readonly rows?: number;
  /** The label is drawn in a stronger weight. */
  readonly emphasised?: boolean;
}

/** The empty choice that a select with blank offers first. */
export const BLANK_OPTION: IntakeOption = { label: "—", value: "" };

function sameLabelOptions(values: readonly string[]): readonly IntakeOption[] {
  return values.map((value) => ({ label: value, value }));
}

export const CLIENT_ROLES = ["Petitioner", "Respondent"] as const;
export const PRONOUN_LABELS = ["He/Him", "She/Her", "They/Them"] as const;
export const MATTER_TYPES = ["Dissolution", "Legal Separation", "Post-Decree"] as const;

// The notices declare the same choice as a document field; the workspace edits
// it here, so both read the one list.
const OPPOSING_REPRESENTATION_OPTIONS: readonly IntakeOption[] =
  getTemplate("noa")?.docFields.find((field) => field.key === "opposingRepresentation")?.options ?? [];

const ATTORNEY_OPTIONS = sameLabelOptions(buildSettings.attorneyNames);

export const INTAKE_FIELDS: readonly IntakeField[] = [
  {
    key: "county",
    tab: "case-info",
    label: "County",
    input: "select",
    withBlank: true,
    options: sameLabelOptions(ARIZONA_COUNTIES),
  },
  { key: "petitioner", tab: "case-info", label: "Petitioner", input: "text" },
  { key: "respondent", tab: "case-info", label: "Respondent", input: "text" },
  {
    key: "clientRole",
    tab: "case-info",
    label: "Client Role",
    input: "select",
    withBlank: true,
    options: sameLabelOptions(CLIENT_ROLES),
  },
  {
    key: "pronouns",
    tab: "case-info",
    label: "Pronouns",
    input: "select",
    withBlank: true,
    options: sameLabelOptions(PRONOUN_LABELS),
  },
  {
    key: "matterType",
    tab: "case-info",
    label: "Matter Type",
    input: "select",
    withBlank: true,
    options: sameLabelOptions(MATTER_TYPES),
  },
  { key: "caseNumber", tab: "case-info", label: "Case Number", input: "text" },
  {
    key: "submissionMonth",
    tab: "case-info",
    label: "Submission month",
    input: "select",
    withBlank: true,
    options: sameLabelOptions(MONTHS),
  },
  { key: "submissionYear", tab: "case-info", label: "Submission year", input: "text" },
  {
    key: "opposingRepresentation",
    tab: "case-info",
    label: "Opposing representation",
    input: "select",
    options: OPPOSING_REPRESENTATION_OPTIONS,
  },
  { key: "firmName", tab: "firm-details", label: "Firm Name", input: "text" },
  {
    key: "firmAddress",
    tab: "firm-details",
    label: "Firm street (single line)",
    input: "text",
    hint: "Letterhead-style: put the full street on one line; city/ST/ZIP is parsed automatically when comma-separated.",
  },
  { key: "firmPhone", tab: "firm-details", label: "Phone", input: "text" },
  { key: "firmFax", tab: "firm-details", label: "Fax", input: "text" },
  {
    key: "assignedAttorney",
    tab: "attorneys",
    label: "Assigned Attorney",
    input: "select",
    withBlank: true,
    options: ATTORNEY_OPTIONS,
    hint: "Appears as assigned lawyer on internal records.",
  },
  {
    key: "leadAttorney",
    tab: "attorneys",
    label: "Lead Attorney",
    input: "select",
    withBlank: true,
    options: ATTORNEY_OPTIONS,
    hint: "Attorney of record used in caption, signature blocks, and certificates.",
    emphasised: true,
  },
  { key: "judgeName", tab: "service", label: "Judge", input: "text" },
  {
    key: "courtAddress",
    tab: "service",
    label: "Court address (single line)",
    input: "text",
    hint: "Caption / clerk header format—street, city, state, and ZIP on one line.",
  },
  { key: "courtCity", tab: "service", label: "Court city (judge / clerk mailing)", input: "text" },
  { key: "courtState", tab: "service", label: "Court state", input: "text" },
  { key: "courtZip", tab: "service", label: "Court ZIP", input: "text" },
  { key: "opposingParty", tab: "service", label: "Opposing Party", input: "text" },
  { key: "mailingClerk", tab: "service", label: "Mailing Clerk", input: "text" },
  {
    key: "clientName",
    tab: "service",
    label: "Client name",
    input: "text",
    hint: "Used on withdrawal certificates and mailings.",
  },
  { key: "clientPhone", tab: "service", label: "Client phone", input: "text" },
  { key: "clientEmail", tab: "service", label: "Client email", input: "text" },
  {
    key: "clientAddressLine1",
    tab: "service",
    label: "Client mailing street",
    input: "textarea",
    rows: 3,
    hint: "Mailing-block style—line 1: street address; optional additional lines beneath.",
  },
  {
    key: "clientAddressLine2",
    tab: "service",
    label: "Client city / state / ZIP",
    input: "textarea",
    rows: 2,
    hint: "Second block of mailing address.",
  },
  { key: "opposingFirm", tab: "service", label: "Opposing firm", input: "text" },
  {
    key: "opposingAddressLine1",
    tab: "service",
    label: "Opposing mailing street",
    input: "textarea",
    rows: 3,
    hint: "Mailing-block style lines for opposing party / counsel.",
  },
  {
    key: "opposingAddressLine2",
    tab: "service",
    label: "Opposing city / state / ZIP",
    input: "textarea",
    rows: 2,
  },
  { key: "opposingEmail", tab: "service", label: "Opposing email", input: "text" },
  { key: "opposingCity", tab: "service", label: "Opposing city", input: "text" },
  { key: "opposingState", tab: "service", label: "Opposing state", input: "text" },
  { key: "opposingZip", tab: "service", label: "Opposing ZIP", input: "text" },
  {
    key: "opposingServiceMethod",
    tab: "service",
    label: "Opposing service method",
    input: "text",
    placeholder: "e.g. counsel, email",
  },
  {
    key: "opposingSide",
    tab: "service",
    label: "Opposing side label (optional)",
    input: "text",
    placeholder: "Leave blank to infer from client role",
  },
];

/** The editors of one tab, in display order. */
export function fieldsOfTab(tab: WorkspaceTabId): readonly IntakeField[] {
  return INTAKE_FIELDS.filter((field) => field.tab === tab);
}

/**
 * The options a select shows for a stored value. A value that is not among the
 * choices (a name dropped from the attorney list, a county typed by an older
 * screen) is kept as a last option: otherwise the select would show another
 * choice while the form still holds the old value.
 */
export function selectOptionsFor(field: IntakeField, value: string): readonly IntakeOption[] {
  const listed = field.options ?? [];
  const options = field.withBlank === true ? [BLANK_OPTION, ...listed] : listed;
  if (value === "" || options.some((option) => option.value === value)) return options;
  return [...options, { label: value, value }];
}

const PRESET_VALUES: Partial<Record<WorkspaceFormKey, string>> = {
  opposingRepresentation: "in propria persona",
  opposingServiceMethod: "counsel",
};

export function defaultWorkspaceForm(now: Date = new Date()): WorkspaceForm {
  const form = Object.fromEntries(WORKSPACE_FORM_KEYS.map((key) => [key, ""])) as WorkspaceForm;
  return {
    ...form,
    ...PRESET_VALUES,
    submissionYear: String(now.getFullYear()).padStart(4, "0"),
    firmName: buildSettings.defaultFirmName,
    petitionDraftJson: JSON.stringify(defaultPetitionDraft(now)),
  };
}

/** A new case's form: the defaults, with every firm default that is not blank. */
export async function loadNewCaseForm(): Promise<WorkspaceForm> {
  const firmDefaults = await DataStore.loadFirmWorkspaceDefaults();
  return applyWorkspaceDefaults(defaultWorkspaceForm(), firmDefaults);
}

/** A loaded case with no firm name of its own shows the built-in one. */
export function withDefaultFirmName(form: WorkspaceForm): WorkspaceForm {
  return form.firmName.trim() === "" ? { ...form, firmName: buildSettings.defaultFirmName } : form;
}

// The petition draft is not a case detail: its defaults are never blank, and
// what it holds only matters once the parties are named.
const DETAIL_KEYS = WORKSPACE_FORM_KEYS.filter((key) => key !== "petitionDraftJson");

/**
 * Whether the form holds anything worth saving as a case: a value that is not
 * blank and is not what a blank form starts with.
 */
export function hasCaseDetail(form: WorkspaceFormInput, now: Date = new Date()): boolean {
  const defaults = defaultWorkspaceForm(now);
  return DETAIL_KEYS.some((key) => {
    const value = (form[key] ?? "").trim();
    return value !== "" && value !== defaults[key].trim();
  });
}

export function fieldElementId(key: string): string {
  return `case-ws-field-${key}`;
}

/** Time for a smooth scroll to settle before the field takes focus. */
export const FOCUS_FIELD_DELAY_MS = 120;

/**
 * Brings a field into view and focuses it once the scroll has settled. The
 * element is looked up again when focusing: a tab switch made just before may
 * only now have rendered it.
 */
export function focusField(key: string): void {
  const id = fieldElementId(key);
  const scrollTarget = document.getElementById(id);
  scrollTarget?.scrollIntoView({ block: "nearest", behavior: "smooth" });
  window.setTimeout(() => {
    const element = document.getElementById(id);
    if (element === null) return;
    if (scrollTarget === null) element.scrollIntoView({ block: "nearest", behavior: "smooth" });
    element.focus({ preventScroll: true });
  }, FOCUS_FIELD_DELAY_MS);
}

export function tabOfField(key: string): WorkspaceTabId | null {
  return INTAKE_FIELDS.find((field) => field.key === key)?.tab ?? null;
}
