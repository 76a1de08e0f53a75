// The firm roster and each person's own profile. Administrators manage
// everyone; attorneys see the roster but edit only themselves; everyone else
// sees only their own form. The rules that decide a save live in the sign-in
// state; this screen shows its answers.
import { useEffect, useId, useRef, useState, type FormEvent } from "react";
import { canManageRoster } from "../../data/permissions";
import type { Profile } from "../../data/roster";
import { ROLES, roleLabel, type RoleId } from "../../data/roles";
import { useAuth } from "../auth/AuthProvider";
import { Badge } from "../shared/Badge";
import { Button } from "../shared/Button";
import { Card } from "../shared/Card";
import { ConfirmDialog } from "../shared/ConfirmDialog";
import { SelectField, TextField } from "../shared/fields";
import { queueTelemetryEvent, recordAction } from "../shared/telemetryHelpers";
import { ScreenTopBar } from "../shell/ScreenTopBar";
import "./profileScreen.css";

export const PROFILE_SCREEN_TEXTS = {
  guestLead:
    "Guest mode uses a temporary session. Use the desktop app for a stored firm roster and PIN sign-in.",
  adminLead:
    "Roster and PIN-based sign-in are stored on this device. Staff profiles can use the app and appear in audit trails but do not populate attorney-of-record fields on documents. Only administrators can add or edit other people's profiles.",
  attorneyLead:
    "You can edit your own profile. The firm roster below is read-only for attorneys; contact an administrator to add or remove users or change roles.",
  memberLead:
    "Update your name, email, initials, and PIN. Changes to the firm roster, such as roles or new profiles, require a firm administrator.",
  guestBanner:
    "You are signed in as a guest (no roster on this device). Use the desktop app to create stored profiles and PINs; guest mode cannot save roster changes.",
  chooseFromRoster:
    "Choose someone from the roster to edit, or add a new profile if you are an administrator.",
  loadingOwn: "Loading your profile…",
  guestNoProfile: "Guest mode has no stored profile to edit.",
  noPermission: "You do not have permission to edit this profile.",
  pinConfirmMismatch: "PIN confirmation does not match.",
  couldNotSave: "Could not save.",
  couldNotDelete: "Could not delete.",
} as const;

const INITIALS_MAX_LENGTH = 4;
const CARD_STAGGER_MS = 50;

export interface ProfileFormValues {
  name: string;
  role: RoleId;
  barNumber: string;
  email: string;
  initials: string;
  isAdmin: boolean;
  pin: string;
  pinConfirm: string;
}

export function emptyProfileForm(): ProfileFormValues {
  return {
    name: "",
    role: "attorney",
    barNumber: "",
    email: "",
    initials: "",
    isAdmin: false,
    pin: "",
    pinConfirm: "",
  };
}

export function profileFormFrom(profile: Profile): ProfileFormValues {
  return {
    name: profile.name,
    role: profile.role,
    barNumber: profile.barNumber,
    email: profile.email,
    initials: profile.initials,
    isAdmin: profile.isAdmin,
    pin: "",
    pinConfirm: "",
  };
}

/** What is typed into "Initials", as the field keeps it. */
export function typedInitials(text: string): string {
  return text.toUpperCase().slice(0, INITIALS_MAX_LENGTH);
}

/** "{role}", then " · Bar {number}" when there is one, then " · {email}". */
export function rosterCardLine(profile: Pick<Profile, "role" | "barNumber" | "email">): string {
  const bar = profile.barNumber === "" ? "" : ` · Bar ${profile.barNumber}`;
  return `${roleLabel(profile.role)}${bar} · ${profile.email}`;
}

type Selection = { kind: "none" } | { kind: "new" } | { kind: "profile"; id: string };

const NOTHING: Selection = { kind: "none" };

const ROLE_OPTIONS = ROLES.map((role) => ({ value: role.id, label: role.label }));
const ADMIN_OPTIONS = [
  { value: "no", label: "No" },
  { value: "yes", label: "Yes" },
];

