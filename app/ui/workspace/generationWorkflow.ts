// The rules of generating a document from the case workspace that need no
// screen: which case fields a generation may write back to the case, how the
// differences are put to the person, how "Revert fields" undoes them, what
// keeps a document from being produced at all, and the shape of the usage
// events. The screen only sequences these.
import { formatCaseTitle } from "../../data/cases";
import type { DocumentListItem } from "../../data/documents";
import type { WorkspaceForm, WorkspaceFormInput, WorkspaceFormKey } from "../../data/workspaceForm";
import {
  REQUIRED_TO_GENERATE,
  getTemplate,
  missingRequiredFields,
  type AnyTemplateDefinition,
} from "../../docgen/catalogue";
import type { LetterFields } from "../../docgen/model";
import type { ChildRow, PetitionDraft } from "../../docgen/petitionDraft";
import {
  findSensitiveNumber,
  findSensitivePetitionValue,
  sensitiveNumberMessage,
  type SensitiveNumberKind,
} from "../../docgen/sensitiveData";
import type { TelemetryEvent } from "../../reliability/telemetry";
import { WORKSPACE_TABS, fieldsOfTab } from "./intakeFields";

/**
 * The case fields a generation compares with what is stored, in the order the
 * confirmation lists them. Firm fields, the attorneys and the opposing firm
 * are left out: changing them never needs the person's say-so.
 */
export const COMPARED_CASE_FIELDS = [
  { key: "county", label: "County" },
  { key: "petitioner", label: "Petitioner" },
  { key: "respondent", label: "Respondent" },
  { key: "clientRole", label: "Client role" },
  { key: "pronouns", label: "Pronouns" },
  { key: "matterType", label: "Matter type" },
  { key: "caseNumber", label: "Case number" },
  { key: "judgeName", label: "Judge" },
  { key: "courtAddress", label: "Court address" },
  { key: "courtCity", label: "Court city" },
  { key: "courtState", label: "Court state" },
  { key: "courtZip", label: "Court ZIP" },
  { key: "opposingParty", label: "Opposing party" },
  { key: "opposingRepresentation", label: "Opposing representation" },
  { key: "clientName", label: "Client name" },
  { key: "clientPhone", label: "Client phone" },
  { key: "clientEmail", label: "Client email" },
  { key: "clientAddressLine1", label: "Client address line 1" },
  { key: "clientAddressLine2", label: "Client address line 2" },
  { key: "opposingAddressLine1", label: "Opposing address line 1" },
  { key: "opposingAddressLine2", label: "Opposing address line 2" },
  { key: "opposingEmail", label: "Opposing email" },
  { key: "opposingCity", label: "Opposing city" },
  { key: "opposingState", label: "Opposing state" },
  { key: "opposingZip", label: "Opposing ZIP" },
  { key: "opposingServiceMethod", label: "Opposing service method" },
  { key: "opposingSide", label: "Opposing side label" },
  { key: "submissionMonth", label: "Submission month" },
  { key: "submissionYear", label: "Submission year" },
  { key: "mailingClerk", label: "Mailing clerk" },
] as const satisfies ReadonlyArray<{ key: WorkspaceFormKey; label: string }>;

export type ComparedCaseKey = (typeof COMPARED_CASE_FIELDS)[number]["key"];

/** The compared fields as the case was loaded, last saved or last recorded. */
export type SavedCaseFields = Record<ComparedCaseKey, string>;

/** The petition facts the case row itself keeps (its petition data). */
export interface PetitionExtension {
  marriageDate: string;
  marriageLocation: string;
  hasChildren: boolean;
  childrenJson: string;
}

export interface FieldDifference {
  label: string;
  /** The shown values, already trimmed or described. */
  from: string;
  to: string;
}

export const EMPTY_VALUE = "(empty)";
export const CHANGED_LIST_VALUE = "… (changed)";
/** The largest duration a usage event carries (a signed 32-bit integer). */
export const MAX_EVENT_DURATION_MS = 2147483647;

