// The workspace form: the flat record of case and document fields that the
// case workspace edits, the case store saves and document generation reads.
// Its keys are named here once; every other list of them is built from this.

/** Every key of the workspace form, in the order of the intake tabs. */
export const WORKSPACE_FORM_KEYS = [
  "county",
  "petitioner",
  "respondent",
  "clientRole",
  "pronouns",
  "matterType",
  "caseNumber",
  "submissionMonth",
  "submissionYear",
  "opposingRepresentation",
  "firmName",
  "firmAddress",
  "firmPhone",
  "firmFax",
  "assignedAttorney",
  "leadAttorney",
  "judgeName",
  "courtAddress",
  "courtCity",
  "courtState",
  "courtZip",
  "opposingParty",
  "mailingClerk",
  "clientName",
  "clientPhone",
  "clientEmail",
  "clientAddressLine1",
  "clientAddressLine2",
  "opposingFirm",
  "opposingAddressLine1",
  "opposingAddressLine2",
  "opposingEmail",
  "opposingCity",
  "opposingState",
  "opposingZip",
  "opposingServiceMethod",
  "opposingSide",
  "petitionDraftJson",
] as const;

export type WorkspaceFormKey = (typeof WORKSPACE_FORM_KEYS)[number];

/** The whole form; every value is text. */
export type WorkspaceForm = Record<WorkspaceFormKey, string>;

/** A form as passed around; a key that is absent reads as empty text. */
export type WorkspaceFormInput = { readonly [Key in WorkspaceFormKey]?: string };

export function isWorkspaceFormKey(key: string): key is WorkspaceFormKey {
  return (WORKSPACE_FORM_KEYS as readonly string[]).includes(key);
}
