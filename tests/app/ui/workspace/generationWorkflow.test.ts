// The rules behind "Update case record?": what counts as a change to the
// stored case, how it is put to the person, and how "Revert fields" undoes it;
// and the check that keeps a protected number out of any document produced.
import { describe, expect, it } from "vitest";
import { WORKSPACE_FORM_KEYS, type WorkspaceForm } from "../../../../app/data/workspaceForm";
import { getTemplate } from "../../../../app/docgen/catalogue";
import { buildDocument } from "../../../../app/docgen/generate";
import { defaultLetterFields } from "../../../../app/docgen/model";
import { defaultPetitionDraft, type PetitionDraft } from "../../../../app/docgen/petitionDraft";
import {
  backfillMessage,
  caseFieldDifferences,
  clauseUseCount,
  COMPARED_CASE_FIELDS,
  documentGeneratedEvent,
  documentLine,
  findSensitiveFormValue,
  findSensitiveLetterValue,
  generationRequirementMarks,
  isFormDirty,
  isSensitiveDataRefusal,
  petitionDifferences,
  petitionExtensionOf,
  sensitiveDataRefusal,
  revertToSaved,
  snapshotCaseFields,
  workspaceSubtitle,
} from "../../../../app/ui/workspace/generationWorkflow";
import { BASE_FORM, LONGEST_PETITION_DRAFT, ROSTER } from "../../docgen/fixtures";

function form(values: Partial<WorkspaceForm> = {}): WorkspaceForm {
  const blank = Object.fromEntries(WORKSPACE_FORM_KEYS.map((key) => [key, ""])) as WorkspaceForm;
  return { ...blank, petitioner: "Ana Ruiz", respondent: "Ben Ruiz", county: "Pima", ...values };
}

function draft(values: Partial<PetitionDraft> = {}): PetitionDraft {
  return { ...defaultPetitionDraft(new Date("2026-05-01T00:00:00Z")), ...values };
}

const CASE_INTRO =
  "You are updating the case record for Ana Ruiz v. Ben Ruiz. This will apply to all future documents.";
const PETITION_INTRO =
  "You are updating petition extension data on the case record for Ana Ruiz v. Ben Ruiz. This will apply to all future documents.";

describe("the backfill confirmation message", () => {
  const saved = form({ judgeName: "  Hon. Lee " });
  const savedDraft = draft({ marriageDate: "2010-06-01", marriageLocation: "Tucson" });
  const children = [{ name: "Cy", dob: "2015-01-01", residenceAddress: "" }];

  it.each([
    {
      name: "a changed county names old and new",
      edit: { form: { county: "Maricopa" } },
      expected: `${CASE_INTRO}\n\n• County: from "Pima" to "Maricopa"`,
    },
    {
      name: "a blank side reads (empty), values are trimmed",
      edit: { form: { county: "", caseNumber: "  FC2024-1 " } },
      expected: `${CASE_INTRO}\n\n• County: from "Pima" to "(empty)"\n• Case number: from "(empty)" to "FC2024-1"`,
    },
    {
      name: "white space alone is no change",
      edit: { form: { county: " Pima ", judgeName: "Hon. Lee" } },
      expected: "",
    },
    {
      name: "firm and attorney fields are never compared",
      edit: { form: { firmName: "New Firm LLP", leadAttorney: "A. Counsel", opposingFirm: "Other LLP" } },
      expected: "",
    },
    {
      name: "petition-only differences, with Yes/No and the children list described",
      edit: { draft: { marriageLocation: "", hasChildren: true, children } },
      expected:
        `${PETITION_INTRO}\n\n• Marriage location (petition): from "Tucson" to "(empty)"\n` +
        `• Has minor children (petition): from "No" to "Yes"\n` +
        `• Children list (petition): from "… (changed)" to "… (changed)"`,
    },
    {
      name: "both parts joined by a blank line",
      edit: { form: { respondent: "Ben Cruz" }, draft: { marriageDate: "2011-07-02" } },
      expected:
        `You are updating the case record for Ana Ruiz v. Ben Cruz. This will apply to all future documents.\n\n` +
        `• Respondent: from "Ben Ruiz" to "Ben Cruz"\n\n` +
        `You are updating petition extension data on the case record for Ana Ruiz v. Ben Cruz. This will apply to all future documents.\n\n` +
        `• Marriage date (petition): from "2010-06-01" to "2011-07-02"`,
    },
  ])("$name", ({ edit, expected }) => {
    const current = { ...saved, ...("form" in edit ? edit.form : {}) };
    const currentDraft = { ...savedDraft, ...("draft" in edit ? edit.draft : {}) };
    const message = backfillMessage(
      `${current.petitioner} v. ${current.respondent}`,
      caseFieldDifferences(snapshotCaseFields(saved), current),
      petitionDifferences(petitionExtensionOf(savedDraft), petitionExtensionOf(currentDraft)),
    );
    expect(message).toBe(expected);
  });

  it("describes a short children list by its text and an empty one as (empty)", () => {
    const base = petitionExtensionOf(savedDraft);
    expect(petitionDifferences({ ...base, childrenJson: "[]" }, { ...base, childrenJson: "" })).toEqual([
      { label: "Children list (petition)", from: "[]", to: "(empty)" },
    ]);
  });

  it("compares exactly the thirty case fields, in the table's order", () => {
    expect(COMPARED_CASE_FIELDS).toHaveLength(30);
    const every = Object.fromEntries(COMPARED_CASE_FIELDS.map(({ key }) => [key, "x"]));
    const labels = caseFieldDifferences(snapshotCaseFields(form()), form(every)).map(
      (change) => change.label,
    );
    expect(labels[0]).toBe("County");
    expect(labels.at(-1)).toBe("Mailing clerk");
    expect(labels).toHaveLength(30);
  });
});

