// Matching the names of a new matter against the firm's other cases: which
// writings of a name are one person, how close they are, and which possible
// matches come first.
import { describe, expect, it } from "vitest";
import { AUDIT_ACTIONS, LABELLED_AUDIT_ACTIONS, auditActionLabel } from "../../../../app/data/audit";
import type { CaseNames, CaseSide, OtherCasePerson } from "../../../../app/data/conflictCheck";
import {
  caseNamesOfForm,
  closenessLabel,
  conflictCheckAuditDetails,
  nameCloseness,
  prepareConflictCheck,
  type ConflictMatch,
  type NameCloseness,
} from "../../../../app/ui/workspace/conflictCheck";

describe("matching two names", () => {
  it.each<[typed: string, stored: string, closeness: NameCloseness]>([
    ["John Smith", "john  SMITH", "same"],
    ["José Núñez", "Jose Nunez", "same"],
    ["Zoë Brontë-Chávez", "zoe bronte chavez", "same"],
    ["Smith, John", "John Smith", "same"],
    ["Smith, John A., Jr.", "John A. Smith", "same"],
    ["John Smith Jr.", "John Smith", "same"],
    ["John Smith III", "John Smith, Sr.", "same"],
    ["Luis Garcia-Lopez", "Luis Garcia Lopez", "same"],
    ["Patrick O'Brien", "Patrick OBrien", "same"],
    ["Mary Ann Smith", "Maryann Smith", "same"],
    ["Smith John", "John Smith", "reordered"],
    ["Lopez Garcia Maria Elena", "Maria Elena Lopez Garcia", "reordered"],
    ["John Michael Smith", "John Smith", "reordered"],
    ["John M. Smith", "John Michael Smith", "reordered"],
    ["John Smith", "John M Smith", "reordered"],
    ["Smith John", "John Michael Smith", "reordered"],
    ["Jonathan Smith", "Jonathon Smith", "oneLetter"],
    ["Emily Johnson", "Emily Jonson", "oneLetter"],
    ["Emily Johnson", "Emily Johnsson", "oneLetter"],
    ["Christopher Smtih", "Christopher Smith", "oneLetter"],
    ["Smth John", "John Smith", "oneLetter"],
    ["John Michael Smith", "John Micheal Smith", "oneLetter"],
  ])("%j and %j: %s", (typed, stored, closeness) => {
    expect(nameCloseness(typed, stored)).toBe(closeness);
    expect(nameCloseness(stored, typed)).toBe(closeness);
  });

  it.each<[typed: string, stored: string, why: string]>([
    ["John Smith", "Jane Smith", "different given names"],
    ["Jon Smith", "John Smith", "a slip in a name of under five letters"],
    ["Anna Smith", "Ann Smith", "a slip in a name of under five letters"],
    ["Christopher Smtih", "Christophre Smith", "two slips"],
    ["Emily Johnson", "Emily Jhnosn", "two slips in one name"],
    ["Smith", "Smith", "a one-word name"],
    ["Smith", "John Smith", "a family name only"],
    ["Mr. Smith", "John Smith", "a title is no given name"],
    ["John Smith Jr.", "Jr. Smith", "a suffix is no given name"],
    ["J. Smith", "John Smith", "an initial only stands for a middle name"],
    ["John M Smith", "John K Smith", "different middle initials"],
    ["John Michael Smith", "John Robert Smith", "different middle names"],
    ["Michael Smith", "John Michael Smith", "a middle name is no given name"],
    ["John Smith", "Smith Jones", "one shared word"],
    ["", "John Smith", "nothing typed"],
  ])("%j and %j do not match: %s", (typed, stored) => {
    expect(nameCloseness(typed, stored)).toBeNull();
    expect(nameCloseness(stored, typed)).toBeNull();
  });

  it("says each closeness in words", () => {
    expect(["same", "reordered", "oneLetter"].map((id) => closenessLabel(id as NameCloseness))).toEqual([
      "Same name",
      "Same name, different order or middle name",
      "One letter differs",
    ]);
  });
});

const NOBODY: CaseNames = {
  petitioner: "",
  respondent: "",
  clientRole: "",
  clientName: "",
  opposingName: "",
};

