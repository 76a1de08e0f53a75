// The generation model: the one record, built from the workspace form and the
// roster, from which every clause and builder takes names, pronouns, roles
// and addresses.
import type { WorkspaceFormInput } from "../data/workspaceForm";
import { formText, isBlank, type RosterProfileInput } from "./inputs";
import { defaultPetitionDraft, isTrueFlag, parsePetitionDraft, type PetitionDraft } from "./petitionDraft";

export interface PronounSet {
  label: string;
  subject: string;
  object: string;
  possessive: string;
}

export const PRONOUN_SETS: readonly PronounSet[] = [
  { label: "She/Her/Hers", subject: "she", object: "her", possessive: "her" },
  { label: "He/Him/His", subject: "he", object: "him", possessive: "his" },
  { label: "They/Them/Theirs", subject: "they", object: "them", possessive: "their" },
];

const SHORT_PRONOUN_LABELS: Readonly<Record<string, string>> = {
  "She/Her": "She/Her/Hers",
  "He/Him": "He/Him/His",
  "They/Them": "They/Them/Theirs",
};

export interface CaseModel {
  county: string;
  petitionerName: string;
  respondentName: string;
  clientRole: string;
  clientPronounsLabel: string;
  isNewCase: boolean;
  caseNo: string;
  matterCaptionType: string;
  judgeName: string;
  courtAddress: string;
  courtCity: string;
  courtState: string;
  courtZip: string;
  opposingName: string;
  opposingAddress: string;
  opposingCity: string;
  opposingState: string;
  opposingZip: string;
  clientName: string;
  clientPhone: string;
  clientEmail: string;
  clientAddressLine1: string;
  clientAddressLine2: string;
  opposingFirm: string;
  opposingAddressLine1: string;
  opposingAddressLine2: string;
  opposingEmail: string;
  opposingServiceMethod: string;
  opposingSide: string;
}

export interface FirmModel {
  firmName: string;
  firmAddress: string;
  /** The first printed line of the firm's address: all of it when no city line follows. */
  firmStreet: string;
  firmCity: string;
  firmState: string;
  firmZip: string;
  firmPhone: string;
  firmFax: string;
}

export interface AttorneyModel {
  name: string;
  barNo: string;
  email: string;
}

export interface GenerationModel<DocFields> {
  case: CaseModel;
  firm: FirmModel;
  attorneys: AttorneyModel[];
  leadAttorneyName: string;
  leadAttorney: AttorneyModel;
  pronouns: PronounSet;
  docFields: DocFields;
}

export type BaseGenerationModel = Omit<GenerationModel<unknown>, "docFields">;

export interface NoticeFields {
  submissionMonth: string;
  submissionYear: string;
  mailingClerk: string;
  opposingRepresentation: string;
}

export interface WithdrawalFields extends NoticeFields {
  clientPhone: string;
  opposingServiceMethod: string;
}

/** The letter's own fields; the screen holds them, they are never stored. */
export interface LetterFields {
  letterDate: string;
  clientName: string;
  clientFirstName: string;
  clientEmail: string;
  opposingFirstName: string;
  opposingPronouns: string;
  includeLetterhead: string;
}

export function defaultLetterFields(): LetterFields {
  return {
    letterDate: "",
    clientName: "",
    clientFirstName: "",
    clientEmail: "",
    opposingFirstName: "",
    opposingPronouns: "He/Him",
    includeLetterhead: "true",
  };
}

export function resolvePronouns(label: string | null | undefined): PronounSet {
  const trimmed = (label ?? "").trim();
  const full = SHORT_PRONOUN_LABELS[trimmed] ?? trimmed;
  return PRONOUN_SETS.find((set) => set.label === full) ?? (PRONOUN_SETS[0] as PronounSet);
}

/** Dissolution and legal separation are captioned as a marriage; other matters are not. */
export function matterCaptionType(matterType: string | null | undefined): string {
  const trimmed = (matterType ?? "").trim();
  return trimmed === "Dissolution" || trimmed === "Legal Separation" ? "marriage" : "";
}

export interface CityStateZip {
  city: string;
  state: string;
  zip: string;
}

/** A one-line address split into the lines a letter prints. */
export interface ParsedAddress extends CityStateZip {
  /** The pieces before the city, as written and joined with ", ": the first printed line. */
  street: string;
}

const STATE_AND_ZIP = /^(.*?)\s+(\d{5}(?:-\d{4})?)$/;