describe("reverting to the stored case", () => {
  const saved = form({ clientName: "Ana" });
  const savedDraft = draft({
    marriageDate: "2010-06-01",
    marriageLocation: "Tucson",
    hasChildren: true,
    children: [{ name: "Cy", dob: "2015-01-01", residenceAddress: "1 Main" }],
  });

  it("puts back differing case fields and the petition facts, keeps everything else, and rewrites the draft JSON", () => {
    const edited = form({ clientName: "Ana R.", county: "Yuma", firmName: "Kept LLP" });
    const editedDraft = draft({
      marriageDate: "",
      marriageLocation: "Mesa",
      hasChildren: false,
      children: [{ name: "Other", dob: "", residenceAddress: "" }],
      formerName: "Kept",
    });
    const reverted = revertToSaved(
      edited,
      editedDraft,
      snapshotCaseFields(saved),
      petitionExtensionOf(savedDraft),
    );
    expect(reverted.form.clientName).toBe("Ana");
    expect(reverted.form.county).toBe("Pima");
    expect(reverted.form.firmName).toBe("Kept LLP");
    expect(reverted.draft).toMatchObject({
      marriageDate: "2010-06-01",
      marriageLocation: "Tucson",
      hasChildren: true,
      children: savedDraft.children,
      formerName: "Kept",
    });
    expect(JSON.parse(reverted.form.petitionDraftJson)).toEqual(reverted.draft);
    // Nothing is left for a second confirmation to ask about.
    expect(caseFieldDifferences(snapshotCaseFields(saved), reverted.form)).toEqual([]);
    expect(petitionDifferences(petitionExtensionOf(savedDraft), petitionExtensionOf(reverted.draft))).toEqual(
      [],
    );
  });

  it("keeps the rows on screen when the stored children list is empty or unreadable", () => {
    const rows = [{ name: "Typed", dob: "", residenceAddress: "" }];
    for (const childrenJson of ["[]", "{broken", ""]) {
      const extension = { ...petitionExtensionOf(savedDraft), childrenJson };
      const reverted = revertToSaved(form(), draft({ children: rows }), snapshotCaseFields(saved), extension);
      expect(reverted.draft.children).toEqual(rows);
    }
  });
});