function person(caseId: string, name: string, side: CaseSide, status: "active" | "archived" = "active") {
  return { caseId, caseTitle: `Title ${caseId}`, status, name, side } satisfies OtherCasePerson;
}

function briefly(matches: readonly ConflictMatch[]) {
  return matches.map((match) => [
    match.typedName,
    match.side,
    match.caseId,
    match.storedName,
    match.storedSide,
    match.closeness,
    match.likelyConflict,
  ]);
}

describe("this case against the firm's other cases", () => {
  it("reads this case's sides from the client role, and a blank role as parties", () => {
    const others = [
      person("c1", "Lena Marsh", "client"),
      person("c2", "Owen Marsh", "opposing"),
      person("c3", "Ruth Ames", "party"),
    ];
    const check = prepareConflictCheck(others);
    const form = {
      petitioner: "Lena Marsh",
      respondent: "Owen Marsh",
      clientName: "Ruth Ames",
      opposingParty: "",
    };
    expect(briefly(check.matchesFor(caseNamesOfForm({ ...form, clientRole: "Petitioner" })))).toEqual([
      ["Ruth Ames", "client", "c3", "Ruth Ames", "party", "same", false],
      ["Lena Marsh", "client", "c1", "Lena Marsh", "client", "same", false],
      ["Owen Marsh", "opposing", "c2", "Owen Marsh", "opposing", "same", false],
    ]);
    expect(briefly(check.matchesFor(caseNamesOfForm({ ...form, clientRole: "Respondent" })))).toEqual([
      ["Owen Marsh", "client", "c2", "Owen Marsh", "opposing", "same", true],
      ["Lena Marsh", "opposing", "c1", "Lena Marsh", "client", "same", true],
      ["Ruth Ames", "client", "c3", "Ruth Ames", "party", "same", false],
    ]);
    expect(briefly(check.matchesFor(caseNamesOfForm({ ...form, clientRole: "" })))).toEqual([
      ["Ruth Ames", "client", "c3", "Ruth Ames", "party", "same", false],
      ["Lena Marsh", "party", "c1", "Lena Marsh", "client", "same", false],
      ["Owen Marsh", "party", "c2", "Owen Marsh", "opposing", "same", false],
    ]);
  });

  it("ranks likely conflicts first, then the closest, then by this case's people and the case title", () => {
    const check = prepareConflictCheck([
      person("a", "Dana Whitfield", "client"),
      person("b", "Whitfield, Dana", "opposing", "archived"),
      person("c", "Dana Whitfeld", "client"),
      person("d", "Dana K. Whitfield", "party"),
      person("e", "Carl Brennan", "opposing"),
      person("f", "Carl Brennan", "party"),
      person("g", "Carl Brennan", "client"),
    ]);
    const matches = check.matchesFor({
      ...NOBODY,
      clientName: "Carl Brennan",
      opposingName: "Dana Whitfield",
    });
    expect(briefly(matches)).toEqual([
      ["Carl Brennan", "client", "e", "Carl Brennan", "opposing", "same", true],
      ["Dana Whitfield", "opposing", "a", "Dana Whitfield", "client", "same", true],
      ["Dana Whitfield", "opposing", "c", "Dana Whitfeld", "client", "oneLetter", true],
      ["Carl Brennan", "client", "f", "Carl Brennan", "party", "same", false],
      ["Carl Brennan", "client", "g", "Carl Brennan", "client", "same", false],
      ["Dana Whitfield", "opposing", "b", "Whitfield, Dana", "opposing", "same", false],
      ["Dana Whitfield", "opposing", "d", "Dana K. Whitfield", "party", "reordered", false],
    ]);
    expect(matches.find((match) => match.caseId === "b")).toMatchObject({
      caseTitle: "Title b",
      status: "archived",
    });
  });

  it("shows a person stored twice on one side of a case once, under the closer name", () => {
    const check = prepareConflictCheck([
      person("a", "Lena M. Marsh", "client"),
      person("a", "Lena Marsh", "client"),
      person("a", "Lena Marsh", "opposing"),
    ]);
    expect(briefly(check.matchesFor({ ...NOBODY, clientName: "Lena Marsh" }))).toEqual([
      ["Lena Marsh", "client", "a", "Lena Marsh", "opposing", "same", true],
      ["Lena Marsh", "client", "a", "Lena Marsh", "client", "same", false],
    ]);
  });

  it("checks a name typed in two fields once, on its known side", () => {
    const check = prepareConflictCheck([person("a", "Owen Marsh", "client")]);
    const names = { ...NOBODY, petitioner: "Owen Marsh", opposingName: "owen  marsh" };
    expect(briefly(check.matchesFor(names))).toEqual([
      ["owen  marsh", "opposing", "a", "Owen Marsh", "client", "same", true],
    ]);
  });

  it("finds nobody for one-word names and with no other case", () => {
    const check = prepareConflictCheck([person("a", "Smith", "client"), person("b", "John Smith", "client")]);
    expect(check.matchesFor({ ...NOBODY, clientName: "Smith", opposingName: "John" })).toEqual([]);
    expect(prepareConflictCheck([]).matchesFor({ ...NOBODY, clientName: "John Smith" })).toEqual([]);
    expect(check.matchesFor(NOBODY)).toEqual([]);
  });

  // The index and the answers kept from one keystroke to the next must never
  // change what is found: every answer equals comparing with everybody.
  it("finds, keystroke after keystroke, exactly what comparing with every person finds", () => {
    const names = [
      "Maria Elena Lopez",
      "Lopez, Maria",
      "Maria Lopes",
      "Mary Ann Lopez",
      "Maryann Lopez",
      "John Lopez",
      "Lopez John",
      "Jon Lopez",
      "Maria E. Lopez-Garcia",
      "Garcia Maria",
      "Maria Garcia",
      "Maria Garica",
      "Ana Ruiz",
      "Ruiz",
      "Mary Ann Van Dyke",
      "Dyke, Maryann Van",
    ];
    const sides: CaseSide[] = ["client", "opposing", "party"];
    const others = names.map((name, index) => person(`case-${index}`, name, sides[index % 3] ?? "party"));
    const check = prepareConflictCheck(others);

    const typing: CaseNames[] = [];
    let client = "";
    for (const letter of "Maria Lopez") {
      client += letter;
      typing.push({ ...NOBODY, clientRole: "Petitioner", petitioner: client, respondent: "Ana Ruiz" });
    }
    typing.push({ ...NOBODY, clientRole: "Respondent", petitioner: client, respondent: "Ana Ruiz" });
    let opposing = "";
    for (const letter of "Maryann Vandyke") {
      opposing += letter;
      typing.push({ ...NOBODY, clientName: "Maria Lopez", opposingName: opposing });
    }

    for (const names of typing) {
      const expected = new Set<string>();
      for (const typed of [names.petitioner, names.respondent, names.clientName, names.opposingName]) {
        for (const other of others) {
          if (nameCloseness(typed ?? "", other.name) !== null) expected.add(`${typed}|${other.caseId}`);
        }
      }
      const found = check.matchesFor(names);
      expect(new Set(found.map((match) => `${match.typedName}|${match.caseId}`))).toEqual(expected);
      expect(found).toEqual(prepareConflictCheck(others).matchesFor(names));
    }
  });
});

describe("the audit entry of a check", () => {
  it("keeps the count and each matched case once, and no name", () => {
    const check = prepareConflictCheck([
      person("a", "Lena Marsh", "client"),
      person("a", "Owen Marsh", "opposing"),
      person("b", "Lena Marsh", "opposing"),
    ]);
    const matches = check.matchesFor({ ...NOBODY, clientName: "Lena Marsh", opposingName: "Owen Marsh" });
    const details = conflictCheckAuditDetails(matches);
    expect(details).toEqual({ possibleMatches: 3, matchedCaseIds: ["b", "a"] });
    expect(JSON.stringify(details)).not.toMatch(/Marsh|Title/);
    expect(conflictCheckAuditDetails([])).toEqual({ possibleMatches: 0, matchedCaseIds: [] });
  });

  it("is an action of the audit screen's event list, its details under the keys the vocabulary names", () => {
    expect(auditActionLabel("conflict_check")).toBe("Conflict check");
    expect(LABELLED_AUDIT_ACTIONS.map((action) => action.id)).toContain("conflict_check");
    const action = AUDIT_ACTIONS.find((entry) => entry.id === "conflict_check");
    expect(Object.keys(conflictCheckAuditDetails([]))).toEqual(action?.detailsKeys);
  });
});
