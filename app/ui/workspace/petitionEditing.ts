// How the petition and letter panels turn a choice into the stored value, and
// how the children list is edited. The panels only render these answers.
import type { DocFieldDefinition, DocFieldOption } from "../../docgen/catalogue";
import { defaultLetterFields, type LetterFields } from "../../docgen/model";
import { emptyChildRow, type ChildRow, type PetitionDraft } from "../../docgen/petitionDraft";
import { BLANK_OPTION } from "./intakeFields";

/** The choices of a toggle, stored as a boolean. */
export const TOGGLE_OPTIONS: readonly DocFieldOption[] = [
  { label: "No", value: "false" },
  { label: "Yes", value: "true" },
];

/**
 * The options a document-field select shows. The blank choice comes first,
 * except for the children question (only "No" and "Yes") and for a list that
 * already names its own empty choice, which would otherwise offer two.
 */
export function docFieldSelectOptions(field: DocFieldDefinition): readonly DocFieldOption[] {
  const listed = field.options ?? [];
  if (field.key === "hasChildren" || listed.some((option) => option.value === "")) return listed;
  return [BLANK_OPTION, ...listed];
}

type DraftValue = string | boolean;

/** What a petition select stores for the chosen option value. */
export function petitionChoiceValue(field: DocFieldDefinition, chosen: string): DraftValue {
  if (field.type === "toggle" || field.key === "hasChildren") return chosen === "true";
  // The petition has no neutral wording for the client, so anything but WIFE reads as HUSBAND.
  if (field.key === "clientTitle") return chosen === "WIFE" ? "WIFE" : "HUSBAND";
  return chosen;
}

function draftRecord(draft: PetitionDraft): Readonly<Record<string, unknown>> {
  return draft as unknown as Readonly<Record<string, unknown>>;
}

/** The text an editor shows for a draft key; booleans as "true" / "false". */
export function draftFieldText(draft: PetitionDraft, key: string): string {
  const value = draftRecord(draft)[key];
  if (typeof value === "boolean") return String(value);
  return typeof value === "string" ? value : "";
}

export function withDraftValue(draft: PetitionDraft, key: string, value: DraftValue): PetitionDraft {
  return { ...draft, [key]: value } as PetitionDraft;
}

export function withChildChanged(
  draft: PetitionDraft,
  index: number,
  change: Partial<ChildRow>,
): PetitionDraft {
  return {
    ...draft,
    children: childRowsOf(draft).map((row, rowIndex) => (rowIndex === index ? { ...row, ...change } : row)),
  };
}

export function withChildAdded(draft: PetitionDraft): PetitionDraft {
  return { ...draft, children: [...childRowsOf(draft), emptyChildRow()] };
}

/** The list never empties: removing the last row leaves one empty row. */
export function withChildRemoved(draft: PetitionDraft, index: number): PetitionDraft {
  const children = draft.children.filter((_, rowIndex) => rowIndex !== index);
  return { ...draft, children: children.length > 0 ? children : [emptyChildRow()] };
}

/** The rows the children editor shows; an empty stored list still shows one row. */
export function childRowsOf(draft: PetitionDraft): readonly ChildRow[] {
  return draft.children.length > 0 ? draft.children : [emptyChildRow()];
}

export function isLetterFieldKey(key: string): key is keyof LetterFields {
  return Object.hasOwn(defaultLetterFields(), key);
}
