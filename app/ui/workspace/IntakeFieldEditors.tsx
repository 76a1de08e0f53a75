// The editors of one workspace tab, drawn from the intake field table. A field
// that is required to generate carries its mark here until it is edited.
import type { WorkspaceFormInput, WorkspaceFormKey } from "../../data/workspaceForm";
import { SelectField, TextAreaField, TextField } from "../shared/fields";
import {
  fieldElementId,
  fieldsOfTab,
  selectOptionsFor,
  type IntakeField,
  type WorkspaceTabId,
} from "./intakeFields";
import "./intake.css";

export interface IntakeTabPanelProps {
  tab: WorkspaceTabId;
  form: WorkspaceFormInput;
  errors: Readonly<Partial<Record<string, string>>>;
  onFieldChange: (key: WorkspaceFormKey, value: string) => void;
}

interface IntakeFieldEditorProps {
  field: IntakeField;
  value: string;
  error: string | undefined;
  onFieldChange: (key: WorkspaceFormKey, value: string) => void;
}

function IntakeFieldEditor({ field, value, error, onFieldChange }: IntakeFieldEditorProps) {
  const common = {
    id: fieldElementId(field.key),
    label: field.label,
    hint: field.hint,
    error,
    // The mark asks for the field only while it holds an error.
    required: error !== undefined && error !== "",
  };
  if (field.input === "select") {
    return (
      <SelectField
        {...common}
        className="sv-intake-field"
        labelStrong={field.emphasised}
        options={selectOptionsFor(field, value)}
        value={value}
        onChange={(event) => onFieldChange(field.key, event.target.value)}
      />
    );
  }
  if (field.input === "textarea") {
    return (
      <TextAreaField
        {...common}
        className="sv-intake-field sv-intake-field--wide"
        rows={field.rows}
        placeholder={field.placeholder}
        value={value}
        onChange={(event) => onFieldChange(field.key, event.target.value)}
      />
    );
  }
  return (
    <TextField
      {...common}
      className="sv-intake-field"
      placeholder={field.placeholder}
      value={value}
      onChange={(event) => onFieldChange(field.key, event.target.value)}
    />
  );
}

export function IntakeTabPanel({ tab, form, errors, onFieldChange }: IntakeTabPanelProps) {
  return (
    <div className="sv-intake-grid">
      {fieldsOfTab(tab).map((field) => (
        <IntakeFieldEditor
          key={field.key}
          field={field}
          value={form[field.key] ?? ""}
          error={errors[field.key]}
          onFieldChange={onFieldChange}
        />
      ))}
    </div>
  );
}
