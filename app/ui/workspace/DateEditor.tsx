// A date field over stored text. Older cases hold dates typed as free text;
// what still parses is shown as a date, and what does not is named below the
// input so that it is replaced knowingly rather than lost unseen.
import { normalizeDateInput } from "../../docgen/dates";
import { TextField } from "../shared/fields";
import "./intake.css";

export interface DateEditorProps {
  id: string;
  label: string;
  value: string;
  required?: boolean;
  /** Given the ISO date picked, or "" when the date is cleared. */
  onChange: (iso: string) => void;
  className?: string;
}

/**
 * The ISO day a date input can show for stored text, or "". Text shaped like
 * an ISO date passes normalisation unchanged even when it names no day
 * ("2019-02-30"); the input would silently show nothing for it.
 */
export function shownDate(value: string): string {
  const normalized = normalizeDateInput(value);
  if (normalized === "") return "";
  const parsed = new Date(`${normalized}T12:00:00Z`);
  return !Number.isNaN(parsed.getTime()) && parsed.toISOString().slice(0, 10) === normalized
    ? normalized
    : "";
}

/** The line shown for stored text that is no date, or null. */
export function previouslySavedLine(value: string): string | null {
  const trimmed = value.trim();
  if (trimmed === "" || shownDate(trimmed) !== "") return null;
  return `Previously saved: ${trimmed}. Select a date above to replace.`;
}

export function DateEditor({ id, label, value, required, onChange, className }: DateEditorProps) {
  const previous = previouslySavedLine(value);
  return (
    <div className={className === undefined ? "sv-date-editor" : `sv-date-editor ${className}`}>
      <TextField
        id={id}
        label={label}
        type="date"
        required={required}
        value={shownDate(value)}
        onChange={(event) => onChange(event.target.value)}
      />
      {previous === null ? null : <p className="sv-date-previous">{previous}</p>}
    </div>
  );
}
