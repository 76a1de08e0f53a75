import { describe, expect, it } from "vitest";
import {
  flag,
  flagValue,
  nullIfEmpty,
  numberOrZero,
  optionalText,
  optionalTextAsEmpty,
  requiredText,
  textWithDefault,
  trimmedOrNull,
} from "../../../app/data/rows";

describe("reading columns", () => {
  // [column value as the bridge sent it, required, shown as text, kept optional, with default "active"]
  const textCases: [unknown, string, string, string | null, string][] = [
    ["Maricopa", "Maricopa", "Maricopa", "Maricopa", "Maricopa"],
    ["", "", "", "", ""],
    [null, "", "", null, "active"],
    [undefined, "", "", null, "active"],
    [42, "42", "42", "42", "42"],
    [0, "0", "0", "0", "0"],
  ];

  it.each(textCases)("reads text column value %j", (value, required, shown, optional, defaulted) => {
    expect(requiredText(value)).toBe(required);
    expect(optionalTextAsEmpty(value)).toBe(shown);
    expect(optionalText(value)).toBe(optional);
    expect(textWithDefault(value, "active")).toBe(defaulted);
  });

  it.each<[unknown, number]>([
    [7, 7],
    ["12", 12],
    [2.5, 2.5],
    [null, 0],
    [undefined, 0],
    ["many", 0],
  ])("reads number column value %j as %d", (value, expected) => {
    expect(numberOrZero(value)).toBe(expected);
  });

  it.each<[unknown, boolean]>([
    [1, true],
    ["1", true],
    [0, false],
    [2, false],
    [-1, false],
    [null, false],
    [undefined, false],
    ["yes", false],
  ])("reads flag column value %j as %s", (value, expected) => {
    expect(flag(value)).toBe(expected);
  });
});

describe("writing columns", () => {
  it("stores booleans as 1 and 0", () => {
    expect([flagValue(true), flagValue(false)]).toEqual([1, 0]);
  });

  it.each<[string | null | undefined, string | null, string | null]>([
    ["Pima", "Pima", "Pima"],
    ["  Pima ", "  Pima ", "Pima"],
    ["", null, null],
    ["   ", "   ", null],
    [null, null, null],
    [undefined, null, null],
  ])("stores optional form text %j as %j, or %j when trimmed", (value, untrimmed, trimmed) => {
    expect(nullIfEmpty(value)).toBe(untrimmed);
    expect(trimmedOrNull(value)).toBe(trimmed);
  });
});
