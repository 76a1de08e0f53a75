// @vitest-environment jsdom
// The conflict check panel over its hook: what it says before, during and
// after the check, and when the other cases cannot be read.
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { OtherCasePerson } from "../../../../app/data/conflictCheck";
import { DataStore } from "../../../../app/data/dataStore";
import type { WorkspaceFormInput } from "../../../../app/data/workspaceForm";
import { ConflictCheckPanel, MATCHES_SHOWN_AT_FIRST } from "../../../../app/ui/workspace/ConflictCheckPanel";
import { useConflictCheck } from "../../../../app/ui/workspace/useConflictCheck";

afterEach(cleanup);

function Workspace({ caseId, form }: { caseId: string | null; form: WorkspaceFormInput | null }) {
  return <ConflictCheckPanel check={useConflictCheck(caseId, form)} />;
}

/** A read of the other cases that the test answers when it chooses. */
function pendingRead() {
  let answer: (people: OtherCasePerson[]) => void = () => undefined;
  let fail: (reason: unknown) => void = () => undefined;
  const read = new Promise<OtherCasePerson[]>((resolve, reject) => {
    answer = resolve;
    fail = reject;
  });
  return {
    read,
    answer: async (people: OtherCasePerson[]) => act(async () => answer(people)),
    fail: async (reason: unknown) => act(async () => fail(reason)),
  };
}

const OTHERS: OtherCasePerson[] = [
  {
    caseId: "c1",
    caseTitle: "Lena Marsh v. Owen Marsh",
    status: "active",
    name: "Lena Marsh",
    side: "client",
  },
  {
    caseId: "c1",
    caseTitle: "Lena Marsh v. Owen Marsh",
    status: "active",
    name: "Owen Marsh",
    side: "opposing",
  },
  {
    caseId: "c2",
    caseTitle: "Dana Whitfield v. Carl Brennan",
    status: "archived",
    name: "Dana K. Whitfield",
    side: "party",
  },
];

const FORM: WorkspaceFormInput = {
  petitioner: "Owen Marsh",
  respondent: "Dana Whitfield",
  clientRole: "Petitioner",
};

function panel(): HTMLElement {
  const element = document.querySelector<HTMLElement>(".sv-conflict-check");
  if (element === null) throw new Error("no conflict check panel");
  return element;
}

function itemLines(): string[][] {
  return [...panel().querySelectorAll("li")].map((item) =>
    [...item.querySelectorAll("p")].map((line) => line.textContent ?? ""),
  );
}

