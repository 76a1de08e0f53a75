// The people of the firm's other cases, read through the real native core.
import { describe, expect, it } from "vitest";
import type { Database } from "../../../app/data/connection";
import type { OtherCasePerson } from "../../../app/data/conflictCheck";
import { freshDataLayer } from "../support/freshModules";
import { useNativeCore } from "./caseStoreHarness";

useNativeCore();

interface StoredCase {
  id: string;
  petitioner?: string | null;
  respondent?: string | null;
  clientRole?: string | null;
  clientName?: string | null;
  opposingName?: string | null;
  status?: string;
}

async function addCases(db: Database, cases: readonly StoredCase[]): Promise<void> {
  for (const stored of cases) {
    await db.execute(
      `INSERT INTO cases (id, petitioner_name, respondent_name, client_role, client_name, opposing_name, status, created_at, updated_at)
       VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $8)`,
      [
        stored.id,
        stored.petitioner ?? null,
        stored.respondent ?? null,
        stored.clientRole ?? null,
        stored.clientName ?? null,
        stored.opposingName ?? null,
        stored.status ?? "active",
        "2025-03-01T10:00:00.000Z",
      ],
    );
  }
}

function byCase(people: readonly OtherCasePerson[]): Record<string, string[]> {
  const grouped: Record<string, string[]> = {};
  for (const person of people) {
    (grouped[person.caseId] ??= []).push(`${person.side}: ${person.name}`);
  }
  return grouped;
}

describe("the people of the firm's other cases", () => {
  it("names each person with the side they stood on, from the client role", async () => {
    const { DataStore, requireDatabase } = await freshDataLayer();
    const db = await requireDatabase();
    await addCases(db, [
      {
        id: "as-petitioner",
        petitioner: "Lena Marsh",
        respondent: "Owen Marsh",
        clientRole: "Petitioner",
        clientName: "Lena Marsh",
        opposingName: "Owen Marsh",
      },
      {
        id: "as-respondent",
        petitioner: "Dana Whitfield",
        respondent: "Carl Brennan",
        clientRole: "Respondent",
        clientName: "Carl B. Brennan",
        opposingName: null,
      },
      { id: "role-unknown", petitioner: "Ruth Ames", respondent: "Paul Ames", clientRole: null },
      { id: "role-blank", petitioner: "Ines Vidal", respondent: "  ", clientRole: "" },
      {
        id: "role-written-loosely",
        petitioner: "Ana Ruiz",
        respondent: "Luis Ruiz",
        clientRole: " respondent ",
      },
      { id: "no-names", petitioner: null, respondent: "", clientName: "   " },
    ]);

    const people = await DataStore.listPeopleOfOtherCases(null);
    expect(byCase(people)).toEqual({
      "as-petitioner": ["client: Lena Marsh", "opposing: Owen Marsh"],
      "as-respondent": ["client: Carl B. Brennan", "client: Carl Brennan", "opposing: Dana Whitfield"],
      "role-unknown": ["party: Ruth Ames", "party: Paul Ames"],
      "role-blank": ["party: Ines Vidal"],
      "role-written-loosely": ["client: Luis Ruiz", "opposing: Ana Ruiz"],
    });
  });

  it("leaves out the case being edited, keeps archived cases, and titles each case as the home list does", async () => {
    const { DataStore, requireDatabase } = await freshDataLayer();
    const db = await requireDatabase();
    await addCases(db, [
      { id: "editing", petitioner: "Lena Marsh", respondent: "Owen Marsh", clientRole: "Petitioner" },
      {
        id: "closed",
        petitioner: "  Dana Whitfield ",
        respondent: null,
        opposingName: "Carl Brennan",
        status: "archived",
      },
      { id: "unnamed", clientName: "Ruth Ames", status: "something else" },
    ]);

    const people = await DataStore.listPeopleOfOtherCases("editing");
    const sorted = [...people].sort((first, second) => first.name.localeCompare(second.name));
    expect(sorted).toEqual([
      {
        caseId: "closed",
        caseTitle: "Dana Whitfield",
        status: "archived",
        name: "Carl Brennan",
        side: "opposing",
      },
      {
        caseId: "closed",
        caseTitle: "Dana Whitfield",
        status: "archived",
        name: "Dana Whitfield",
        side: "party",
      },
      { caseId: "unnamed", caseTitle: "Case", status: "active", name: "Ruth Ames", side: "client" },
    ]);
    expect((await DataStore.listPeopleOfOtherCases("unknown-id")).map((person) => person.caseId)).toContain(
      "editing",
    );
  });
});