function text(form: WorkspaceFormInput, key: WorkspaceFormKey): string {
  const value: unknown = form[key];
  return typeof value === "string" ? value : value === undefined || value === null ? "" : String(value);
}

export function snapshotCaseFields(form: WorkspaceFormInput): SavedCaseFields {
  const saved = {} as SavedCaseFields;
  for (const { key } of COMPARED_CASE_FIELDS) saved[key] = text(form, key);
  return saved;
}

export function petitionExtensionOf(draft: PetitionDraft): PetitionExtension {
  return {
    marriageDate: draft.marriageDate.trim(),
    marriageLocation: draft.marriageLocation.trim(),
    hasChildren: draft.hasChildren,
    childrenJson: JSON.stringify(draft.children),
  };
}

/** The form as the case stores it: the petition draft travels as JSON text inside it. */
export function formForCase(form: WorkspaceForm, draft: PetitionDraft): WorkspaceForm {
  return { ...form, petitionDraftJson: JSON.stringify(draft) };
}

function shown(value: string): string {
  const trimmed = value.trim();
  return trimmed === "" ? EMPTY_VALUE : trimmed;
}

export function caseFieldDifferences(saved: SavedCaseFields, form: WorkspaceFormInput): FieldDifference[] {
  return COMPARED_CASE_FIELDS.filter(({ key }) => saved[key].trim() !== text(form, key).trim()).map(
    ({ key, label }) => ({ label, from: shown(saved[key]), to: shown(text(form, key)) }),
  );
}

// A list's JSON text says little to a person; anything beyond "[]" is only
// reported as changed.
function shownChildren(json: string): string {
  if (json.length > 2) return CHANGED_LIST_VALUE;
  return json === "" ? EMPTY_VALUE : json;
}

export function petitionDifferences(saved: PetitionExtension, current: PetitionExtension): FieldDifference[] {
  const differences: FieldDifference[] = [];
  if (saved.marriageDate !== current.marriageDate) {
    differences.push({
      label: "Marriage date (petition)",
      from: shown(saved.marriageDate),
      to: shown(current.marriageDate),
    });
  }
  if (saved.marriageLocation !== current.marriageLocation) {
    differences.push({
      label: "Marriage location (petition)",
      from: shown(saved.marriageLocation),
      to: shown(current.marriageLocation),
    });
  }
  if (saved.hasChildren !== current.hasChildren) {
    differences.push({
      label: "Has minor children (petition)",
      from: saved.hasChildren ? "Yes" : "No",
      to: current.hasChildren ? "Yes" : "No",
    });
  }
  if (saved.childrenJson !== current.childrenJson) {
    differences.push({
      label: "Children list (petition)",
      from: shownChildren(saved.childrenJson),
      to: shownChildren(current.childrenJson),
    });
  }
  return differences;
}

export function workspaceTitle(form: WorkspaceFormInput): string {
  return formatCaseTitle(text(form, "petitioner"), text(form, "respondent"));
}

function bulletLines(differences: readonly FieldDifference[]): string {
  return differences.map(({ label, from, to }) => `• ${label}: from "${from}" to "${to}"`).join("\n");
}

/** The text of the "Update case record?" dialog; empty when nothing differs. */
export function backfillMessage(
  title: string,
  caseDifferences: readonly FieldDifference[],
  petitionChanges: readonly FieldDifference[],
): string {
  const parts: string[] = [];
  if (caseDifferences.length > 0) {
    parts.push(
      `You are updating the case record for ${title}. This will apply to all future documents.\n\n${bulletLines(caseDifferences)}`,
    );
  }
  if (petitionChanges.length > 0) {
    parts.push(
      `You are updating petition extension data on the case record for ${title}. This will apply to all future documents.\n\n${bulletLines(petitionChanges)}`,
    );
  }
  return parts.join("\n\n");
}

