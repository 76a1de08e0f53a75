// The petition's own record, kept as JSON text in the workspace form under
// petitionDraftJson. Reads are forgiving: a draft saved by an older screen, or
// hand-edited, still yields a complete record.

export interface ChildRow {
  name: string;
  /** An ISO date from the date field, or free text saved before there was one. */
  dob: string;
  /** Several lines, printed as a mailing block. */
  residenceAddress: string;
}

export interface PetitionDraft {
  county: string;
  caseNo: string;
  petitionerName: string;
  respondentName: string;
  clientRole: string;
  pronouns: string;
  submissionMonth: string;
  submissionYear: string;
  clientTitle: string;
  clientEmployment: string;
  otherEmployment: string;
  marriageDate: string;
  marriageLocation: string;
  domicileType: string;
  isPregnant: boolean;
  hasChildren: boolean;
  children: ChildRow[];
  childrenResideWith: string;
  custodyType: string;
  childSupportType: string;
  healthInsurance: string;
  medicalExpenses: string;
  formerName: string;
  childAddresses: string;
  childPersons: string;
  spousalMaintenance: string;
  communityWaste: boolean;
  feeArrangement: string;
  verificationType: string;
}

const BOOLEAN_KEYS = ["isPregnant", "hasChildren", "communityWaste"] as const;

export function emptyChildRow(): ChildRow {
  return { name: "", dob: "", residenceAddress: "" };
}

export function defaultPetitionDraft(now: Date = new Date()): PetitionDraft {
  return {
    county: "",
    caseNo: "",
    petitionerName: "",
    respondentName: "",
    clientRole: "",
    pronouns: "",
    submissionMonth: "",
    submissionYear: String(now.getFullYear()).padStart(4, "0"),
    clientTitle: "WIFE",
    clientEmployment: "",
    otherEmployment: "",
    marriageDate: "",
    marriageLocation: "",
    domicileType: "county",
    isPregnant: false,
    hasChildren: false,
    children: [emptyChildRow()],
    childrenResideWith: "",
    custodyType: "joint",
    childSupportType: "named",
    healthInsurance: "other",
    medicalExpenses: "proportionately",
    formerName: "",
    childAddresses: "",
    childPersons: "",
    spousalMaintenance: "neither",
    communityWaste: false,
    feeArrangement: "amicable",
    verificationType: "declaration",
  };
}

/** Toggles were saved as booleans, older drafts hold the text "true". */
export function isTrueFlag(value: unknown): boolean {
  return value === true || value === "true";
}

function asText(value: unknown): string {
  if (value === null || value === undefined) return "";
  return typeof value === "string" ? value : String(value);
}

function childRowFrom(value: unknown): ChildRow {
  const row = typeof value === "object" && value !== null ? (value as Record<string, unknown>) : {};
  return { name: asText(row.name), dob: asText(row.dob), residenceAddress: asText(row.residenceAddress) };
}

/**
 * The draft held in `petitionDraftJson`, or null when the text is blank, not
 * JSON, or a JSON scalar. A JSON list counts as an object without keys and
 * gives the defaults. Keys the draft carries beyond the known ones are kept,
 * so that saving the draft again loses nothing.
 */
export function parsePetitionDraft(
  text: string | null | undefined,
  now: Date = new Date(),
): PetitionDraft | null {
  const trimmed = (text ?? "").trim();
  if (trimmed === "") return null;
  let parsed: unknown;
  try {
    parsed = JSON.parse(trimmed) as unknown;
  } catch {
    return null;
  }
  if (typeof parsed !== "object" || parsed === null) return null;
  const overlay: Record<string, unknown> = Array.isArray(parsed) ? {} : (parsed as Record<string, unknown>);
  const defaults = defaultPetitionDraft(now);
  const draft: Record<string, unknown> = { ...defaults, ...overlay };
  for (const [key, fallback] of Object.entries(defaults)) {
    if (typeof fallback === "string") draft[key] = key in overlay ? asText(overlay[key]) : fallback;
  }
  for (const key of BOOLEAN_KEYS) draft[key] = key in overlay ? isTrueFlag(overlay[key]) : false;
  const children = overlay.children;
  draft.children =
    Array.isArray(children) && children.length > 0 ? children.map(childRowFrom) : [emptyChildRow()];
  return draft as unknown as PetitionDraft;
}

/** The draft of a form, or a fresh default one. */
export function petitionDraftOrDefault(
  text: string | null | undefined,
  now: Date = new Date(),
): PetitionDraft {
  return parsePetitionDraft(text, now) ?? defaultPetitionDraft(now);
}
