// @vitest-environment jsdom
// The withdrawal letter's fields and the date editor they share with the petition.
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { defaultLetterFields } from "../../../../app/docgen/model";
import { DateEditor } from "../../../../app/ui/workspace/DateEditor";
import { LetterPanel } from "../../../../app/ui/workspace/LetterPanel";

afterEach(cleanup);

describe("DateEditor", () => {
  it.each([
    ["", "", null],
    ["   ", "", null],
    ["2019-04-02", "2019-04-02", null],
    ["March 5, 2020", "2020-03-05", null],
    ["2019-02-30", "", "Previously saved: 2019-02-30. Select a date above to replace."],
    ["  around Easter ", "", "Previously saved: around Easter. Select a date above to replace."],
  ])("stored %j shows the date %j and the line %j", (stored, shown, line) => {
    const { container } = render(
      <DateEditor id="dob" label="Date of birth" value={stored} onChange={vi.fn()} />,
    );
    const input = screen.getByLabelText("Date of birth") as HTMLInputElement;
    expect(input.type).toBe("date");
    expect(input.value).toBe(shown);
    expect(container.querySelector(".sv-date-previous")?.textContent ?? null).toBe(line);
  });

  it("stores the ISO date picked, and nothing when cleared", () => {
    const onChange = vi.fn();
    render(<DateEditor id="when" label="When" value="sometime" required onChange={onChange} />);
    const input = screen.getByLabelText(/When/);
    expect(document.querySelector("label[for='when']")?.textContent).toBe("When *");
    fireEvent.change(input, { target: { value: "2024-11-05" } });
    expect(onChange).toHaveBeenLastCalledWith("2024-11-05");
    cleanup();
    render(<DateEditor id="when" label="When" value="2024-11-05" onChange={onChange} />);
    fireEvent.change(screen.getByLabelText("When"), { target: { value: "" } });
    expect(onChange).toHaveBeenLastCalledWith("");
  });
});

describe("LetterPanel", () => {
  function controls(container: HTMLElement) {
    return [...container.querySelectorAll<HTMLElement>("input, select")].map((element) => ({
      label: document.querySelector(`label[for="${element.id}"]`)?.textContent,
      kind: element instanceof HTMLSelectElement ? "select" : (element as HTMLInputElement).type,
      options:
        element instanceof HTMLSelectElement ? [...element.options].map((option) => option.text) : undefined,
    }));
  }

  it("shows the letter's fields in order, each select with a blank choice first", () => {
    const { container } = render(<LetterPanel fields={defaultLetterFields()} onChange={vi.fn()} />);
    expect(controls(container)).toEqual([
      { label: "Letter Date", kind: "date", options: undefined },
      { label: "Client Full Name", kind: "text", options: undefined },
      { label: "Client First Name", kind: "text", options: undefined },
      { label: "Client email", kind: "text", options: undefined },
      { label: "Opposing Party First Name", kind: "text", options: undefined },
      { label: "Opposing Party Pronouns", kind: "select", options: ["—", "He/Him", "She/Her", "They/Them"] },
      { label: "Include firm letterhead", kind: "select", options: ["—", "No", "Yes"] },
    ]);
  });

  it.each([
    ["Letter Date", "2026-05-01", "letterDate"],
    ["Client First Name", " Ada ", "clientFirstName"],
    ["Opposing Party Pronouns", "They/Them", "opposingPronouns"],
    ["Include firm letterhead", "false", "includeLetterhead"],
    ["Include firm letterhead", "", "includeLetterhead"],
  ] as const)("changing %s to %j changes only %s", (label, value, key) => {
    const onChange = vi.fn();
    const fields = { ...defaultLetterFields(), clientName: "Ada Marsh" };
    render(<LetterPanel fields={fields} onChange={onChange} />);
    fireEvent.change(screen.getByLabelText(label), { target: { value } });
    expect(onChange).toHaveBeenCalledWith({ ...fields, [key]: value });
  });
});