describe("generation requirements and events", () => {
  it("adds the lead attorney to the template's own requirements", () => {
    const noa = getTemplate("noa");
    const letter = getTemplate("wdletter");
    if (noa === null || letter === null) throw new Error("catalogue incomplete");
    const blankCounty = form({ county: "", clientRole: "Petitioner", pronouns: "She/Her" });
    expect(generationRequirementMarks(blankCounty, noa)).toEqual({
      county: "Required to generate.",
      leadAttorney: "Required to generate.",
    });
    // The letter does not need the county.
    expect(generationRequirementMarks({ ...blankCounty, leadAttorney: "A. Counsel" }, letter)).toEqual({});
  });

  it.each([
    { elapsed: 12.6, expected: 13 },
    { elapsed: -5, expected: 0 },
    { elapsed: 3_000_000_000, expected: 2147483647 },
  ])("sends a duration of $elapsed ms as $expected", ({ elapsed, expected }) => {
    const event = documentGeneratedEvent({
      templateType: "noa",
      templateVersion: null,
      clauseCount: 2,
      startedAt: 1000,
      now: 1000 + elapsed,
      success: true,
    });
    expect(event).toEqual({
      kind: "document_generated",
      template_type: "noa",
      template_version: "",
      clause_count: 2,
      duration_ms: expected,
      success: true,
    });
  });

  it.each([
    ['[{"clauseId":"a","version":"1"},{"clauseId":"b","version":"1"}]', 2],
    ['{"clauseId":"a"}', 0],
    ["not json", 0],
    [null, 0],
  ])("counts the clause uses of %s as %i", (json, count) => {
    expect(clauseUseCount(json)).toBe(count);
  });
});

describe("what the screen shows", () => {
  it.each([
    [{ caseNumber: " ", county: "" }, "Draft matter — fill in case details below."],
    [{ caseNumber: "FC1", county: "" }, "Case No. FC1 | — County"],
    [{ caseNumber: "", county: "Pima" }, "Case No. — | Pima County"],
  ])("subtitle of %o", (values, expected) => {
    expect(workspaceSubtitle(form(values))).toBe(expected);
  });

  it("adds the template version and clause count to a document's line only when known", () => {
    const item = {
      id: "1",
      name: "NOA_A_B.docx",
      generatedAt: "May 1, 2026, 10:00 AM",
      generatedBy: "Unknown",
      templateType: "noa",
      templateVersion: null,
      clauseUseCount: 0,
    };
    expect(documentLine(item)).toBe("May 1, 2026, 10:00 AM | Generated by Unknown");
    expect(documentLine({ ...item, templateVersion: "1.0.0", clauseUseCount: 3 })).toBe(
      "May 1, 2026, 10:00 AM | Generated by Unknown | Template v1.0.0 | 3 clauses",
    );
  });

  it("calls a new case dirty once any field differs from its defaults", () => {
    expect(isFormDirty(form(), form())).toBe(false);
    expect(isFormDirty(form({ firmFax: "1" }), form())).toBe(true);
  });
});