describe("the conflict check panel", () => {
  it("says what it will check, then checks the names once the other cases are in", async () => {
    const read = pendingRead();
    const list = vi.spyOn(DataStore, "listPeopleOfOtherCases").mockReturnValue(read.read);
    const { rerender } = render(<Workspace caseId="this-case" form={null} />);

    expect(panel().getAttribute("aria-live")).toBe("polite");
    expect(within(panel()).getByRole("heading").textContent).toBe("Conflict check");
    expect(panel().textContent).toContain(
      "Once the parties, the client or the opposing party are named, each is checked against every other case of the firm, archived ones included.",
    );
    expect(list).toHaveBeenCalledWith("this-case");

    rerender(<Workspace caseId="this-case" form={FORM} />);
    expect(panel().textContent).toContain("Checking the firm's other cases…");
    expect(panel().getAttribute("aria-busy")).toBe("true");

    await read.answer(OTHERS);
    expect(panel().getAttribute("aria-busy")).toBe("false");
    expect(panel().textContent).toContain("2 possible matches, 1 likely conflict.");
    expect(itemLines()).toEqual([
      [
        "Likely conflictLena Marsh v. Owen MarshActive",
        "Owen Marsh (client here) · stored as Owen Marsh (opposing side there)",
        "Same name",
      ],
      [
        "Dana Whitfield v. Carl BrennanArchived",
        "Dana Whitfield (opposing side here) · stored as Dana K. Whitfield (party there)",
        "Same name, different order or middle name",
      ],
    ]);
    expect(panel().querySelectorAll(".sv-conflict-match--likely")).toHaveLength(1);
  });

  it("says the check ran and found nobody, and follows each name typed without reading again", async () => {
    const list = vi.spyOn(DataStore, "listPeopleOfOtherCases").mockResolvedValue(OTHERS);
    const { rerender } = render(<Workspace caseId={null} form={{ clientName: "Ruth Ames" }} />);
    expect(
      await screen.findByText("Conflict check ran: nobody in this case appears in another case of the firm."),
    ).toBeTruthy();

    rerender(<Workspace caseId={null} form={{ clientName: "Ruth Ames", opposingParty: "Lena Marh" }} />);
    expect(itemLines()).toEqual([
      [
        "Likely conflictLena Marsh v. Owen MarshActive",
        "Lena Marh (opposing side here) · stored as Lena Marsh (client there)",
        "One letter differs",
      ],
    ]);
    rerender(<Workspace caseId={null} form={{ clientName: "Ruth Ames", opposingParty: "Lena" }} />);
    expect(panel().textContent).toContain("Conflict check ran: nobody");
    expect(list).toHaveBeenCalledTimes(1);
    expect(list).toHaveBeenCalledWith(null);
  });

  it("reads again for another case and never shows the previous case's answer meanwhile", async () => {
    const second = pendingRead();
    const list = vi
      .spyOn(DataStore, "listPeopleOfOtherCases")
      .mockResolvedValueOnce(OTHERS)
      .mockReturnValueOnce(second.read);
    const { rerender } = render(<Workspace caseId="case-a" form={FORM} />);
    expect(await screen.findByText("Likely conflict")).toBeTruthy();

    rerender(<Workspace caseId="case-b" form={FORM} />);
    expect(panel().textContent).toContain("Checking the firm's other cases…");
    expect(panel().querySelector("li")).toBeNull();
    await second.answer([]);
    expect(panel().textContent).toContain("Conflict check ran: nobody");
    expect(list.mock.calls).toEqual([["case-a"], ["case-b"]]);
  });

  it("says the check could not run when the read fails, and runs it on Try again", async () => {
    const failing = pendingRead();
    const list = vi
      .spyOn(DataStore, "listPeopleOfOtherCases")
      .mockReturnValueOnce(failing.read)
      .mockResolvedValueOnce(OTHERS);
    render(<Workspace caseId="this-case" form={FORM} />);
    await failing.fail("database is locked");

    expect(panel().querySelector(".sv-conflict-failed p")?.textContent).toBe(
      "Conflict check could not run: the firm's other cases could not be read.",
    );
    expect(panel().textContent).not.toContain("nobody");

    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    expect(await screen.findByText("Likely conflict")).toBeTruthy();
    expect(panel().querySelector(".sv-conflict-failed")).toBeNull();
    expect(list).toHaveBeenCalledTimes(2);
  });

  it("reports a failed reload rather than the answer before it", async () => {
    vi.spyOn(DataStore, "listPeopleOfOtherCases")
      .mockResolvedValueOnce([])
      .mockRejectedValueOnce(new Error("gone"));
    const reloads: Array<() => void> = [];
    function Reloading() {
      const check = useConflictCheck("this-case", FORM);
      reloads.push(check.reload);
      return <ConflictCheckPanel check={check} />;
    }
    render(<Reloading />);
    expect(await screen.findByText(/Conflict check ran: nobody/)).toBeTruthy();
    await act(async () => reloads.at(-1)?.());
    expect(panel().textContent).toContain("Conflict check could not run");
    expect(panel().textContent).not.toContain("nobody");
  });

  it("draws the first matches, likely conflicts among them, and the rest when asked", async () => {
    const many = Array.from({ length: MATCHES_SHOWN_AT_FIRST + 5 }, (_, index) => ({
      caseId: `case-${String(index).padStart(2, "0")}`,
      caseTitle: `Matter ${String(index).padStart(2, "0")}`,
      status: "active" as const,
      name: "Lena Marsh",
      side: index === MATCHES_SHOWN_AT_FIRST + 4 ? ("client" as const) : ("party" as const),
    }));
    vi.spyOn(DataStore, "listPeopleOfOtherCases").mockResolvedValue(many);
    render(<Workspace caseId={null} form={{ opposingParty: "Lena Marsh" }} />);

    expect(await screen.findByText("30 possible matches, 1 likely conflict.")).toBeTruthy();
    expect(panel().querySelectorAll("li")).toHaveLength(MATCHES_SHOWN_AT_FIRST);
    expect(panel().querySelector("li")?.textContent).toContain("Likely conflictMatter 29");
    fireEvent.click(screen.getByRole("button", { name: "Show all 30 possible matches" }));
    expect(panel().querySelectorAll("li")).toHaveLength(30);
    expect(screen.queryByRole("button", { name: /Show all/ })).toBeNull();
  });
});
