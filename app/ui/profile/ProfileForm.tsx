// One profile's form: the fields, the message line and the actions. The
// "Administrator" choice is shown to administrators only.
import type { FormEvent } from "react";
import { ROLES, type RoleId } from "../../data/roles";
import { Button } from "../shared/Button";
import { SelectField, TextField } from "../shared/fields";
import { typedInitials, type ProfileFormValues } from "./profileRules";

const ROLE_OPTIONS = ROLES.map((role) => ({ value: role.id, label: role.label }));
const ADMIN_OPTIONS = [
  { value: "no", label: "No" },
  { value: "yes", label: "Yes" },
];

export interface ProfileFormProps {
  form: ProfileFormValues;
  error: string;
  isNew: boolean;
  showsAdminChoice: boolean;
  saving: boolean;
  /** Null when the profile cannot be removed from here. */
  removal: { removing: boolean; onRemove(): void } | null;
  onChange(values: Partial<ProfileFormValues>): void;
  onSubmit(event: FormEvent<HTMLFormElement>): void;
  onCancel(): void;
}

export function ProfileForm({
  form,
  error,
  isNew,
  showsAdminChoice,
  saving,
  removal,
  onChange,
  onSubmit,
  onCancel,
}: ProfileFormProps) {
  return (
    <form className="profile-form" onSubmit={onSubmit} noValidate>
      <TextField
        label="Full name"
        required
        autoComplete="off"
        value={form.name}
        onChange={(event) => onChange({ name: event.target.value })}
      />
      <SelectField
        label="Role"
        value={form.role}
        options={ROLE_OPTIONS}
        onChange={(event) => onChange({ role: event.target.value as RoleId })}
      />
      <TextField
        label="Bar number"
        placeholder="Attorneys only"
        autoComplete="off"
        value={form.barNumber}
        onChange={(event) => onChange({ barNumber: event.target.value })}
      />
      <TextField
        label="Email"
        type="email"
        required
        autoComplete="off"
        value={form.email}
        onChange={(event) => onChange({ email: event.target.value })}
      />
      <TextField
        label="Initials"
        required
        autoComplete="off"
        value={form.initials}
        onChange={(event) => onChange({ initials: typedInitials(event.target.value) })}
      />
      {showsAdminChoice ? (
        <SelectField
          label="Administrator"
          value={form.isAdmin ? "yes" : "no"}
          options={ADMIN_OPTIONS}
          onChange={(event) => onChange({ isAdmin: event.target.value === "yes" })}
        />
      ) : null}
      <TextField
        label={isNew ? "PIN (required)" : "New PIN (leave blank to keep current)"}
        type="password"
        inputMode="numeric"
        autoComplete="new-password"
        value={form.pin}
        onChange={(event) => onChange({ pin: event.target.value })}
      />
      <TextField
        label="Confirm PIN"
        type="password"
        inputMode="numeric"
        autoComplete="new-password"
        value={form.pinConfirm}
        onChange={(event) => onChange({ pinConfirm: event.target.value })}
      />
      <p className="profile-error" role="alert">
        {error}
      </p>
      <div className="profile-form-actions">
        <Button onClick={onCancel}>Cancel</Button>
        {removal !== null ? (
          <Button
            danger
            disabled={removal.removing}
            aria-busy={removal.removing || undefined}
            onClick={removal.onRemove}
          >
            {removal.removing ? "Removing…" : "Remove profile"}
          </Button>
        ) : null}
        <Button type="submit" variant="primary" disabled={saving} aria-busy={saving || undefined}>
          {saving ? "Saving…" : "Save"}
        </Button>
      </div>
    </form>
  );
}