export function ProfileScreen() {
  const auth = useAuth();
  const { user, isGuest, isAdmin, profiles } = auth;
  const managesRoster = canManageRoster(user, isGuest);
  const headingId = useId();

  const [selection, setSelection] = useState<Selection>(NOTHING);
  const [form, setForm] = useState<ProfileFormValues>(emptyProfileForm);
  const [error, setError] = useState("");
  const [saving, setSaving] = useState(false);
  // Kept after the dialog closes, so its message does not change while it fades out.
  const [removal, setRemoval] = useState<{ profile: Profile; open: boolean } | null>(null);
  // A ref as well as state: a second click can arrive before the re-render
  // that disables the button, and must not remove twice.
  const [removing, setRemoving] = useState(false);
  const removalInFlight = useRef(false);

  const shown = useRef(true);
  useEffect(() => {
    shown.current = true;
    queueTelemetryEvent({ kind: "admin_page_opened", page: "profiles" });
    return () => {
      shown.current = false;
    };
  }, []);

  // People who only have their own profile land on its form as soon as it is
  // known, and again whenever nothing is selected (after a save or Cancel), so
  // the form always shows what is stored.
  if (!managesRoster && !isGuest && user !== null && selection.kind === "none") {
    setSelection({ kind: "profile", id: user.id });
    setForm(profileFormFrom(user));
    setError("");
  }

  const selectNew = (): void => {
    recordAction("profile_add_start");
    setSelection({ kind: "new" });
    setForm(emptyProfileForm());
    setError("");
  };

  const selectProfile = (profile: Profile): void => {
    recordAction("profile_edit_start");
    setSelection({ kind: "profile", id: profile.id });
    setForm(profileFormFrom(profile));
    setError("");
  };

  const clearSelection = (): void => {
    setSelection(NOTHING);
    setForm(emptyProfileForm());
    setError("");
  };

  const selectedProfile =
    selection.kind === "profile"
      ? (profiles.find((profile) => profile.id === selection.id) ?? (user?.id === selection.id ? user : null))
      : null;

  const save = async (event: FormEvent<HTMLFormElement>): Promise<void> => {
    event.preventDefault();
    recordAction("profile_save");
    setError("");
    if (selection.kind === "none" || user === null || saving) return;
    if (form.pin !== "" && form.pin !== form.pinConfirm) {
      setError(PROFILE_SCREEN_TEXTS.pinConfirmMismatch);
      return;
    }
    const pin = form.pin.trim();
    setSaving(true);
    const result = await auth.upsertProfile(
      {
        name: form.name,
        role: form.role,
        barNumber: form.barNumber,
        email: form.email,
        initials: form.initials,
        isAdmin: isAdmin ? form.isAdmin : (selectedProfile?.isAdmin ?? false),
      },
      {
        targetId: selection.kind === "profile" ? selection.id : undefined,
        pinPlain: pin === "" ? undefined : pin,
      },
    );
    if (!shown.current) return;
    setSaving(false);
    if (!result.ok) {
      setError(result.error === "" ? PROFILE_SCREEN_TEXTS.couldNotSave : result.error);
      return;
    }
    setSelection(NOTHING);
    setForm(emptyProfileForm());
  };

  const confirmRemoval = async (): Promise<void> => {
    if (removal === null || !removal.open || removalInFlight.current) return;
    const target = removal.profile;
    removalInFlight.current = true;
    setRemoving(true);
    const result = await auth.deleteProfile(target.id);
    removalInFlight.current = false;
    if (!shown.current) return;
    setRemoving(false);
    setRemoval({ profile: target, open: false });
    if (!result.ok) {
      setError(result.error === "" ? PROFILE_SCREEN_TEXTS.couldNotDelete : result.error);
      return;
    }
    if (selection.kind === "profile" && selection.id === target.id) clearSelection();
  };

  const lead = isGuest
    ? PROFILE_SCREEN_TEXTS.guestLead
    : managesRoster
      ? isAdmin
        ? PROFILE_SCREEN_TEXTS.adminLead
        : PROFILE_SCREEN_TEXTS.attorneyLead
      : PROFILE_SCREEN_TEXTS.memberLead;

  const formHeading =
    selection.kind === "new"
      ? "New profile"
      : selection.kind === "profile"
        ? "Edit profile"
        : managesRoster
          ? "Select a profile"
          : "Your profile";

  const mayEditSelection =
    selection.kind === "new"
      ? auth.canEditProfile(null)
      : selection.kind === "profile"
        ? auth.canEditProfile({ id: selection.id })
        : false;

  const canRemoveSelection =
    isAdmin &&
    !isGuest &&
    selection.kind === "profile" &&
    selectedProfile !== null &&
    selection.id !== user?.id;

  const formBody = (() => {
    if (selection.kind === "none") {
      if (managesRoster)
        return <p className="profile-placeholder">{PROFILE_SCREEN_TEXTS.chooseFromRoster}</p>;
      return (
        <p className="profile-placeholder">
          {isGuest ? PROFILE_SCREEN_TEXTS.guestNoProfile : PROFILE_SCREEN_TEXTS.loadingOwn}
        </p>
      );
    }
    if (!mayEditSelection) return <p className="profile-placeholder">{PROFILE_SCREEN_TEXTS.noPermission}</p>;
    const isNew = selection.kind === "new";
    const set = (values: Partial<ProfileFormValues>): void =>
      setForm((current) => ({ ...current, ...values }));
    return (
      <form className="profile-form" onSubmit={(event) => void save(event)} noValidate>
        <TextField
          label="Full name"
          required
          autoComplete="off"
          value={form.name}
          onChange={(event) => set({ name: event.target.value })}
        />
        <SelectField
          label="Role"
          value={form.role}
          options={ROLE_OPTIONS}
          onChange={(event) => set({ role: event.target.value as RoleId })}
        />
        <TextField
          label="Bar number"
          placeholder="Attorneys only"
          autoComplete="off"
          value={form.barNumber}
          onChange={(event) => set({ barNumber: event.target.value })}
        />
        <TextField
          label="Email"
          type="email"
          required
          autoComplete="off"
          value={form.email}
          onChange={(event) => set({ email: event.target.value })}
        />
        <TextField
          label="Initials"
          required
          autoComplete="off"
          value={form.initials}
          onChange={(event) => set({ initials: typedInitials(event.target.value) })}
        />
        {isAdmin ? (
          <SelectField
            label="Administrator"
            value={form.isAdmin ? "yes" : "no"}
            options={ADMIN_OPTIONS}
            onChange={(event) => set({ isAdmin: event.target.value === "yes" })}
          />
        ) : null}
        <TextField
          label={isNew ? "PIN (required)" : "New PIN (leave blank to keep current)"}
          type="password"
          inputMode="numeric"
          autoComplete="new-password"
          value={form.pin}
          onChange={(event) => set({ pin: event.target.value })}
        />
        <TextField
          label="Confirm PIN"
          type="password"
          inputMode="numeric"
          autoComplete="new-password"
          value={form.pinConfirm}
          onChange={(event) => set({ pinConfirm: event.target.value })}
        />
        <p className="profile-error" role="alert">
          {error}
        </p>
        <div className="profile-form-actions">
          <Button onClick={clearSelection}>Cancel</Button>
          {canRemoveSelection ? (
            <Button
              danger
              disabled={removing}
              aria-busy={removing || undefined}
              onClick={() => {
                recordAction("profile_remove");
                if (selectedProfile !== null) setRemoval({ profile: selectedProfile, open: true });
              }}
            >
              {removing ? "Removing…" : "Remove profile"}
            </Button>
          ) : null}
          <Button type="submit" variant="primary" disabled={saving} aria-busy={saving || undefined}>
            {saving ? "Saving…" : "Save"}
          </Button>
        </div>
      </form>
    );
  })();

  return (
    <>
      <a className="skip-link" href="#main-content">
        Skip to main content
      </a>
      <ScreenTopBar
        backTo="/"
        breadcrumbs={[{ label: "Home", to: "/" }, { label: "Profile Management" }]}
        actions={
          <Button
            size="small"
            className="btn-text"
            onClick={() => {
              recordAction("profile_logout");
              auth.logout();
            }}
          >
            Sign out
          </Button>
        }
      />
      <main className="screen profile-screen" id="main-content" data-screen="profiles" tabIndex={-1}>
        <header className="profile-header">
          <h1>{managesRoster ? "Profile Management" : "Your profile"}</h1>
          <p className="screen-lead">{lead}</p>
        </header>
        {isGuest ? (
          <p className="status-banner status-warn" role="status">
            {PROFILE_SCREEN_TEXTS.guestBanner}
          </p>
        ) : null}
        <div className={managesRoster ? "profile-layout" : "profile-layout profile-layout--single"}>
          {managesRoster ? (
            <section className="profile-roster" aria-labelledby={headingId}>
              <div className="profile-roster-head">
                <h2 id={headingId}>Firm roster</h2>
                <span className="profile-roster-count">{`${profiles.length} people`}</span>
                {isAdmin && !isGuest ? (
                  <Button variant="primary" onClick={selectNew}>
                    Add profile
                  </Button>
                ) : null}
              </div>
              <ul className="profile-roster-list">
                {profiles.map((profile, index) => {
                  const editable = auth.canEditProfile(profile);
                  const selected = selection.kind === "profile" && selection.id === profile.id;
                  return (
                    <li
                      key={profile.id}
                      className="profile-roster-item"
                      style={{ animationDelay: `${index * CARD_STAGGER_MS}ms` }}
                    >
                      <Card
                        className="profile-card"
                        selected={selected}
                        noHoverLift={!editable}
                        onClick={editable ? () => selectProfile(profile) : undefined}
                        ariaLabel={editable ? `Edit ${profile.name}` : undefined}
                      >
                        <span className="profile-card-name">{profile.name}</span>
                        <span className="profile-card-line">{rosterCardLine(profile)}</span>
                        <span className="profile-card-badges">
                          {profile.isAdmin ? <Badge variant="active">Admin</Badge> : null}
                          <Badge>PIN</Badge>
                        </span>
                      </Card>
                    </li>
                  );
                })}
              </ul>
            </section>
          ) : null}
          <section className="profile-form-column" aria-label={formHeading}>
            <h2>{formHeading}</h2>
            {formBody}
          </section>
        </div>
      </main>
      <ConfirmDialog
        open={removal?.open ?? false}
        variant="danger"
        title="Remove profile"
        message={`Remove ${removal?.profile.name ?? ""} from the roster? They will no longer be able to sign in.`}
        confirmLabel="Remove"
        cancelLabel="Cancel"
        onConfirm={() => void confirmRemoval()}
        onCancel={() => setRemoval((current) => (current === null ? null : { ...current, open: false }))}
      />
    </>
  );
}