/**
 * City, state and ZIP of a one-line "street, city, state ZIP" address, and
 * the street before the city; city, state and ZIP are all empty (and the
 * street the whole text) when it has too few parts.
 */
export function parseAddress(address: string | null | undefined): ParsedAddress {
  const text = address ?? "";
  const pieces = text
    .split(",")
    .map((piece) => piece.trim())
    .filter((piece) => piece !== "");
  if (pieces.length < 3) return { street: text, city: "", state: "", zip: "" };
  const [thirdLast, secondLast, last] = pieces.slice(-3) as [string, string, string];
  const stateZip = STATE_AND_ZIP.exec(last);
  if (stateZip !== null && (stateZip[1] ?? "").trim() !== "") {
    return {
      street: pieces.slice(0, -2).join(", "),
      city: secondLast,
      state: (stateZip[1] ?? "").trim(),
      zip: stateZip[2] ?? "",
    };
  }
  return { street: pieces.slice(0, -3).join(", "), city: thirdLast, state: secondLast, zip: last };
}

/** Whether the parse found any of city, state and ZIP. */
export function hasCityLine(address: CityStateZip): boolean {
  return address.city !== "" || address.state !== "" || address.zip !== "";
}

export const DEFAULT_COURT_ADDRESS = {
  street: "201 W. Jefferson Street",
  city: "Phoenix",
  state: "Arizona",
  zip: "85003",
} as const;

export interface CourtAddress {
  street: string;
  city: string;
  state: string;
  zip: string;
}

function beforeLastComma(address: string): string {
  const comma = address.lastIndexOf(",");
  if (comma < 0) return address;
  const head = address.slice(0, comma).trim();
  return head === "" ? address : head;
}

/** The court's mailing lines: what the form gives, completed by the Maricopa clerk's address. */
export function resolveCourtAddress(form: WorkspaceFormInput): CourtAddress {
  const address = formText(form, "courtAddress").trim();
  const city = formText(form, "courtCity").trim();
  const state = formText(form, "courtState").trim();
  const zip = formText(form, "courtZip").trim();
  const defaults = DEFAULT_COURT_ADDRESS;
  // A whole one-line address prints only its street above the city line;
  // anything shorter keeps what stands before its last comma.
  const parsed = parseAddress(address);
  const street = hasCityLine(parsed) ? parsed.street : beforeLastComma(address);
  if (city !== "" || state !== "" || zip !== "") {
    return {
      street: address === "" ? defaults.street : street,
      city: city || defaults.city,
      state: state || defaults.state,
      zip: zip || defaults.zip,
    };
  }
  if (address === "") return { ...defaults };
  if (hasCityLine(parsed)) {
    return { street, city: parsed.city, state: parsed.state, zip: parsed.zip };
  }
  return { street: address, city: defaults.city, state: defaults.state, zip: defaults.zip };
}

function rosterAttorneys(roster: readonly RosterProfileInput[]): AttorneyModel[] {
  return roster
    .filter((profile) => profile.role === "attorney")
    .map((profile) => ({ name: profile.name, barNo: profile.barNumber ?? "", email: profile.email ?? "" }));
}

export function buildGenerationModel(
  form: WorkspaceFormInput,
  roster: readonly RosterProfileInput[],
  isNewCase: boolean,
): BaseGenerationModel {
  const court = resolveCourtAddress(form);
  const firmAddress = parseAddress(formText(form, "firmAddress"));
  const fromRoster = rosterAttorneys(roster);
  const leadAttorneyName = formText(form, "leadAttorney").trim();
  const leadAttorney = fromRoster.find((attorney) => attorney.name === leadAttorneyName) ?? {
    name: leadAttorneyName,
    barNo: "",
    email: "",
  };
  const attorneys = fromRoster.length > 0 ? fromRoster : leadAttorneyName !== "" ? [leadAttorney] : [];
  const text = (key: Parameters<typeof formText>[1]) => formText(form, key);
  return {
    case: {
      county: text("county"),
      petitionerName: text("petitioner"),
      respondentName: text("respondent"),
      clientRole: text("clientRole"),
      clientPronounsLabel: text("pronouns"),
      isNewCase,
      caseNo: text("caseNumber"),
      matterCaptionType: matterCaptionType(text("matterType")),
      judgeName: text("judgeName"),
      courtAddress: court.street,
      courtCity: court.city,
      courtState: court.state,
      courtZip: court.zip,
      opposingName: text("opposingParty"),
      opposingAddress: text("opposingAddressLine1"),
      opposingCity: text("opposingCity"),
      opposingState: text("opposingState"),
      opposingZip: text("opposingZip"),
      clientName: text("clientName"),
      clientPhone: text("clientPhone"),
      clientEmail: text("clientEmail"),
      clientAddressLine1: text("clientAddressLine1"),
      clientAddressLine2: text("clientAddressLine2"),
      opposingFirm: text("opposingFirm"),
      opposingAddressLine1: text("opposingAddressLine1"),
      opposingAddressLine2: text("opposingAddressLine2"),
      opposingEmail: text("opposingEmail"),
      opposingServiceMethod: text("opposingServiceMethod"),
      opposingSide: text("opposingSide"),
    },
    firm: {
      firmName: text("firmName"),
      firmAddress: text("firmAddress"),
      firmStreet: firmAddress.street,
      firmCity: firmAddress.city,
      firmState: firmAddress.state,
      firmZip: firmAddress.zip,
      firmPhone: text("firmPhone"),
      firmFax: text("firmFax"),
    },
    attorneys,
    leadAttorneyName,
    leadAttorney,
    pronouns: resolvePronouns(text("pronouns")),
  };
}

