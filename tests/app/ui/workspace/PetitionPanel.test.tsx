// @vitest-environment jsdom
// The petition's editors: what each choice stores, and the children list.
import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import {
  defaultPetitionDraft,
  type ChildRow,
  type PetitionDraft,
} from "../../../../app/docgen/petitionDraft";
import { PetitionPanel } from "../../../../app/ui/workspace/PetitionPanel";

afterEach(cleanup);

function renderPanel(overrides: Partial<PetitionDraft> = {}) {
  const changes: PetitionDraft[] = [];
  function Harness() {
    const [draft, setDraft] = useState<PetitionDraft>({ ...defaultPetitionDraft(), ...overrides });
    return (
      <PetitionPanel
        draft={draft}
        onChange={(next) => {
          changes.push(next);
          setDraft(next);
        }}
      />
    );
  }
  const { container } = render(<Harness />);
  const last = () => {
    const draft = changes.at(-1);
    if (draft === undefined) throw new Error("nothing changed");
    return draft;
  };
  return { container, changes, last };
}

function byId<T extends HTMLElement>(id: string): T {
  const element = document.getElementById(id);
  if (element === null) throw new Error(`no element #${id}`);
  return element as T;
}

function optionTexts(id: string): string[] {
  return [...byId<HTMLSelectElement>(id).options].map((option) => option.text);
}

const child = (name: string, dob = "", residenceAddress = ""): ChildRow => ({ name, dob, residenceAddress });

describe("PetitionPanel fields", () => {
  it("shows the petition's fields in catalogue order, the caption note first", () => {
    const { container } = renderPanel();
    const ids = [...container.querySelectorAll("[id^='petition-']:not([id^='petition-child-'])")].map(
      (element) => element.id.replace("petition-", ""),
    );
    expect(ids).toEqual([
      "clientTitle",
      "marriageDate",
      "marriageLocation",
      "domicileType",
      "clientEmployment",
      "otherEmployment",
      "hasChildren",
      "childrenResideWith",
      "custodyType",
      "childSupportType",
      "healthInsurance",
      "medicalExpenses",
      "isPregnant",
      "formerName",
      "childAddresses",
      "childPersons",
      "spousalMaintenance",
      "communityWaste",
      "feeArrangement",
      "verificationType",
    ]);
    expect(container.querySelector(".sv-intake-note")?.textContent).toBe(
      "Caption parties, county, case number, pronouns, and submission month or year come from the Case Info tab where applicable.",
    );
  });

  it("puts the property note right before the community waste choice", () => {
    renderPanel();
    const note = screen.getByText(
      "Property division (sole/separate property, community assets, community debts) paragraphs are always included.",
    );
    expect(note.nextElementSibling?.querySelector("select")?.id).toBe("petition-communityWaste");
  });

  it.each([
    ["", "HUSBAND"],
    ["HUSBAND", "HUSBAND"],
    ["WIFE", "WIFE"],
  ])("stores the client title chosen as %j as %s", (chosen, stored) => {
    const { last } = renderPanel({ clientTitle: chosen === "WIFE" ? "HUSBAND" : "WIFE" });
    expect(optionTexts("petition-clientTitle")).toEqual(["—", "WIFE", "HUSBAND"]);
    fireEvent.change(byId("petition-clientTitle"), { target: { value: chosen } });
    expect(last().clientTitle).toBe(stored);
  });

  it.each(["hasChildren", "isPregnant", "communityWaste"] as const)(
    "offers only No and Yes for %s and stores booleans",
    (key) => {
      const { last } = renderPanel();
      const select = byId<HTMLSelectElement>(`petition-${key}`);
      expect([...select.options].map((option) => [option.text, option.value])).toEqual([
        ["No", "false"],
        ["Yes", "true"],
      ]);
      expect(select.value).toBe("false");
      fireEvent.change(select, { target: { value: "true" } });
      expect(last()[key]).toBe(true);
      expect(select.value).toBe("true");
      fireEvent.change(select, { target: { value: "false" } });
      expect(last()[key]).toBe(false);
    },
  );

  it("stores other choices as their value text, the blank one included", () => {
    const { last } = renderPanel();
    expect(optionTexts("petition-custodyType")[0]).toBe("—");
    fireEvent.change(byId("petition-custodyType"), { target: { value: "sole" } });
    expect(last().custodyType).toBe("sole");
    fireEvent.change(byId("petition-custodyType"), { target: { value: "" } });
    expect(last().custodyType).toBe("");
    expect(last().clientTitle).toBe("WIFE");
  });

  it("offers a single empty choice where the list names its own", () => {
    renderPanel();
    expect(optionTexts("petition-childrenResideWith")).toEqual([
      "Leave blank (omit from sentence)",
      "MOTHER",
      "FATHER",
      "both parties",
    ]);
  });

  it.each([
    [
      "childAddresses",
      6,
      "One physical address per paragraph; use line breaks for street, then city / ST / ZIP.",
    ],
    ["childPersons", 6, "One person per entry: name on the first line, mailing address lines follow."],
  ] as const)("gives the %s text area %i rows and its hint, and stores it untrimmed", (key, rows, hint) => {
    const { last } = renderPanel();
    const area = byId<HTMLTextAreaElement>(`petition-${key}`);
    expect(area.rows).toBe(rows);
    expect(area.closest(".form-field-block")?.querySelector(".form-field-hint")?.textContent).toBe(hint);
    fireEvent.change(area, { target: { value: "12 Elm St\nMesa, AZ 85201\n" } });
    expect(last()[key]).toBe("12 Elm St\nMesa, AZ 85201\n");
  });

  it("edits the marriage date as a required date and the location as text", () => {
    const { last } = renderPanel();
    const date = byId<HTMLInputElement>("petition-marriageDate");
    expect(date.type).toBe("date");
    expect(document.querySelector("label[for='petition-marriageDate']")?.textContent).toBe("Marriage Date *");
    fireEvent.change(date, { target: { value: "2012-06-30" } });
    expect(last().marriageDate).toBe("2012-06-30");
    fireEvent.change(byId("petition-marriageLocation"), { target: { value: "Flagstaff, Arizona" } });
    expect(last()).toMatchObject({ marriageDate: "2012-06-30", marriageLocation: "Flagstaff, Arizona" });
  });
});

