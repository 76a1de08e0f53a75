// The profile form's values and what the screen derives from who is looking
// and what they have selected.
import type { Profile } from "../../data/roster";
import { roleLabel, type RoleId } from "../../data/roles";
import { PROFILE_SCREEN_TEXTS } from "./profileTexts";

const INITIALS_MAX_LENGTH = 4;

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

export type ProfileSelection = { kind: "none" } | { kind: "new" } | { kind: "profile"; id: string };

export const NOTHING_SELECTED: ProfileSelection = { kind: "none" };

/** Who is looking at the screen, as far as its wording depends on it. */
export interface ProfileViewer {
  isGuest: boolean;
  isAdmin: boolean;
  managesRoster: boolean;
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

export function profileLead({ isGuest, isAdmin, managesRoster }: ProfileViewer): string {
  if (isGuest) return PROFILE_SCREEN_TEXTS.guestLead;
  if (!managesRoster) return PROFILE_SCREEN_TEXTS.memberLead;
  return isAdmin ? PROFILE_SCREEN_TEXTS.adminLead : PROFILE_SCREEN_TEXTS.attorneyLead;
}

export function profileFormHeading(selection: ProfileSelection, managesRoster: boolean): string {
  if (selection.kind === "new") return "New profile";
  if (selection.kind === "profile") return "Edit profile";
  return managesRoster ? "Select a profile" : "Your profile";
}

/** The line shown in place of the form, or null when the form is shown. */
export function profileFormPlaceholder(
  selection: ProfileSelection,
  viewer: Pick<ProfileViewer, "isGuest" | "managesRoster">,
  mayEditSelection: boolean,
): string | null {
  if (selection.kind === "none") {
    if (viewer.managesRoster) return PROFILE_SCREEN_TEXTS.chooseFromRoster;
    return viewer.isGuest ? PROFILE_SCREEN_TEXTS.guestNoProfile : PROFILE_SCREEN_TEXTS.loadingOwn;
  }
  return mayEditSelection ? null : PROFILE_SCREEN_TEXTS.noPermission;
}
