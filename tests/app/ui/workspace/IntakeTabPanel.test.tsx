// @vitest-environment jsdom
// The tab editors: what each field shows, what it stores, and how a
// required-to-generate mark reads.
import { cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { buildSettings } from "../../../../app/platform/buildSettings";
import { IntakeTabPanel } from "../../../../app/ui/workspace/IntakeFieldEditors";
import {
  defaultWorkspaceForm,
  fieldElementId,
  WORKSPACE_TABS,
  type WorkspaceTabId,
} from "../../../../app/ui/workspace/intakeFields";

afterEach(cleanup);

const COUNTIES = [
  "Apache",
  "Cochise",
  "Coconino",
  "Gila",
  "Graham",
  "Greenlee",
  "La Paz",
  "Maricopa",
  "Mohave",
  "Navajo",
  "Pima",
  "Pinal",
  "Santa Cruz",
  "Yavapai",
  "Yuma",
];
const MONTHS = "January February March April May June July August September October November December".split(
  " ",
);
const ATTORNEYS = [...buildSettings.attorneyNames];
const same = (values: readonly string[]) => values.map((value) => [value, value] as const);
const withBlank = (values: readonly string[]) => [["—", ""] as const, ...same(values)];

interface Expected {
  key: string;
  label: string;
  input: "text" | "select" | "textarea";
  /** [label, value] in display order. */
  options?: readonly (readonly [string, string])[];
  hint?: string;
  placeholder?: string;
  rows?: number;
}

// Written out from the intake table, not read from the code under test.
const EXPECTED: Record<WorkspaceTabId, readonly Expected[]> = {
  "case-info": [
    { key: "county", label: "County", input: "select", options: withBlank(COUNTIES) },
    { key: "petitioner", label: "Petitioner", input: "text" },
    { key: "respondent", label: "Respondent", input: "text" },
    {
      key: "clientRole",
      label: "Client Role",
      input: "select",
      options: withBlank(["Petitioner", "Respondent"]),
    },
    {
      key: "pronouns",
      label: "Pronouns",
      input: "select",
      options: withBlank(["He/Him", "She/Her", "They/Them"]),
    },
    {
      key: "matterType",
      label: "Matter Type",
      input: "select",
      options: withBlank(["Dissolution", "Legal Separation", "Post-Decree"]),
    },
    { key: "caseNumber", label: "Case Number", input: "text" },
    { key: "submissionMonth", label: "Submission month", input: "select", options: withBlank(MONTHS) },
    { key: "submissionYear", label: "Submission year", input: "text" },
    {
      key: "opposingRepresentation",
      label: "Opposing representation",
      input: "select",
      options: [
        ["In Propria Persona (Self-represented)", "in propria persona"],
        ["Represented by Counsel", "represented by counsel"],
      ],
    },
  ],
  "firm-details": [
    { key: "firmName", label: "Firm Name", input: "text" },
    {
      key: "firmAddress",
      label: "Firm street (single line)",
      input: "text",
      hint: "Letterhead-style: put the full street on one line; city/ST/ZIP is parsed automatically when comma-separated.",
    },
    { key: "firmPhone", label: "Phone", input: "text" },
    { key: "firmFax", label: "Fax", input: "text" },
  ],
  attorneys: [
    {
      key: "assignedAttorney",
      label: "Assigned Attorney",
      input: "select",
      options: withBlank(ATTORNEYS),
      hint: "Appears as assigned lawyer on internal records.",
    },
    {
      key: "leadAttorney",
      label: "Lead Attorney",
      input: "select",
      options: withBlank(ATTORNEYS),
      hint: "Attorney of record used in caption, signature blocks, and certificates.",
    },
  ],
  service: [
    { key: "judgeName", label: "Judge", input: "text" },
    {
      key: "courtAddress",
      label: "Court address (single line)",
      input: "text",
      hint: "Caption / clerk header format—street, city, state, and ZIP on one line.",
    },
    { key: "courtCity", label: "Court city (judge / clerk mailing)", input: "text" },
    { key: "courtState", label: "Court state", input: "text" },
    { key: "courtZip", label: "Court ZIP", input: "text" },
    { key: "opposingParty", label: "Opposing Party", input: "text" },
    { key: "mailingClerk", label: "Mailing Clerk", input: "text" },
    {
      key: "clientName",
      label: "Client name",
      input: "text",
      hint: "Used on withdrawal certificates and mailings.",
    },
    { key: "clientPhone", label: "Client phone", input: "text" },
    { key: "clientEmail", label: "Client email", input: "text" },
    {
      key: "clientAddressLine1",
      label: "Client mailing street",
      input: "textarea",
      rows: 3,
      hint: "Mailing-block style—line 1: street address; optional additional lines beneath.",
    },
    {
      key: "clientAddressLine2",
      label: "Client city / state / ZIP",
      input: "textarea",
      rows: 2,
      hint: "Second block of mailing address.",
    },
    { key: "opposingFirm", label: "Opposing firm", input: "text" },
    {
      key: "opposingAddressLine1",
      label: "Opposing mailing street",
      input: "textarea",
      rows: 3,
      hint: "Mailing-block style lines for opposing party / counsel.",
    },
    { key: "opposingAddressLine2", label: "Opposing city / state / ZIP", input: "textarea", rows: 2 },
    { key: "opposingEmail", label: "Opposing email", input: "text" },
    { key: "opposingCity", label: "Opposing city", input: "text" },
    { key: "opposingState", label: "Opposing state", input: "text" },
    { key: "opposingZip", label: "Opposing ZIP", input: "text" },
    {
      key: "opposingServiceMethod",
      label: "Opposing service method",
      input: "text",
      placeholder: "e.g. counsel, email",
    },
    {
      key: "opposingSide",
      label: "Opposing side label (optional)",
      input: "text",
      placeholder: "Leave blank to infer from client role",
    },
  ],
};

function renderTab(tab: WorkspaceTabId, options: { errors?: Record<string, string>; form?: object } = {}) {
  const onFieldChange = vi.fn();
  const view = render(
    <IntakeTabPanel
      tab={tab}
      form={{ ...defaultWorkspaceForm(), ...options.form }}
      errors={options.errors ?? {}}
      onFieldChange={onFieldChange}
    />,
  );
  return { ...view, onFieldChange };
}

function control(key: string): HTMLElement {
  const element = document.getElementById(fieldElementId(key));
  if (element === null) throw new Error(`no editor for ${key}`);
  return element;
}

function labelOf(element: HTMLElement): string {
  return document.querySelector(`label[for="${element.id}"]`)?.textContent ?? "";
}

describe("IntakeTabPanel", () => {
  it("has an expectation for every tab", () => {
    expect(Object.keys(EXPECTED)).toEqual(WORKSPACE_TABS.map((tab) => tab.id));
  });

  it.each(WORKSPACE_TABS.map((tab) => tab.id))(
    "renders the %s fields as the intake table gives them",
    (tab) => {
      const { container } = renderTab(tab);
      const ids = [...container.querySelectorAll("input, select, textarea")].map((element) => element.id);
      expect(ids).toEqual(EXPECTED[tab].map((field) => fieldElementId(field.key)));

      for (const field of EXPECTED[tab]) {
        const element = control(field.key);
        const block = element.closest(".form-field-block");
        expect(labelOf(element), field.key).toBe(field.label);
        expect(block?.querySelector(".form-field-hint")?.textContent, field.key).toBe(field.hint);
        if (field.input === "select") {
          expect(element).toBeInstanceOf(HTMLSelectElement);
          const shown = [...(element as HTMLSelectElement).options].map((option) => [
            option.text,
            option.value,
          ]);
          expect(shown, field.key).toEqual(field.options);
        } else if (field.input === "textarea") {
          expect(element).toBeInstanceOf(HTMLTextAreaElement);
          expect((element as HTMLTextAreaElement).rows, field.key).toBe(field.rows);
        } else {
          expect((element as HTMLInputElement).type, field.key).toBe("text");
          expect(element.getAttribute("placeholder") ?? undefined, field.key).toBe(field.placeholder);
        }
      }
    },
  );

  it("draws only the lead attorney's label in the stronger weight", () => {
    renderTab("attorneys");
    const strong = (key: string) =>
      document.querySelector(`label[for="${fieldElementId(key)}"]`)?.classList.contains("form-label--strong");
    expect(strong("leadAttorney")).toBe(true);
    expect(strong("assignedAttorney")).toBe(false);
  });

  it.each([
    ["case-info", "county", "SELECT"],
    ["case-info", "petitioner", "INPUT"],
    ["service", "clientAddressLine1", "TEXTAREA"],
  ] as const)("marks %s → %s as required to generate", (tab, key, tagName) => {
    renderTab(tab, { errors: { [key]: "Required to generate." } });
    const element = control(key);
    expect(element.tagName).toBe(tagName);
    expect(element.getAttribute("aria-invalid")).toBe("true");
    const describedBy = element.getAttribute("aria-describedby") ?? "";
    expect(document.getElementById(describedBy)?.textContent).toBe("Required to generate.");
    expect(labelOf(element)).toMatch(/ \*$/);

    const others = EXPECTED[tab].filter((field) => field.key !== key).map((field) => control(field.key));
    expect(
      others.filter((other) => other.hasAttribute("aria-invalid") || other.hasAttribute("aria-describedby")),
    ).toEqual([]);
    expect(others.map(labelOf).filter((label) => label.endsWith("*"))).toEqual([]);
  });

  it.each([
    ["case-info", "petitioner", "  ada marsh "],
    ["case-info", "clientRole", "Respondent"],
    ["case-info", "county", ""],
    ["service", "opposingAddressLine2", "Tucson, AZ\n85701 "],
  ] as const)("reports a change of %s → %s untrimmed", (tab, key, value) => {
    const { onFieldChange } = renderTab(tab, { form: { county: "Pima" } });
    fireEvent.change(control(key), { target: { value } });
    expect(onFieldChange).toHaveBeenCalledWith(key, value);
    expect(onFieldChange).toHaveBeenCalledTimes(1);
  });

  it("keeps showing a stored choice that is no longer in the list", () => {
    renderTab("attorneys", { form: { leadAttorney: "Former Partner" } });
    const select = control("leadAttorney") as HTMLSelectElement;
    expect(select.value).toBe("Former Partner");
    expect(select.selectedOptions[0]?.text).toBe("Former Partner");
    expect(select.options).toHaveLength(ATTORNEYS.length + 2);
  });
});
