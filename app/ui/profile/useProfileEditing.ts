// The profile screen's selection, its form and the two writes it makes: saving
// the form and removing a profile. The rules that decide a write live in the
// sign-in state; this hook only sequences the calls and keeps their messages.
import { useEffect, useRef, useState, type FormEvent } from "react";
import { canManageRoster } from "../../data/permissions";
import type { Profile } from "../../data/roster";
import { useAuth } from "../auth/AuthProvider";
import { recordAction } from "../shared/telemetryHelpers";
import {
  emptyProfileForm,
  NOTHING_SELECTED,
  profileFormFrom,
  type ProfileFormValues,
  type ProfileSelection,
} from "./profileRules";
import { PROFILE_SCREEN_TEXTS } from "./profileTexts";

export interface ProfileEditing {
  selection: ProfileSelection;
  /** The selected profile as the roster (or, for oneself, the sign-in) knows it. */
  selectedProfile: Profile | null;
  form: ProfileFormValues;
  error: string;
  saving: boolean;
  removing: boolean;
  mayEditSelection: boolean;
  canRemoveSelection: boolean;
  /** Kept after the dialog closes, so its message does not change while it fades out. */
  removal: { profile: Profile; open: boolean } | null;
  selectNew(): void;
  selectProfile(profile: Profile): void;
  clearSelection(): void;
  updateForm(values: Partial<ProfileFormValues>): void;
  save(event: FormEvent<HTMLFormElement>): Promise<void>;
  askRemoval(): void;
  confirmRemoval(): Promise<void>;
  cancelRemoval(): void;
}

export function useProfileEditing(): ProfileEditing {
  const auth = useAuth();
  const { user, isGuest, isAdmin, profiles } = auth;
  const managesRoster = canManageRoster(user, isGuest);

  const [selection, setSelection] = useState<ProfileSelection>(NOTHING_SELECTED);
  const [form, setForm] = useState<ProfileFormValues>(emptyProfileForm);
  const [error, setError] = useState("");
  const [saving, setSaving] = useState(false);
  const [removal, setRemoval] = useState<{ profile: Profile; open: boolean } | null>(null);
  // A ref as well as state: a second click can arrive before the re-render
  // that disables the button, and must not remove twice.
  const [removing, setRemoving] = useState(false);
  const removalInFlight = useRef(false);

  // An answer that arrives after the screen has gone changes nothing.
  const shown = useRef(true);
  useEffect(() => {
    shown.current = true;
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
    setSelection(NOTHING_SELECTED);
    setForm(emptyProfileForm());
    setError("");
  };

  const updateForm = (values: Partial<ProfileFormValues>): void =>
    setForm((current) => ({ ...current, ...values }));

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
    setSelection(NOTHING_SELECTED);
    setForm(emptyProfileForm());
  };

  const askRemoval = (): void => {
    recordAction("profile_remove");
    if (selectedProfile !== null) setRemoval({ profile: selectedProfile, open: true });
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

  const cancelRemoval = (): void =>
    setRemoval((current) => (current === null ? null : { ...current, open: false }));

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

  return {
    selection,
    selectedProfile,
    form,
    error,
    saving,
    removing,
    mayEditSelection,
    canRemoveSelection,
    removal,
    selectNew,
    selectProfile,
    clearSelection,
    updateForm,
    save,
    askRemoval,
    confirmRemoval,
    cancelRemoval,
  };
}