/** A case without a number has not been filed yet. */
function isNewCaseForm(form: WorkspaceFormInput): boolean {
  return isBlank(formText(form, "caseNumber"));
}

export function buildNoticeModel(
  form: WorkspaceFormInput,
  roster: readonly RosterProfileInput[],
): GenerationModel<NoticeFields> {
  return {
    ...buildGenerationModel(form, roster, isNewCaseForm(form)),
    docFields: {
      submissionMonth: formText(form, "submissionMonth"),
      submissionYear: formText(form, "submissionYear"),
      mailingClerk: formText(form, "mailingClerk").trim(),
      opposingRepresentation: formText(form, "opposingRepresentation"),
    },
  };
}

export function buildWithdrawalModel(
  form: WorkspaceFormInput,
  roster: readonly RosterProfileInput[],
): GenerationModel<WithdrawalFields> {
  return {
    ...buildGenerationModel(form, roster, false),
    docFields: {
      submissionMonth: formText(form, "submissionMonth"),
      submissionYear: formText(form, "submissionYear"),
      mailingClerk: formText(form, "mailingClerk"),
      opposingRepresentation: formText(form, "opposingRepresentation"),
      clientPhone: formText(form, "clientPhone"),
      opposingServiceMethod: formText(form, "opposingServiceMethod"),
    },
  };
}

/** The petition draft with the caption facts of the Case Info tab laid over it. */
export function petitionFieldsFor(form: WorkspaceFormInput, now: Date = new Date()): PetitionDraft {
  const draft: PetitionDraft = {
    ...defaultPetitionDraft(now),
    ...(parsePetitionDraft(formText(form, "petitionDraftJson"), now) ?? {}),
  };
  const overlay = (
    key: "county" | "caseNo" | "petitionerName" | "respondentName" | "clientRole" | "pronouns",
    value: string,
  ) => {
    if (value !== "") draft[key] = value;
  };
  overlay("county", formText(form, "county"));
  overlay("caseNo", formText(form, "caseNumber"));
  overlay("petitionerName", formText(form, "petitioner"));
  overlay("respondentName", formText(form, "respondent"));
  overlay("clientRole", formText(form, "clientRole"));
  overlay("pronouns", formText(form, "pronouns"));
  const month = formText(form, "submissionMonth").trim();
  const year = formText(form, "submissionYear").trim();
  if (month !== "") draft.submissionMonth = month;
  if (year !== "") draft.submissionYear = year;
  draft.hasChildren = isTrueFlag(draft.hasChildren);
  return draft;
}

export function buildPetitionModel(
  form: WorkspaceFormInput,
  roster: readonly RosterProfileInput[],
  now: Date = new Date(),
): GenerationModel<PetitionDraft> {
  return {
    ...buildGenerationModel(form, roster, isNewCaseForm(form)),
    docFields: petitionFieldsFor(form, now),
  };
}

export function buildLetterModel(
  form: WorkspaceFormInput,
  roster: readonly RosterProfileInput[],
  letterFields: Partial<LetterFields>,
): GenerationModel<LetterFields> {
  return {
    ...buildGenerationModel(form, roster, isNewCaseForm(form)),
    docFields: { ...defaultLetterFields(), ...letterFields },
  };
}