function savedChildren(json: string): ChildRow[] | null {
  try {
    const parsed = JSON.parse(json) as unknown;
    if (!Array.isArray(parsed) || parsed.length === 0) return null;
    return parsed.map((row: unknown) => {
      const record = typeof row === "object" && row !== null ? (row as Record<string, unknown>) : {};
      const field = (key: string): string => {
        const value = record[key];
        return value === undefined || value === null ? "" : String(value);
      };
      return { name: field("name"), dob: field("dob"), residenceAddress: field("residenceAddress") };
    });
  } catch {
    return null;
  }
}

/**
 * "Revert fields": the differing case fields go back to what is stored, and
 * the petition facts to the stored extension. A stored children list that is
 * unreadable or empty leaves the rows on screen as they are, rather than
 * wiping what the person typed for nothing.
 */
export function revertToSaved(
  form: WorkspaceForm,
  draft: PetitionDraft,
  saved: SavedCaseFields,
  savedExtension: PetitionExtension,
): { form: WorkspaceForm; draft: PetitionDraft } {
  const reverted: WorkspaceForm = { ...form };
  for (const { key } of COMPARED_CASE_FIELDS) {
    if (saved[key].trim() !== text(form, key).trim()) reverted[key] = saved[key];
  }
  const nextDraft: PetitionDraft = {
    ...draft,
    marriageDate: savedExtension.marriageDate,
    marriageLocation: savedExtension.marriageLocation,
    hasChildren: savedExtension.hasChildren,
    children: savedChildren(savedExtension.childrenJson) ?? draft.children,
  };
  return { form: formForCase(reverted, nextDraft), draft: nextDraft };
}

/** The fields a generation may not start without, each with its mark. */
export function generationRequirementMarks(
  form: WorkspaceFormInput,
  template: AnyTemplateDefinition,
): Partial<Record<WorkspaceFormKey, string>> {
  const marks = { ...missingRequiredFields(form, template) };
  if (text(form, "leadAttorney").trim() === "") marks.leadAttorney = REQUIRED_TO_GENERATE;
  return marks;
}

// ------------------------------------------------------- sensitive data

/** A form value that may not go into a filing as it stands. */
export interface SensitiveFormValue {
  readonly key: WorkspaceFormKey;
  /** The field's label as the intake shows it; for the petition, the entry. */
  readonly label: string;
  /** Which entry of the petition draft, when the key is the draft's. */
  readonly petitionEntry: string | null;
  readonly kind: SensitiveNumberKind;
  readonly message: string;
}

// The assigned attorney is kept for the firm's own records; no document
// prints it.
const NOT_PRINTED: readonly WorkspaceFormKey[] = ["assignedAttorney"];

const PRINTED_INTAKE_FIELDS = WORKSPACE_TABS.flatMap((tab) => fieldsOfTab(tab.id)).filter(
  (field) => !NOT_PRINTED.includes(field.key),
);

/**
 * The first form value a document would print that holds a Social Security,
 * card or account number: the intake fields in the order of their tabs, then
 * the petition draft's entries. Null when the form may go into a filing.
 */
export function findSensitiveFormValue(form: WorkspaceFormInput): SensitiveFormValue | null {
  for (const field of PRINTED_INTAKE_FIELDS) {
    const hit = findSensitiveNumber(text(form, field.key));
    if (hit === null) continue;
    return {
      key: field.key,
      label: field.label,
      petitionEntry: null,
      kind: hit.kind,
      message: sensitiveNumberMessage(field.label, hit.kind),
    };
  }
  const petition = findSensitivePetitionValue(text(form, "petitionDraftJson"));
  if (petition === null) return null;
  return {
    key: "petitionDraftJson",
    label: petition.entry,
    petitionEntry: petition.entry,
    kind: petition.hit.kind,
    message: sensitiveNumberMessage(petition.entry, petition.hit.kind),
  };
}

/**
 * What Generate and Re-download answer instead of a document when the form
 * holds a protected number. The screen marks and focuses the field's editor
 * ("case-ws-field-{key}") and shows the message; `marks` has the shape of the
 * requirement marks so that it takes the same path.
 */
export interface SensitiveDataRefusal extends SensitiveFormValue {
  readonly refusal: "sensitive-data";
  readonly marks: Partial<Record<WorkspaceFormKey, string>>;
}

