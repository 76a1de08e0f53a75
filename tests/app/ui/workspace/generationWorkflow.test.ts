// The rules behind "Update case record?": what counts as a change to the
// stored case, how it is put to the person, and how "Revert fields" undoes it.
import { describe, expect, it } from "vitest";
import { WORKSPACE_FORM_KEYS, type WorkspaceForm } from "../../../../app/data/workspaceForm";
import { getTemplate } from "../../../../app/docgen/catalogue";
import { defaultPetitionDraft, type PetitionDraft } from "../../../../app/docgen/petitionDraft";
import {
  backfillMessage,
  caseFieldDifferences,
  clauseUseCount,
  COMPARED_CASE_FIELDS,
  documentGeneratedEvent,
  documentLine,
  generationRequirementMarks,
  isFormDirty,
  petitionDifferences,
  petitionExtensionOf,
  revertToSaved,
  snapshotCaseFields,
  workspaceSubtitle,
} from "../../../../app/ui/workspace/generationWorkflow";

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
