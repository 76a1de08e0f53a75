// The withdrawal letter's own fields. They are held by the screen only and
// start afresh for every case.
import { getTemplate, type DocFieldDefinition } from "../../docgen/catalogue";
import type { LetterFields } from "../../docgen/model";
import { SelectField, TextField } from "../shared/fields";
import { DateEditor } from "./DateEditor";
import { docFieldSelectOptions, isLetterFieldKey } from "./petitionEditing";
import "./intake.css";

const LETTER_FIELDS: readonly DocFieldDefinition[] = getTemplate("wdletter")?.docFields ?? [];

export function letterFieldId(key: string): string {
  return `letter-${key}`;
}

export interface LetterPanelProps {
  fields: LetterFields;
  onChange: (next: LetterFields) => void;
}

export function LetterPanel({ fields, onChange }: LetterPanelProps) {
  return (
    <div className="sv-intake-grid sv-letter-panel">
      {LETTER_FIELDS.map((field) => {
        const key = field.key;
        if (!isLetterFieldKey(key)) return null;
        const id = letterFieldId(key);
        const set = (value: string) => onChange({ ...fields, [key]: value });
        if (field.type === "date") {
          return (
            <DateEditor
              key={key}
              id={id}
              label={field.label}
              className="sv-intake-field"
              value={fields[key]}
              onChange={set}
            />
          );
        }
        if (field.type === "select") {
          return (
            <SelectField
              key={key}
              id={id}
              label={field.label}
              className="sv-intake-field"
              options={docFieldSelectOptions(field)}
              value={fields[key]}
              onChange={(event) => set(event.target.value)}
            />
          );
        }
        return (
          <TextField
            key={key}
            id={id}
            label={field.label}
            className="sv-intake-field"
            value={fields[key]}
            onChange={(event) => set(event.target.value)}
          />
        );
      })}
    </div>
  );
}