describe("PetitionPanel children", () => {
  it("shows a child's date of birth saved as unparsable text as an empty date and names the old text", () => {
    renderPanel({ children: [child("Ben", "  sometime last spring ")] });
    expect(byId<HTMLInputElement>("petition-child-1-dob").value).toBe("");
    screen.getByText("Previously saved: sometime last spring. Select a date above to replace.");
  });

  it("adds empty rows and stores each row's fields in its own row", () => {
    const { last } = renderPanel({ children: [child("Ben", "2015-02-03", "1 Oak Ln")] });
    expect(screen.queryByRole("button", { name: "Remove row" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Add child row" }));
    expect(last().children).toEqual([child("Ben", "2015-02-03", "1 Oak Ln"), child("")]);
    fireEvent.change(screen.getByLabelText("Child 2 name"), { target: { value: "Cleo" } });
    fireEvent.change(screen.getByLabelText("Child 2 date of birth"), { target: { value: "2018-09-10" } });
    const address = screen.getByLabelText("Child 2 residential address");
    expect((address as HTMLTextAreaElement).rows).toBe(4);
    expect(
      within(address.closest(".form-field-block") as HTMLElement).getByText(/Stack like a USPS block/),
    ).toBeTruthy();
    fireEvent.change(address, { target: { value: "9 Pine Rd\nMesa, AZ" } });
    expect(last().children).toEqual([
      child("Ben", "2015-02-03", "1 Oak Ln"),
      child("Cleo", "2018-09-10", "9 Pine Rd\nMesa, AZ"),
    ]);
    expect(screen.getAllByRole("button", { name: "Remove row" })).toHaveLength(2);
  });

  it("removes the chosen row and hides Remove row once one row is left", () => {
    const { last } = renderPanel({ children: [child("Ana"), child("Ben"), child("Cleo")] });
    expect(screen.getAllByRole("button", { name: "Remove row" })).toHaveLength(3);
    fireEvent.click(screen.getAllByRole("button", { name: "Remove row" })[1] as HTMLElement);
    expect(last().children.map((row) => row.name)).toEqual(["Ana", "Cleo"]);
    expect((screen.getByLabelText("Child 2 name") as HTMLInputElement).value).toBe("Cleo");
    fireEvent.click(screen.getAllByRole("button", { name: "Remove row" })[0] as HTMLElement);
    expect(last().children).toEqual([child("Cleo")]);
    expect(screen.queryByRole("button", { name: "Remove row" })).toBeNull();
    expect(screen.queryByLabelText("Child 2 name")).toBeNull();
  });

  it("still shows one row for a draft without children", () => {
    const onChange = vi.fn();
    render(<PetitionPanel draft={{ ...defaultPetitionDraft(), children: [] }} onChange={onChange} />);
    fireEvent.change(screen.getByLabelText("Child 1 name"), { target: { value: "Dov" } });
    expect(onChange).toHaveBeenCalledWith(expect.objectContaining({ children: [child("Dov")] }));
  });
});