export function sensitiveDataRefusal(form: WorkspaceFormInput): SensitiveDataRefusal | null {
  const found = findSensitiveFormValue(form);
  if (found === null) return null;
  return { ...found, refusal: "sensitive-data", marks: { [found.key]: found.message } };
}

export function isSensitiveDataRefusal(value: unknown): value is SensitiveDataRefusal {
  return (
    typeof value === "object" &&
    value !== null &&
    (value as { refusal?: unknown }).refusal === "sensitive-data"
  );
}

/** A withdrawal letter field that holds a protected number: its key, as the letter panel names it, and the message. */
export interface SensitiveLetterValue {
  readonly key: keyof LetterFields;
  readonly message: string;
}

/**
 * The letter's own fields are kept beside the form, not in it, and go into
 * the letter as typed; they are scanned like the form's.
 */
export function findSensitiveLetterValue(fields: LetterFields): SensitiveLetterValue | null {
  for (const field of getTemplate("wdletter")?.docFields ?? []) {
    if (!(field.key in fields)) continue;
    const key = field.key as keyof LetterFields;
    const hit = findSensitiveNumber(fields[key]);
    if (hit !== null) return { key, message: sensitiveNumberMessage(field.label, hit.kind) };
  }
  return null;
}

export function petitionMissesMarriage(draft: PetitionDraft): boolean {
  return draft.marriageDate.trim() === "" || draft.marriageLocation.trim() === "";
}

/** Entries of a clause-uses JSON text; 0 when it is not a JSON list. */
export function clauseUseCount(json: string | null | undefined): number {
  try {
    const parsed = JSON.parse(json ?? "") as unknown;
    return Array.isArray(parsed) ? parsed.length : 0;
  } catch {
    return 0;
  }
}

export function eventDurationMs(startedAt: number, now: number): number {
  const elapsed = Math.round(now - startedAt);
  if (!Number.isFinite(elapsed)) return 0;
  return Math.min(MAX_EVENT_DURATION_MS, Math.max(0, elapsed));
}

export function documentGeneratedEvent(options: {
  templateType: string;
  templateVersion: string | null | undefined;
  clauseCount: number;
  startedAt: number;
  now: number;
  success: boolean;
}): TelemetryEvent {
  return {
    kind: "document_generated",
    template_type: options.templateType,
    template_version: options.templateVersion ?? "",
    clause_count: options.clauseCount,
    duration_ms: eventDurationMs(options.startedAt, options.now),
    success: options.success,
  };
}

/** The header's second line. */
export function workspaceSubtitle(form: WorkspaceFormInput): string {
  const caseNumber = text(form, "caseNumber").trim();
  const county = text(form, "county").trim();
  if (caseNumber === "" && county === "") return "Draft matter — fill in case details below.";
  return `Case No. ${caseNumber === "" ? "—" : caseNumber} | ${county === "" ? "—" : county} County`;
}

/** The line under a generated document's name. */
export function documentLine(item: DocumentListItem): string {
  let line = `${item.generatedAt} | Generated by ${item.generatedBy}`;
  if (item.templateVersion !== null && item.templateVersion !== "") {
    line += ` | Template v${item.templateVersion}`;
  }
  if (item.clauseUseCount > 0) line += ` | ${item.clauseUseCount} clauses`;
  return line;
}

/** A new case is dirty when any field differs from the defaults it was opened with. */
export function isFormDirty(form: WorkspaceFormInput, baseline: WorkspaceFormInput): boolean {
  const keys = new Set([...Object.keys(form), ...Object.keys(baseline)]) as Set<WorkspaceFormKey>;
  for (const key of keys) if (text(form, key) !== text(baseline, key)) return true;
  return false;
}

/** "A, B, and C": how the readiness panel names the tabs. */
export function joinWithAnd(items: readonly string[]): string {
  if (items.length <= 1) return items.join("");
  if (items.length === 2) return `${items[0]} and ${items[1]}`;
  return `${items.slice(0, -1).join(", ")}, and ${items.at(-1)}`;
}
