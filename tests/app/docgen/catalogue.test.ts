import { describe, expect, it } from "vitest";
import {
  defaultTemplateType,
  documentFileName,
  getTemplate,
  listTemplates,
  missingRequiredFields,
  offeredTemplates,
  readinessSummary,
  resolveTemplateType,
  type AnyTemplateDefinition,
} from "../../../app/docgen/catalogue";
import { defaultPetitionDraft, parsePetitionDraft } from "../../../app/docgen/petitionDraft";
import { form } from "./fixtures";

function template(type: string): AnyTemplateDefinition {
  const found = getTemplate(type);
  if (found === null) throw new Error(`no template ${type}`);
  return found;
}

describe("the catalogue", () => {
  it("lists the five templates in picker order with their names, versions and authorities", () => {
    expect(
      listTemplates().map((entry) => [
        entry.type,
        entry.name,
        entry.shortName,
        entry.icon,
        entry.description,
      ]),
    ).toEqual([
      ["noa", "Notice of Appearance", "NOA", "N", "File an appearance on behalf of a client."],
      [
        "withdrawal",
        "Notice of Withdrawal",
        "Withdrawal",
        "W",
        "Withdraw as attorney of record after a matter is finalized.",
      ],
      [
        "nsc",
        "Notice of Strict Compliance",
        "NSC",
        "S",
        "Request strict compliance with the Arizona Rules of Evidence.",
      ],
      [
        "petition",
        "Petition for Dissolution",
        "Petition",
        "P",
        "Petition for Dissolution of Non-Covenant Marriage, with or without minor children.",
      ],
      [
        "wdletter",
        "Withdrawal Letter",
        "WD Letter",
        "L",
        "Client letter explaining withdrawal of appearance.",
      ],
    ]);
    // The four pleadings carry the layout on the numbered lines; the letter keeps its first version.
    const stamps = Object.fromEntries(
      listTemplates().map((entry) => [
        entry.type,
        [entry.versionMetadata.version, entry.versionMetadata.effectiveDate],
      ]),
    );
    expect(stamps).toEqual({
      noa: ["1.1.0", "2026-12-16"],
      withdrawal: ["1.1.0", "2026-12-16"],
      nsc: ["1.1.0", "2026-12-16"],
      petition: ["1.1.0", "2026-12-16"],
      wdletter: ["1.0.0", "2026-04-30"],
    });
    expect(template("wdletter").versionMetadata.changeNotes).toBe(
      "Initial template version. Predates clause registry.",
    );
    expect(template("noa").versionMetadata.changeNotes).toMatch(/numbered lines/);
    for (const entry of listTemplates()) {
      expect(entry.versionMetadata).toMatchObject({
        reviewer: "PENDING_INITIAL_REVIEW",
        reviewedAt: "2026-04-30T00:00:00Z",
      });
      expect(entry.serviceBranches).toBeUndefined();
      expect(entry.templateB64).toMatch(/^UEsDB[A-Za-z0-9+/]+=*$/);
    }
    expect(template("petition").versionMetadata.sourceAuthority).toEqual([
      { type: "statute", citation: "A.R.S. § 25-312", note: "Dissolution of marriage statutory framework" },
      { type: "statute", citation: "A.R.S. § 25-319", note: "Spousal maintenance" },
    ]);
    expect(template("noa").versionMetadata.sourceAuthority).toEqual([
      { type: "practice", citation: "Arizona standard practice — Notice of Appearance" },
    ]);
    expect(getTemplate("firm-custom")).toBeNull();
  });

  it("declares each template's document fields in display order", () => {
    const keys = (type: string) => template(type).docFields.map((field) => field.key);
    expect(keys("noa")).toEqual([
      "submissionMonth",
      "submissionYear",
      "mailingClerk",
      "opposingRepresentation",
    ]);
    expect(keys("nsc")).toEqual(keys("noa"));
    expect(keys("withdrawal")).toEqual([
      "submissionMonth",
      "submissionYear",
      "opposingRepresentation",
      "clientPhone",
      "opposingServiceMethod",
      "mailingClerk",
    ]);
    expect(keys("petition")).toHaveLength(20);
    expect(
      template("petition")
        .docFields.filter((field) => field.required)
        .map((field) => field.key),
    ).toEqual(["marriageDate", "marriageLocation"]);
    expect(template("wdletter").docFields.find((field) => field.key === "includeLetterhead")).toMatchObject({
      defaultValue: "true",
      options: [
        { label: "No", value: "false" },
        { label: "Yes", value: "true" },
      ],
    });
    expect(template("noa").docFields[0]?.options?.map((option) => option.value)).toHaveLength(12);
  });
});

describe("which templates are offered", () => {
  it.each([
    ["only the letter enabled", ["wdletter"], null, ["wdletter"], "wdletter"],
    ["catalogue order, not profile order", ["petition", "noa"], null, ["noa", "petition"], "noa"],
    ["nothing enabled: nothing offered, first of the catalogue as default", [], "firm_retained", [], "noa"],
  ])("%s", (_case, enabled, branch, offered, fallback) => {
    expect(offeredTemplates(branch, enabled).map((entry) => entry.type)).toEqual(offered);
    expect(defaultTemplateType(enabled, branch)).toBe(fallback);
  });

  it("keeps a saved template only while the profile enables it", () => {
    expect(resolveTemplateType("petition", ["noa", "petition"], "firm_retained")).toBe("petition");
    expect(resolveTemplateType("petition", ["nsc", "withdrawal"], "firm_retained")).toBe("withdrawal");
    expect(resolveTemplateType("firm-custom", ["wdletter"], null)).toBe("wdletter");
    expect(resolveTemplateType(null, ["nsc"], null)).toBe("nsc");
  });
});

