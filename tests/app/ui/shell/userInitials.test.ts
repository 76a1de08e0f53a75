import { describe, expect, it } from "vitest";
import { userInitialsFor } from "../../../../app/ui/shell/userInitials";

describe("userInitialsFor", () => {
  it.each([
    { initials: "", name: "Ada", expected: "AD" },
    { initials: undefined, name: "Maria de la Cruz", expected: "MC" },
    { initials: "  ", name: "  Jane   Roe ", expected: "JR" },
    { initials: "", name: "", expected: "?" },
    { initials: null, name: "   ", expected: "?" },
    { initials: " abcde", name: "Ada Lovelace", expected: "ABCD" },
    { initials: "jq", name: "Ada Lovelace", expected: "JQ" },
    { initials: "", name: "élodie", expected: "ÉL" },
  ])("gives $expected for initials $initials and name $name", ({ initials, name, expected }) => {
    expect(userInitialsFor(initials, name)).toBe(expected);
  });
});
