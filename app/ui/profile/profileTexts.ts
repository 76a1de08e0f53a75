// What the profile screen says, kept in one place so tests can name it.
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
