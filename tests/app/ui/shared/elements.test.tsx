// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { Button } from "../../../../app/ui/shared/Button";
import { Card } from "../../../../app/ui/shared/Card";
import { SelectField, TextAreaField, TextField } from "../../../../app/ui/shared/fields";

afterEach(cleanup);

describe("Card", () => {
  it.each([
    { key: "Enter", label: "Enter" },
    { key: " ", label: "Space" },
  ])("with a click handler is a named button that $label activates without the page moving", ({ key }) => {
    const onClick = vi.fn();
    render(
      <Card onClick={onClick} ariaLabel="Edit Ada Lovelace">
        Ada Lovelace
      </Card>,
    );
    const card = screen.getByRole("button", { name: "Edit Ada Lovelace" });
    expect(card.tabIndex).toBe(0);
    const notCancelled = fireEvent.keyDown(card, { key });
    expect(onClick).toHaveBeenCalledTimes(1);
    // A Space that went through would scroll the page.
    expect(notCancelled).toBe(false);
    fireEvent.keyDown(card, { key: "a" });
    expect(onClick).toHaveBeenCalledTimes(1);
  });

  it("is not activated again when its own key handler already handled the key", () => {
    const onClick = vi.fn();
    render(
      <Card onClick={onClick} ariaLabel="Open case" onKeyDown={(event) => event.preventDefault()}>
        Case
      </Card>,
    );
    fireEvent.keyDown(screen.getByRole("button", { name: "Open case" }), { key: "Enter" });
    expect(onClick).not.toHaveBeenCalled();
  });

  it("leaves keys pressed on a control inside it to that control", () => {
    const onClick = vi.fn();
    render(
      <Card onClick={onClick} ariaLabel="Open case">
        <input aria-label="Note" />
      </Card>,
    );
    fireEvent.keyDown(screen.getByRole("textbox", { name: "Note" }), { key: " " });
    expect(onClick).not.toHaveBeenCalled();
  });

  it("without a click handler is a plain surface, out of the tab order", () => {
    const { container } = render(<Card>Plain</Card>);
    expect(screen.queryByRole("button")).toBeNull();
    expect(container.querySelector(".marble-card > .card-text-block")?.textContent).toBe("Plain");
  });
});

describe("form fields", () => {
  const fields = [
    {
      kind: "TextField",
      render: (error?: string) => <TextField id="case-number" label="Case number" required error={error} />,
    },
    {
      kind: "SelectField",
      render: (error?: string) => (
        <SelectField
          id="case-number"
          label="Case number"
          required
          error={error}
          options={[{ value: "a", label: "A" }]}
        />
      ),
    },
    {
      kind: "TextAreaField",
      render: (error?: string) => (
        <TextAreaField id="case-number" label="Case number" required error={error} />
      ),
    },
  ];

  it.each(fields)(
    "$kind names its error line as its description and is marked invalid",
    ({ render: field }) => {
      render(field("Enter the case number."));
      const control = screen.getByLabelText(/Case number/);
      expect(control.id).toBe("case-number");
      expect(control.getAttribute("aria-invalid")).toBe("true");
      expect(control.getAttribute("aria-describedby")).toBe("case-number-error");
      expect(control.classList.contains("error")).toBe(true);
      expect(document.getElementById("case-number-error")?.textContent).toBe("Enter the case number.");
      expect(control).toHaveProperty("required", true);
    },
  );

  it.each(fields)("$kind without an error has no description and is not invalid", ({ render: field }) => {
    render(field(undefined));
    const control = screen.getByLabelText(/Case number/);
    expect(control.hasAttribute("aria-invalid")).toBe(false);
    expect(control.hasAttribute("aria-describedby")).toBe(false);
    expect(control.classList.contains("error")).toBe(false);
    expect(document.getElementById("case-number-error")).toBeNull();
  });

  it("hides the required asterisk from assistive technology and shows the hint above the control", () => {
    render(<TextField label="Email" required hint="Used for notices." />);
    const control = screen.getByLabelText(/^Email/);
    const marker = screen.getByText("*", { exact: false });
    expect(marker.getAttribute("aria-hidden")).toBe("true");
    const hint = screen.getByText("Used for notices.");
    expect(hint.compareDocumentPosition(control) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
    expect(control.tagName).toBe("INPUT");
  });

  it("gives a text area four rows unless told otherwise", () => {
    render(<TextAreaField label="Notes" />);
    expect(screen.getByLabelText("Notes").getAttribute("rows")).toBe("4");
  });
});

describe("Button", () => {
  it("while loading is disabled, busy and reads Generating...", () => {
    const onClick = vi.fn();
    render(
      <Button variant="primary" loading onClick={onClick}>
        Generate
      </Button>,
    );
    const button = screen.getByRole("button", { name: "Generating..." });
    expect(button).toHaveProperty("disabled", true);
    expect(button.getAttribute("aria-busy")).toBe("true");
    expect(button.className).toBe("btn btn-primary btn-loading");
    expect(button.getAttribute("type")).toBe("button");
    fireEvent.click(button);
    expect(onClick).not.toHaveBeenCalled();
  });
});
