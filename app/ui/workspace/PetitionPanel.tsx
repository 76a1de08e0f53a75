// The petition's own fields, in the order the catalogue declares them, and the
// children editor. Everything edited here lives in the petition draft; the
// caption facts come from the Case Info tab.
import { getTemplate, type DocFieldDefinition } from "../../docgen/catalogue";
import type { PetitionDraft } from "../../docgen/petitionDraft";
import { Button } from "../shared/Button";
import { SelectField, TextAreaField, TextField } from "../shared/fields";
import { DateEditor } from "./DateEditor";
import {
  TOGGLE_OPTIONS,
  childRowsOf,
  docFieldSelectOptions,
  draftFieldText,
  petitionChoiceValue,
  withChildAdded,
  withChildChanged,
  withChildRemoved,
  withDraftValue,
} from "./petitionEditing";
import "./intake.css";

export const PETITION_PANEL_TEXTS = {
  captionNote:
    "Caption parties, county, case number, pronouns, and submission month or year come from the Case Info tab where applicable.",
  propertyNote:
    "Property division (sole/separate property, community assets, community debts) paragraphs are always included.",
  childrenNote:
    "Minor children — mailing-style residential lines print in the petition after the “namely” sentence when provided.",
  childAddressHint: "Stack like a USPS block: street line first, city / ST / ZIP on their own lines.",
  removeRow: "Remove row",
  addRow: "Add child row",
} as const;

const TEXTAREA_HINTS: Readonly<Partial<Record<string, string>>> = {
  childAddresses: "One physical address per paragraph; use line breaks for street, then city / ST / ZIP.",
  childPersons: "One person per entry: name on the first line, mailing address lines follow.",
};

const TALL_TEXTAREAS: readonly string[] = ["childAddresses", "childPersons"];

const PETITION_FIELDS: readonly DocFieldDefinition[] = getTemplate("petition")?.docFields ?? [];

export function petitionFieldId(key: string): string {
  return `petition-${key}`;
}

export interface PetitionPanelProps {
  draft: PetitionDraft;
  onChange: (next: PetitionDraft) => void;
}

interface PetitionFieldEditorProps extends PetitionPanelProps {
  field: DocFieldDefinition;
}

function PetitionFieldEditor({ field, draft, onChange }: PetitionFieldEditorProps) {
  const id = petitionFieldId(field.key);
  const value = draftFieldText(draft, field.key);
  const choose = (chosen: string) =>
    onChange(withDraftValue(draft, field.key, petitionChoiceValue(field, chosen)));
  switch (field.type) {
    case "select":
    case "toggle":
      return (
        <SelectField
          id={id}
          label={field.label}
          className="sv-intake-field"
          options={field.type === "toggle" ? TOGGLE_OPTIONS : docFieldSelectOptions(field)}
          value={value}
          onChange={(event) => choose(event.target.value)}
        />
      );
    case "textarea":
      return (
        <TextAreaField
          id={id}
          label={field.label}
          className="sv-intake-field sv-intake-field--wide"
          hint={TEXTAREA_HINTS[field.key]}
          rows={TALL_TEXTAREAS.includes(field.key) ? 6 : 5}
          value={value}
          onChange={(event) => choose(event.target.value)}
        />
      );
    case "date":
      return (
        <DateEditor
          id={id}
          label={field.label}
          className="sv-intake-field"
          required={field.key === "marriageDate"}
          value={value}
          onChange={choose}
        />
      );
    case "text":
      return (
        <TextField
          id={id}
          label={field.label}
          className="sv-intake-field"
          value={value}
          onChange={(event) => choose(event.target.value)}
        />
      );
  }
}

function ChildrenEditor({ draft, onChange }: PetitionPanelProps) {
  const rows = childRowsOf(draft);
  return (
    <div className="sv-intake-field--wide sv-children-editor">
      <p className="sv-intake-note">{PETITION_PANEL_TEXTS.childrenNote}</p>
      {rows.map((row, index) => {
        const n = index + 1;
        const idPrefix = `petition-child-${n}`;
        return (
          // Rows have no identity of their own; every input is controlled, so
          // a position key loses nothing when a row is removed.
          <div className="sv-child-row" key={index}>
            <div className="sv-child-row-line">
              <TextField
                id={`${idPrefix}-name`}
                label={`Child ${n} name`}
                className="sv-child-row-cell"
                value={row.name}
                onChange={(event) => onChange(withChildChanged(draft, index, { name: event.target.value }))}
              />
              <DateEditor
                id={`${idPrefix}-dob`}
                label={`Child ${n} date of birth`}
                className="sv-child-row-cell"
                value={row.dob}
                onChange={(iso) => onChange(withChildChanged(draft, index, { dob: iso }))}
              />
              {rows.length > 1 ? (
                <Button
                  size="small"
                  danger
                  className="sv-child-row-remove"
                  onClick={() => onChange(withChildRemoved(draft, index))}
                >
                  {PETITION_PANEL_TEXTS.removeRow}
                </Button>
              ) : (
                <span className="sv-child-row-remove" aria-hidden="true" />
              )}
            </div>
            <TextAreaField
              id={`${idPrefix}-address`}
              label={`Child ${n} residential address`}
              hint={PETITION_PANEL_TEXTS.childAddressHint}
              rows={4}
              value={row.residenceAddress}
              onChange={(event) =>
                onChange(withChildChanged(draft, index, { residenceAddress: event.target.value }))
              }
            />
          </div>
        );
      })}
      <Button size="small" onClick={() => onChange(withChildAdded(draft))}>
        {PETITION_PANEL_TEXTS.addRow}
      </Button>
    </div>
  );
}

export function PetitionPanel({ draft, onChange }: PetitionPanelProps) {
  return (
    <div className="sv-intake-grid sv-petition-panel">
      <p className="sv-intake-note sv-intake-field--wide">{PETITION_PANEL_TEXTS.captionNote}</p>
      {PETITION_FIELDS.flatMap((field) => [
        field.key === "communityWaste" ? (
          <p key="property-note" className="sv-intake-note sv-intake-field--wide">
            {PETITION_PANEL_TEXTS.propertyNote}
          </p>
        ) : null,
        <PetitionFieldEditor key={field.key} field={field} draft={draft} onChange={onChange} />,
      ])}
      <ChildrenEditor draft={draft} onChange={onChange} />
    </div>
  );
}
