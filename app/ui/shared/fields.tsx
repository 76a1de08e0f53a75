// Labelled form controls. Each ties its label, hint and error line to the
// control so that assistive technology reads them with it.
import {
  useId,
  type InputHTMLAttributes,
  type ReactNode,
  type SelectHTMLAttributes,
  type TextareaHTMLAttributes,
} from "react";

interface FieldFrameProps {
  /** The control's id; one is made up when none is given. */
  id?: string;
  label: ReactNode;
  required?: boolean;
  hint?: ReactNode;
  /** Shown under the control; an empty or missing error shows nothing. */
  error?: string | null;
  className?: string;
}

export function fieldErrorId(controlId: string): string {
  return `${controlId}-error`;
}

function hasError(error: string | null | undefined): error is string {
  return error !== undefined && error !== null && error !== "";
}

function useControlId(id: string | undefined): string {
  const generated = useId();
  return id ?? `field-${generated.replace(/:/g, "")}`;
}

function controlClass(base: string, error: string | null | undefined): string {
  return hasError(error) ? `${base} error` : base;
}

function errorAttributes(controlId: string, error: string | null | undefined) {
  return hasError(error)
    ? { "aria-invalid": true as const, "aria-describedby": fieldErrorId(controlId) }
    : { "aria-invalid": undefined, "aria-describedby": undefined };
}

function FieldFrame({
  controlId,
  label,
  required,
  hint,
  error,
  className,
  labelStrong,
  children,
}: Omit<FieldFrameProps, "id"> & { controlId: string; labelStrong?: boolean; children: ReactNode }) {
  const blockClass =
    className === undefined || className === "" ? "form-field-block" : `form-field-block ${className}`;
  return (
    <div className={blockClass}>
      <label
        className={labelStrong === true ? "form-label form-label--strong" : "form-label"}
        htmlFor={controlId}
      >
        {label}
        {required === true ? <span aria-hidden="true"> *</span> : null}
      </label>
      {hint !== undefined && hint !== null && hint !== "" ? <p className="form-field-hint">{hint}</p> : null}
      {children}
      {hasError(error) ? (
        <p className="form-error-text" id={fieldErrorId(controlId)}>
          {error}
        </p>
      ) : null}
    </div>
  );
}

export type TextFieldProps = FieldFrameProps & Omit<InputHTMLAttributes<HTMLInputElement>, "id">;

export function TextField({
  id,
  label,
  required,
  hint,
  error,
  className,
  type = "text",
  ...input
}: TextFieldProps) {
  const controlId = useControlId(id);
  return (
    <FieldFrame
      controlId={controlId}
      label={label}
      required={required}
      hint={hint}
      error={error}
      className={className}
    >
      <input
        {...input}
        id={controlId}
        type={type}
        required={required}
        className={controlClass("form-input", error)}
        {...errorAttributes(controlId, error)}
      />
    </FieldFrame>
  );
}

export interface SelectOption {
  value: string;
  label: string;
}

export type SelectFieldProps = FieldFrameProps &
  Omit<SelectHTMLAttributes<HTMLSelectElement>, "id"> & {
    options: readonly SelectOption[];
    /** Draws the label in a stronger weight. */
    labelStrong?: boolean;
  };

export function SelectField({
  id,
  label,
  required,
  hint,
  error,
  className,
  options,
  labelStrong,
  ...select
}: SelectFieldProps) {
  const controlId = useControlId(id);
  return (
    <FieldFrame
      controlId={controlId}
      label={label}
      required={required}
      hint={hint}
      error={error}
      className={className}
      labelStrong={labelStrong}
    >
      <select
        {...select}
        id={controlId}
        required={required}
        className={controlClass("form-select", error)}
        {...errorAttributes(controlId, error)}
      >
        {options.map((option) => (
          <option key={option.value} value={option.value}>
            {option.label}
          </option>
        ))}
      </select>
    </FieldFrame>
  );
}

export type TextAreaFieldProps = FieldFrameProps & Omit<TextareaHTMLAttributes<HTMLTextAreaElement>, "id">;

export function TextAreaField({
  id,
  label,
  required,
  hint,
  error,
  className,
  rows = 4,
  ...textarea
}: TextAreaFieldProps) {
  const controlId = useControlId(id);
  return (
    <FieldFrame
      controlId={controlId}
      label={label}
      required={required}
      hint={hint}
      error={error}
      className={className}
    >
      <textarea
        {...textarea}
        id={controlId}
        rows={rows}
        required={required}
        className={controlClass("form-input form-textarea", error)}
        {...errorAttributes(controlId, error)}
      />
    </FieldFrame>
  );
}