describe("protected numbers in the form", () => {
  const REMEDY =
    "Arizona filings may show only its last four digits; put the full number on the sensitive data sheet.";
  const filed = (values: Partial<WorkspaceForm> = {}): WorkspaceForm =>
    form({ ...BASE_FORM, petitionDraftJson: JSON.stringify(LONGEST_PETITION_DRAFT), ...values });
  const withChildren = (children: readonly Record<string, string>[]): string =>
    JSON.stringify({ ...LONGEST_PETITION_DRAFT, children });

  it("finds nothing in a whole case with phone numbers, ZIP codes, dates and a case number", () => {
    expect(findSensitiveFormValue(filed())).toBeNull();
  });

  it.each([
    {
      name: "an intake field, by the label its editor shows",
      values: { clientAddressLine1: "12 Palo Verde Court\nSSN 123-45-6789" },
      expected: {
        key: "clientAddressLine1",
        label: "Client mailing street",
        petitionEntry: null,
        kind: "ssn",
        message: `Client mailing street holds what looks like a Social Security number. ${REMEDY}`,
      },
    },
    {
      name: "the first field in the order of the tabs, before the petition",
      values: {
        opposingZip: "4111 1111 1111 1111",
        firmFax: "Acct 12345678",
        judgeName: "SSN 123456789",
        petitionDraftJson: withChildren([{ name: "SSN 123456789", dob: "", residenceAddress: "" }]),
      },
      expected: {
        key: "firmFax",
        label: "Fax",
        petitionEntry: null,
        kind: "account",
        message: `Fax holds what looks like a card or account number. ${REMEDY}`,
      },
    },
    {
      name: "an entry of the petition draft",
      values: {
        petitionDraftJson: withChildren([
          { name: "Lucia Lopez", dob: "2017-02-03", residenceAddress: "" },
          { name: "Mateo Lopez 123-45-6789", dob: "2019-11-30", residenceAddress: "" },
        ]),
      },
      expected: {
        key: "petitionDraftJson",
        label: "Petition: child 2",
        petitionEntry: "Petition: child 2",
        kind: "ssn",
        message: `Petition: child 2 holds what looks like a Social Security number. ${REMEDY}`,
      },
    },
  ])("names $name", ({ values, expected }) => {
    expect(findSensitiveFormValue(filed(values))).toEqual(expected);
  });

  it("passes over what no document prints and a draft that is not JSON", () => {
    expect(
      findSensitiveFormValue(
        filed({ assignedAttorney: "SSN 123-45-6789", petitionDraftJson: "{SSN 123-45-6789" }),
      ),
    ).toBeNull();
  });

  it.each([
    {
      templateType: "noa",
      values: { clientAddressLine2: "Acct no. 1234-5678-90" },
      key: "clientAddressLine2",
    },
    { templateType: "noa", values: { firmAddress: "SSN 123-45-6789" }, key: "firmAddress" },
    {
      templateType: "petition",
      values: {
        petitionDraftJson: JSON.stringify({ ...LONGEST_PETITION_DRAFT, formerName: "4111111111111111" }),
      },
      key: "petitionDraftJson",
      petitionEntry: "Petition: Former Name Restoration",
    },
  ])("refuses a $templateType with $key as the screen acts on it", (row) => {
    const refusal = sensitiveDataRefusal(filed(row.values));
    if (!isSensitiveDataRefusal(refusal)) throw new Error("expected a refusal");
    expect(refusal).toMatchObject({
      refusal: "sensitive-data",
      key: row.key,
      petitionEntry: row.petitionEntry ?? null,
    });
    expect(refusal.message).toMatch(/^.+ holds what looks like a .+ number\. Arizona filings may show only/);
    expect(refusal.marks).toEqual({ [row.key]: refusal.message });
  });

  it("scans the withdrawal letter's own fields, which the form does not hold", () => {
    const letter = { ...defaultLetterFields(), letterDate: "2026-12-18", clientEmail: "ana@example.com" };
    expect(findSensitiveLetterValue(letter)).toBeNull();
    expect(findSensitiveLetterValue({ ...letter, clientName: "Ana Ruiz 4111 1111 1111 1111" })).toEqual({
      key: "clientName",
      message: `Client Full Name holds what looks like a card or account number. ${REMEDY}`,
    });
  });

  it.each(["noa", "petition"])(
    "lets a %s through that shows only last four digits, and it builds",
    (templateType) => {
      const caseForm = filed({
        clientAddressLine1: "12 Palo Verde Court (SSN xxx-xx-6789)",
        opposingAddressLine1: "77 Desert Willow Lane, account ending in 1234",
        petitionDraftJson: JSON.stringify({
          ...LONGEST_PETITION_DRAFT,
          formerName: "Anna Garcia, card ****1234",
        }),
      });
      expect(sensitiveDataRefusal(caseForm)).toBeNull();
      const built = buildDocument({ templateType, form: caseForm, roster: ROSTER });
      expect(built.templateType).toBe(templateType);
      expect(built.bytes.length).toBeGreaterThan(0);
    },
  );
});
