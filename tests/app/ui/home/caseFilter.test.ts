// The home list's search and filters over a small firm whose cases differ in
// exactly the ways the rules look at.
import { describe, expect, it } from "vitest";
import type { CaseSummary } from "../../../../app/data/cases";
import {
  caseListQuery,
  caseMatchesFilter,
  caseMetaLine,
  NO_CASE_FILTER,
  type CaseFilter,
} from "../../../../app/ui/home/caseFilter";

function summary(
  id: string,
  title: string,
  county: string,
  caseNumber: string,
  archived = false,
): CaseSummary {
  return {
    id,
    title,
    county,
    caseNumber,
    documentCount: 0,
    status: archived ? "archived" : "active",
    updatedAt: "2025-01-01T00:00:00.000Z",
    updatedByName: null,
    serviceBranch: "firm_retained",
    nextDate: null,
  };
}

const CASES = [
  summary("delgado", "Maria Delgado v. Ruben Delgado", "Maricopa", "FC2024-01234"),
  summary("estate", "In re Estate of Hollister", "Pima", "PB2023-00901"),
  summary("revenue", "Dept. of Revenue v. Saguaro Ridge Holdings LLC", "Pinal", "CV2022-10442", true),
  summary("lower", "Ana Ruiz v. Tomas Ruiz", "maricopa", "FC2021-00077", true),
  summary("upper", "Lena Park", "MARICOPA", "DR2020-5550"),
];

const ids = (filter: Partial<CaseFilter>): string[] =>
  CASES.filter((entry) => caseMatchesFilter(entry, { ...NO_CASE_FILTER, ...filter })).map(
    (entry) => entry.id,
  );

describe("filtering the case list", () => {
  it.each<{ name: string; filter: Partial<CaseFilter>; expected: string[] }>([
    {
      name: "nothing chosen passes every case in order",
      filter: {},
      expected: ["delgado", "estate", "revenue", "lower", "upper"],
    },
    {
      name: "blank search passes everything",
      filter: { search: "   " },
      expected: ["delgado", "estate", "revenue", "lower", "upper"],
    },
    {
      name: "county matches whatever letter case is stored",
      filter: { county: "Maricopa" },
      expected: ["delgado", "lower", "upper"],
    },
    {
      name: "'v.' finds the titles with both parties",
      filter: { search: "v." },
      expected: ["delgado", "revenue", "lower"],
    },
    {
      name: "a case number fragment, typed in any case",
      filter: { search: "pb2023-009" },
      expected: ["estate"],
    },
    {
      name: "search is trimmed and case-blind on party names",
      filter: { search: "  RUIZ " },
      expected: ["lower"],
    },
    {
      name: "the search spans title and number together",
      filter: { search: "hollister pb2023" },
      expected: ["estate"],
    },
    { name: "status archived", filter: { status: "archived" }, expected: ["revenue", "lower"] },
    { name: "status active", filter: { status: "active" }, expected: ["delgado", "estate", "upper"] },
    {
      name: "all three combined",
      filter: { search: "fc20", county: "Maricopa", status: "archived" },
      expected: ["lower"],
    },
    { name: "a county with no cases", filter: { county: "Yuma" }, expected: [] },
    { name: "text found nowhere", filter: { search: "zzz" }, expected: [] },
  ])("$name", ({ filter, expected }) => {
    expect(ids(filter)).toEqual(expected);
  });

  it("does not match across the title and the number as one word", () => {
    // "hollisterpb" would only match if the two parts were glued together.
    expect(ids({ search: "hollisterpb" })).toEqual([]);
  });

  it("asks the store only for what is chosen, and settles a search by the same rule", () => {
    expect(caseListQuery(NO_CASE_FILTER)).toEqual({});
    expect(caseListQuery({ search: "  ", county: "", status: "" })).toEqual({});
    const query = caseListQuery({ search: " RUIZ ", county: "Maricopa", status: "archived" });
    expect(query.county).toBe("Maricopa");
    expect(query.status).toBe("archived");
    expect(query.search?.text).toBe(" RUIZ ");
    const settled = CASES.filter((entry) => query.search?.matches(entry)).map((entry) => entry.id);
    expect(settled).toEqual(["lower"]);
  });

  it("describes a case by county, number, documents and the service branch's label", () => {
    const described = { ...summary("x", "A v. B", "Pima", "PB1"), documentCount: 3 };
    expect(caseMetaLine({ ...described, serviceBranch: "file_family" })).toBe(
      "Pima County | No. PB1 | 3 documents | File family law",
    );
    expect(caseMetaLine({ ...described, serviceBranch: "self_serve" })).toBe(
      "Pima County | No. PB1 | 3 documents | Self-serve",
    );
  });
});
