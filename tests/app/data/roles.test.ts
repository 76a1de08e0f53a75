import { describe, expect, it } from "vitest";
import { ROLES, isAttorneyRole, normalizeRole, roleLabel } from "../../../app/data/roles";

describe("roles", () => {
  it.each<[unknown, string]>([
    ["attorney", "attorney"],
    ["Paralegal", "paralegal"],
    ["LEGAL_ASSISTANT", "legal_assistant"],
    ["staff", "staff"],
    ["Partner", "staff"],
    ["legal assistant", "staff"],
    [" attorney", "staff"],
    ["", "staff"],
    [null, "staff"],
    [undefined, "staff"],
    [3, "staff"],
  ])("reads the stored role %j as %s", (stored, role) => {
    expect(normalizeRole(stored)).toBe(role);
  });

  it("labels the four roles in option order and anything else as Staff", () => {
    expect(ROLES.map((role) => [role.id, roleLabel(role.id)])).toEqual([
      ["attorney", "Attorney"],
      ["paralegal", "Paralegal"],
      ["legal_assistant", "Legal assistant"],
      ["staff", "Staff"],
    ]);
    expect(roleLabel("partner")).toBe("Staff");
    expect(roleLabel("")).toBe("Staff");
  });

  it("offers only attorneys as attorneys of record", () => {
    expect(ROLES.filter((role) => isAttorneyRole(role.id)).map((role) => role.id)).toEqual(["attorney"]);
  });
});
