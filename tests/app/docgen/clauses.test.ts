import { describe, expect, it } from "vitest";
import {
  CLAUSE_LIBRARY,
  PETITION_CLAUSES,
  assembleBody,
  invokeClause,
  serializeClauseUses,
  type BodyPiece,
  type Clause,
} from "../../../app/docgen/clauses";
import { buildPetitionModel } from "../../../app/docgen/model";
import type { PetitionDraft } from "../../../app/docgen/petitionDraft";
import { ROSTER, form } from "./fixtures";

describe("the clause library", () => {
  it("holds 26 uniquely named clauses, all at the initial reviewed version", () => {
    expect(CLAUSE_LIBRARY).toHaveLength(26);
    expect(new Set(CLAUSE_LIBRARY.map((clause) => clause.id)).size).toBe(26);
    for (const clause of CLAUSE_LIBRARY) {
      expect(clause.id).toMatch(/^(noa|nsc|withdrawal|wdletter|petition)\.body\.[a-z0-9-]+$/);
      expect(clause).toMatchObject({
        version: "1.0.0",
        effectiveDate: "2026-04-30",
        reviewer: "PENDING_INITIAL_REVIEW",
        reviewedAt: "2026-04-30T00:00:00Z",
      });
      expect(clause.description).toMatch(/\.$/);
    }
    const citation = (id: string) => CLAUSE_LIBRARY.find((clause) => clause.id === id)?.sourceAuthority;
    expect(citation("petition.body.conciliation")).toEqual([
      { type: "statute", citation: "A.R.S. §25-381.09" },
    ]);
    expect(citation("petition.body.marriage")).toEqual([{ type: "statute", citation: "A.R.S. § 25-901" }]);
    expect(citation("petition.body.fee-arrangement")).toEqual([
      { type: "statute", citation: "A.R.S. §25-324" },
    ]);
    expect(citation("nsc.body.comes-now")).toEqual([
      { type: "rule", citation: "Ariz. R. Fam. Law P. 2(b)(1)" },
    ]);
  });

  it("passes the argument record only when one is given", () => {
    const seen: unknown[] = [];
    const probe: Clause<PetitionDraft> = {
      ...PETITION_CLAUSES.comesNow,
      render: (...args: unknown[]) => {
        seen.push(args.length);
        return "x";
      },
    };
    const model = buildPetitionModel(form(), ROSTER);
    expect(invokeClause(probe, model)).toEqual({
      __isClauseInvocation: true,
      clauseId: "petition.body.comes-now",
      clauseVersion: "1.0.0",
      xml: "x",
    });
    invokeClause(probe, model, { text: "y" });
    expect(seen).toEqual([1, 2]);
    expect(invokeClause(PETITION_CLAUSES.formerName, model, { text: "as given" }).xml).toBe("as given");
  });

  it("assembles pieces in order, skipping absent ones and counting every invocation, duplicates kept", () => {
    const model = buildPetitionModel(form(), ROSTER);
    const use = invokeClause(PETITION_CLAUSES.conciliation, model);
    const pieces: BodyPiece[] = ["<a/>", null, use, false, undefined, "<b/>", use];
    const stray = { xml: "<ignored/>", clauseId: "x" } as unknown as BodyPiece;
    const body = assembleBody([...pieces, stray]);
    expect(body.xml).toBe(`<a/>${use.xml}<b/>${use.xml}`);
    expect(serializeClauseUses(body.clauseUses)).toBe(
      '[{"clauseId":"petition.body.conciliation","version":"1.0.0"},{"clauseId":"petition.body.conciliation","version":"1.0.0"}]',
    );
    expect(serializeClauseUses([])).toBe("[]");
  });
});
