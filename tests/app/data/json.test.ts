import { describe, expect, it } from "vitest";
import { countJsonArray, readJsonArray, readJsonObject, toJsonText } from "../../../app/data/json";

describe("tolerant JSON column reads", () => {
  // [stored value, as object, as list]
  const cases: [string, unknown, Record<string, unknown>, unknown[]][] = [
    ["an object", '{"caseId":"c1","fields":["county"]}', { caseId: "c1", fields: ["county"] }, []],
    ["a list", '[{"clauseId":"caption","version":2}]', {}, [{ clauseId: "caption", version: 2 }]],
    ["empty text", "", {}, []],
    ["blank text", "  \n ", {}, []],
    ["NULL", null, {}, []],
    ["invalid JSON", "{not json", {}, []],
    ["truncated JSON", '{"a":', {}, []],
    ["a JSON string", '"text"', {}, []],
    ["a JSON number", "3", {}, []],
    ["JSON null", "null", {}, []],
    ["a number that is not text", 17, {}, []],
  ];

  it.each(cases)("reads %s without failing", (_label, stored, object, list) => {
    expect(readJsonObject(stored)).toEqual(object);
    expect(readJsonArray(stored)).toEqual(list);
    expect(countJsonArray(stored)).toBe(list.length);
  });

  it("writes what it reads back", () => {
    const details = { field: "county", before: null, after: "Yavapai" };
    expect(readJsonObject(toJsonText(details))).toEqual(details);
    expect(readJsonArray(toJsonText([1, "two"]))).toEqual([1, "two"]);
  });
});