describe("readiness", () => {
  it("marks each blank required field, and only those", () => {
    expect(
      missingRequiredFields(form({ county: " ", pronouns: "", caseNumber: "" }), template("noa")),
    ).toEqual({
      county: "Required to generate.",
      pronouns: "Required to generate.",
    });
    // The letter does not need the county.
    expect(missingRequiredFields(form({ county: "" }), template("wdletter"))).toEqual({});
    expect(missingRequiredFields({}, template("wdletter"))).toEqual({
      petitioner: "Required to generate.",
      respondent: "Required to generate.",
      clientRole: "Required to generate.",
      pronouns: "Required to generate.",
    });
  });

  it("summarises required rows, the lead attorney and the empty optional fields with their notes", () => {
    const summary = readinessSummary(
      form({ county: "", leadAttorney: "  ", caseNumber: "", judgeName: "", opposingZip: "" }),
      template("noa"),
    );
    expect(summary.state).toBe("incomplete");
    expect(summary.rows.map((row) => [row.kind, row.workspaceKey, row.tab, row.label, row.filled])).toEqual([
      ["case", "county", "case-info", "County", false],
      ["case", "petitioner", "case-info", "Petitioner", true],
      ["case", "respondent", "case-info", "Respondent", true],
      ["case", "clientRole", "case-info", "Client role", true],
      ["case", "pronouns", "case-info", "Pronouns", true],
      ["leadAttorney", "leadAttorney", "attorneys", "Lead attorney", false],
    ]);
    expect(summary.emptyOptional).toEqual([
      { caseKey: "caseNo", label: "Case number", note: "Will display as blank for new cases if left empty." },
      {
        caseKey: "judgeName",
        label: "Judge",
        note: "No judge line on the mailing certificate if left empty.",
      },
      {
        caseKey: "courtCity",
        label: "Court city",
        note: "Court mailing city may default when other court lines are filled.",
      },
      {
        caseKey: "courtState",
        label: "Court state",
        note: "Court mailing state may default when other court lines are filled.",
      },
      {
        caseKey: "courtZip",
        label: "Court ZIP",
        note: "Court mailing ZIP may default when other court lines are filled.",
      },
      {
        caseKey: "opposingZip",
        label: "Opposing ZIP",
        note: "Opposing ZIP line in mailings is omitted if left empty.",
      },
    ]);
    expect(readinessSummary(form(), template("withdrawal")).state).toBe("complete");
  });
});

describe("file names", () => {
  it.each([
    ["noa", "Anna Maria Lopez", "John Lopez", "NOA_LOPEZ_LOPEZ.docx"],
    ["petition", "Siobhan O'Neil-Murphy", "Ángel Núñez", "PET_DISS_ONEIL-MURPHY_NEZ.docx"],
    ["nsc", "  ", "J. R. Smith Jr.", "NSC_PARTY_JR.docx"],
    ["withdrawal", "Zoë", "Éowyn", "WD_ZO_OWYN.docx"],
    ["wdletter", "Ann Lee_2", "Bo Diaz", "WD_LETTER_LEE_2_DIAZ.docx"],
    ["noa", "Ann Lee", "José", "NOA_LEE_JOS.docx"],
    ["noa", "", "Ørsted", "NOA_PARTY_RSTED.docx"],
    ["noa", "Anna", "森", "NOA_ANNA_PARTY.docx"],
  ] as const)("%s for %j v. %j is %s", (type, petitioner, respondent, expected) => {
    expect(documentFileName(type, { petitioner, respondent })).toBe(expected);
  });
});

describe("the petition draft", () => {
  const now = new Date(2031, 5, 1);

  it.each([[""], ["   "], ["null"], ["{broken"], ["42"], ['"text"'], ["true"]])(
    "reads %j as no draft",
    (text) => {
      expect(parsePetitionDraft(text, now)).toBeNull();
    },
  );

  it("reads a JSON list as the defaults, with this year as the submission year", () => {
    expect(parsePetitionDraft("[]", now)).toEqual(defaultPetitionDraft(now));
    expect(defaultPetitionDraft(now)).toMatchObject({
      submissionYear: "2031",
      clientTitle: "WIFE",
      domicileType: "county",
      children: [{ name: "", dob: "", residenceAddress: "" }],
      custodyType: "joint",
      verificationType: "declaration",
    });
  });

  it("overlays a saved draft, turning child rows and toggles into their proper form", () => {
    const draft = parsePetitionDraft(
      JSON.stringify({
        clientTitle: "HUSBAND",
        hasChildren: "true",
        isPregnant: "false",
        children: [{ name: "Lucia", dob: "2017-02-03" }, { name: 7 }],
        legacyNote: "kept",
      }),
      now,
    );
    expect(draft).toMatchObject({
      clientTitle: "HUSBAND",
      hasChildren: true,
      isPregnant: false,
      communityWaste: false,
      custodyType: "joint",
      children: [
        { name: "Lucia", dob: "2017-02-03", residenceAddress: "" },
        { name: "7", dob: "", residenceAddress: "" },
      ],
      legacyNote: "kept",
    });
    expect(parsePetitionDraft('{"children":[]}', now)?.children).toEqual([
      { name: "", dob: "", residenceAddress: "" },
    ]);
  });
});
