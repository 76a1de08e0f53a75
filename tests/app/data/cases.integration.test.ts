// The case store against the real native core.
import { describe, expect, it } from "vitest";
import { ANA, BEN, auditRows, loadStores, useNativeCore } from "./caseStoreHarness";

useNativeCore();

const BASE_FORM = {
  county: "Maricopa",
  petitioner: "Lena Marsh",
  respondent: "Owen Marsh",
  clientRole: "Petitioner",
  pronouns: "She/Her",
  matterType: "Dissolution",
  caseNumber: "FC2025-00077",
  judgeName: "Hon. R. Vega",
  courtAddress: "201 W Jefferson St, Phoenix, AZ 85003",
  opposingParty: "Owen Marsh",
} as const;

describe("concurrent editors", () => {
  it.each(["save", "archive", "delete"] as const)(
    "two editors holding the same version: the first wins, the second's %s is refused naming the first",
    async (operation) => {
      const { cases, db } = await loadStores();
      const caseId = await cases.createCaseWithWorkspace(BASE_FORM, "noa");
      const loaded = await cases.getCaseWorkspace(caseId);
      const version = loaded?.caseUpdatedAt ?? "";

      const won = await cases.saveCaseWorkspace(caseId, { ...BASE_FORM, judgeName: "Hon. A. Ruiz" }, "noa", {
        expectedCaseUpdatedAt: version,
        actorId: ANA.id,
        actorName: ANA.name,
      });
      const before = await db.select("SELECT * FROM cases WHERE id = $1", [caseId]);
      const auditBefore = (await auditRows(db)).length;

      const asBen = { expectedCaseUpdatedAt: version, actorId: BEN.id, actorName: BEN.name };
      const attempt =
        operation === "save"
          ? cases.saveCaseWorkspace(caseId, { ...BASE_FORM, judgeName: "Hon. B. Lowe" }, "nsc", asBen)
          : operation === "archive"
            ? cases.setCaseStatus(caseId, "archived", asBen)
            : cases.deleteCase(caseId, asBen);
      const failure: unknown = await attempt.then(
        () => null,
        (error: unknown) => error,
      );

      expect(failure).toBeInstanceOf(cases.CaseConflictError);
      expect(failure).toMatchObject({
        message: "CASE_CONFLICT",
        name: "CaseConflictError",
        status: 409,
        updatedByName: ANA.name,
      });
      expect(await db.select("SELECT * FROM cases WHERE id = $1", [caseId])).toEqual(before);
      expect((await auditRows(db)).length).toBe(auditBefore);
      expect((await cases.getCaseWorkspace(caseId))?.caseUpdatedAt).toBe(won.caseUpdatedAt);
    },
  );

  it("keeps exactly one of two writes sent at the same moment with the same version", async () => {
    const { cases, db } = await loadStores();
    const caseId = await cases.createCaseWithWorkspace(BASE_FORM, null);
    const version = (await cases.getCaseWorkspace(caseId))?.caseUpdatedAt ?? "";
    const as = (editor: { id: string; name: string }) => ({
      expectedCaseUpdatedAt: version,
      actorId: editor.id,
      actorName: editor.name,
    });

    const saves = await Promise.allSettled([
      cases.saveCaseWorkspace(caseId, { ...BASE_FORM, judgeName: "Ana's judge" }, null, as(ANA)),
      cases.saveCaseWorkspace(caseId, { ...BASE_FORM, judgeName: "Ben's judge" }, null, as(BEN)),
    ]);
    const winners = saves.flatMap((outcome, index) =>
      outcome.status === "fulfilled" ? [[ANA, BEN][index]] : [],
    );
    expect(winners).toHaveLength(1);
    const loser = saves.find((outcome) => outcome.status === "rejected");
    expect(loser?.reason).toBeInstanceOf(cases.CaseConflictError);
    expect(loser?.reason).toMatchObject({ updatedByName: winners[0]?.name });
    const [row] = await db.select<{ judge_name: string }>("SELECT judge_name FROM cases WHERE id = $1", [
      caseId,
    ]);
    expect(row?.judge_name).toBe(winners[0] === ANA ? "Ana's judge" : "Ben's judge");
    expect((await auditRows(db)).filter((entry) => entry.action === "workspace_save")).toHaveLength(1);

    const current = (await cases.getCaseWorkspace(caseId))?.caseUpdatedAt ?? "";
    const mixed = await Promise.allSettled([
      cases.saveCaseWorkspace(caseId, BASE_FORM, null, { ...as(ANA), expectedCaseUpdatedAt: current }),
      cases.deleteCase(caseId, { ...as(BEN), expectedCaseUpdatedAt: current }),
    ]);
    expect(mixed.filter((outcome) => outcome.status === "fulfilled")).toHaveLength(1);
    expect(mixed.find((outcome) => outcome.status === "rejected")?.reason).toBeInstanceOf(
      cases.CaseConflictError,
    );
  });

  it("lets one editor save twice in a row, each save answering the newer version", async () => {
    const { cases, db } = await loadStores();
    const caseId = await cases.createCaseWithWorkspace(BASE_FORM, null);
    const first = (await cases.getCaseWorkspace(caseId))?.caseUpdatedAt ?? "";
    const options = { actorId: ANA.id, actorName: `  ${ANA.name} ` };

    const second = await cases.saveCaseWorkspace(caseId, BASE_FORM, "noa", {
      ...options,
      expectedCaseUpdatedAt: first,
    });
    await new Promise((resolve) => setTimeout(resolve, 2));
    const third = await cases.saveCaseWorkspace(caseId, BASE_FORM, "nsc", {
      ...options,
      expectedCaseUpdatedAt: second.caseUpdatedAt,
      action: "generate_backfill",
    });
    expect(second.caseUpdatedAt > first).toBe(true);
    expect(third.caseUpdatedAt > second.caseUpdatedAt).toBe(true);

    const workspace = await cases.getCaseWorkspace(caseId);
    expect(workspace).toMatchObject({
      caseUpdatedAt: third.caseUpdatedAt,
      updatedByName: ANA.name,
      selectedTemplateId: "nsc",
    });
    const [row] = await db.select<{ updated_by_id: string; is_new_case: number }>(
      "SELECT updated_by_id, is_new_case FROM cases WHERE id = $1",
      [caseId],
    );
    expect(row).toEqual({ updated_by_id: ANA.id, is_new_case: 0 });
    expect(
      (await auditRows(db)).map((entry) => [entry.action, entry.person_name, entry.details_json]),
    ).toEqual([
      ["case_created", "System", '{"county":"Maricopa","caseNumber":"FC2025-00077"}'],
      ["workspace_save", ANA.name, '{"templateId":"noa"}'],
      ["generate_backfill", ANA.name, '{"templateId":"nsc"}'],
    ]);
  });

  it("names 'another user' for a blank last writer, and 'Someone else' before generation", async () => {
    const { cases, db } = await loadStores();
    const caseId = await cases.createCaseWithWorkspace(BASE_FORM, null);
    const stale = (await cases.getCaseWorkspace(caseId))?.caseUpdatedAt ?? "";
    await db.execute("UPDATE cases SET updated_at = $1, updated_by_name = '   ' WHERE id = $2", [
      "2030-01-01T00:00:00.000Z",
      caseId,
    ]);
    const stale1 = { expectedCaseUpdatedAt: stale, actorId: BEN.id, actorName: BEN.name };
    // One after another: a refusal that came in before its turn would go unhandled meanwhile.
    for (const attempt of [
      () => cases.saveCaseWorkspace(caseId, BASE_FORM, null, stale1),
      () => cases.setCaseStatus(caseId, "archived", stale1),
      () => cases.deleteCase(caseId, stale1),
    ]) {
      await expect(attempt()).rejects.toMatchObject({
        name: "CaseConflictError",
        updatedByName: "another user",
      });
    }
    await expect(cases.assertCaseVersion(caseId, stale)).rejects.toMatchObject({
      name: "CaseConflictError",
      updatedByName: "Someone else",
    });
    await expect(cases.assertCaseVersion(caseId, "2030-01-01T00:00:00.000Z")).resolves.toBeUndefined();
    await expect(cases.assertCaseVersion("no-such-case", stale)).rejects.toThrow("Case not found.");
    await expect(cases.deleteCase("no-such-case", stale1)).rejects.toThrow("Case not found.");
  });

  it("refuses an editor whose version was overtaken by a branch change", async () => {
    const { cases, branches } = await loadStores();
    const caseId = await cases.createCaseWithWorkspace(BASE_FORM, null);
    const held = (await cases.getCaseWorkspace(caseId))?.caseUpdatedAt ?? "";
    expect(await branches.setCaseServiceBranch(caseId, { toBranch: "self_serve", actor: BEN })).toEqual({
      ok: true,
    });
    await expect(
      cases.setCaseStatus(caseId, "archived", {
        expectedCaseUpdatedAt: held,
        actorId: ANA.id,
        actorName: ANA.name,
      }),
    ).rejects.toMatchObject({ updatedByName: BEN.name });
  });
});

describe("creating and reading a case", () => {
  it("creates a case with its draft, one 'case_created' entry and an empty case number stored as NULL", async () => {
    const { cases, drafts, db } = await loadStores();
    const caseId = await cases.createCaseWithWorkspace(
      { ...BASE_FORM, caseNumber: "", county: "" },
      "petition",
    );
    expect(caseId).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);

    const [row] = await db.select<Record<string, unknown>>(
      "SELECT case_no, county, status, is_new_case, created_at, updated_at, updated_by_id, updated_by_name, service_branch FROM cases WHERE id = $1",
      [caseId],
    );
    expect(row).toMatchObject({
      case_no: null,
      county: null,
      status: "active",
      is_new_case: 0,
      updated_by_id: null,
      updated_by_name: "Unknown user",
      service_branch: "firm_retained",
    });
    expect(String(row?.["updated_at"]) >= String(row?.["created_at"])).toBe(true);

    expect(await cases.listCaseSummaries()).toEqual([
      {
        id: caseId,
        title: "Lena Marsh v. Owen Marsh",
        county: "",
        caseNumber: "",
        documentCount: 0,
        status: "active",
        updatedAt: row?.["updated_at"],
        updatedByName: "Unknown user",
        serviceBranch: "firm_retained",
        nextDate: null,
      },
    ]);
    expect(await drafts.listWorkspaceDrafts()).toEqual([
      expect.objectContaining({
        caseId,
        draftId: `${caseId}:workspace`,
        templateType: "petition",
        caseUpdatedAt: row?.["updated_at"],
      }),
    ]);
    expect(await auditRows(db)).toEqual([
      {
        action: "case_created",
        person_id: null,
        person_name: "System",
        case_id: caseId,
        details_json: '{"county":null,"caseNumber":null}',
      },
    ]);
  });

  it("writes each field where it belongs and reads it back by the same table", async () => {
    const { cases, db } = await loadStores();
    const form = {
      ...BASE_FORM,
      petitioner: "  Lena Marsh ",
      courtCity: "  Phoenix ",
      clientName: " Lena Marsh ",
      clientEmail: "   ",
      opposingRepresentation: "represented by counsel ",
      firmName: " Marsh & Vale ",
      opposingAddressLine2: "Suite 4",
      submissionYear: "2026",
    };
    const caseId = await cases.createCaseWithWorkspace(form, "noa");
    const [row] = await db.select<Record<string, unknown>>(
      "SELECT petitioner_name, court_city, client_name, client_email, opposing_rep FROM cases WHERE id = $1",
      [caseId],
    );
    expect(row).toEqual({
      petitioner_name: "  Lena Marsh ",
      court_city: "Phoenix",
      client_name: "Lena Marsh",
      client_email: null,
      opposing_rep: "represented by counsel",
    });
    const [draft] = await db.select<{ form_data_json: string; label: string }>(
      "SELECT form_data_json, label FROM drafts WHERE case_id = $1",
      [caseId],
    );
    expect(draft?.label).toBe("workspace");
    expect(JSON.parse(draft?.form_data_json ?? "{}")).toMatchObject({
      courtCity: "  Phoenix ",
      firmName: " Marsh & Vale ",
      clientEmail: "   ",
      selectedTemplateId: "noa",
    });
    expect(Object.keys(JSON.parse(draft?.form_data_json ?? "{}"))).not.toContain("petitioner");

    const workspace = await cases.getCaseWorkspace(caseId);
    expect(workspace?.form).toMatchObject({
      petitioner: "  Lena Marsh ",
      courtCity: "  Phoenix ",
      clientEmail: "   ",
      firmName: " Marsh & Vale ",
      opposingAddressLine2: "Suite 4",
      submissionYear: "2026",
      opposingRepresentation: "represented by counsel ",
    });

    // A key present in the draft wins even when empty; a column change shows only where the draft lacks the key.
    await db.execute("UPDATE cases SET court_city = 'Tucson', client_phone = '555-0100' WHERE id = $1", [
      caseId,
    ]);
    const again = await cases.getCaseWorkspace(caseId);
    expect(again?.form.courtCity).toBe("  Phoenix ");
    expect(again?.form.clientPhone).toBe("");
  });

  it("reloads a case whose draft was deleted from its columns only", async () => {
    const { cases, drafts, db } = await loadStores();
    const caseId = await cases.createCaseWithWorkspace(
      {
        ...BASE_FORM,
        courtZip: "85003",
        clientAddressLine1: "9 Elm St",
        clientAddressLine2: "Mesa, AZ 85201",
        firmName: "Marsh & Vale",
        leadAttorney: "Ana Reyes",
        opposingAddressLine2: "Suite 4",
        submissionYear: "2019",
        opposingRepresentation: "",
      },
      "noa",
    );
    await drafts.deleteWorkspaceDraft(caseId, ANA);
    await drafts.deleteWorkspaceDraft(caseId, { id: null, name: "" });

    const workspace = await cases.getCaseWorkspace(caseId);
    expect(workspace?.selectedTemplateId).toBeNull();
    expect(workspace?.form).toMatchObject({
      county: "Maricopa",
      courtZip: "85003",
      firmName: "",
      leadAttorney: "",
      opposingAddressLine2: "",
      clientAddressLine1: "",
      submissionYear: String(new Date().getFullYear()),
      opposingRepresentation: "in propria persona",
    });
    expect(await drafts.listWorkspaceDrafts()).toEqual([]);
    expect((await cases.listCaseSummaries()).map((summary) => summary.id)).toEqual([caseId]);
    const deletions = (await auditRows(db)).filter((entry) => entry.action === "draft_deleted");
    expect(deletions).toEqual([
      {
        action: "draft_deleted",
        person_id: ANA.id,
        person_name: ANA.name,
        case_id: caseId,
        details_json: "{}",
      },
      {
        action: "draft_deleted",
        person_id: null,
        person_name: "Unknown user",
        case_id: caseId,
        details_json: "{}",
      },
    ]);
  });

  it("reads a draft holding invalid JSON as empty", async () => {
    const { cases, db } = await loadStores();
    const caseId = await cases.createCaseWithWorkspace({ ...BASE_FORM, firmName: "Marsh & Vale" }, "noa");
    await db.execute("UPDATE drafts SET form_data_json = '{not json' WHERE case_id = $1", [caseId]);
    const workspace = await cases.getCaseWorkspace(caseId);
    expect(workspace?.form.firmName).toBe("");
    expect(workspace?.selectedTemplateId).toBeNull();
    expect(await cases.getCaseWorkspace("no-such-case")).toBeNull();
  });

  it.each([
    ["both blocks", " 9 Elm St ", " Mesa, AZ 85201 ", "9 Elm St\nMesa, AZ 85201"],
    ["the first block only", "9 Elm St", "", "9 Elm St"],
    ["the second block only", "   ", "Mesa, AZ 85201", "Mesa, AZ 85201"],
    ["neither block", " ", "", null],
  ])("joins the client address from %s", async (_label, line1, line2, stored) => {
    const { cases, db } = await loadStores();
    const caseId = await cases.createCaseWithWorkspace(
      { ...BASE_FORM, clientAddressLine1: line1, clientAddressLine2: line2 },
      null,
    );
    const [row] = await db.select<{ client_address: string | null }>(
      "SELECT client_address FROM cases WHERE id = $1",
      [caseId],
    );
    expect(row?.client_address).toBe(stored);
  });
});

describe("petition data", () => {
  it.each([
    [
      "without children",
      { marriageDate: " 2012-06-02 ", hasChildren: false },
      { marriage_date: "2012-06-02", separation_date: null, has_children: 0, children_json: "[]" },
    ],
    [
      "with children",
      {
        marriageDate: "",
        hasChildren: true,
        children: [{ name: "Ivy", dob: "2015-01-01", residenceAddress: "Mesa" }],
      },
      {
        marriage_date: null,
        separation_date: null,
        has_children: 1,
        children_json: '[{"name":"Ivy","dob":"2015-01-01","residenceAddress":"Mesa"}]',
      },
    ],
  ])("stores the petition facts of a draft %s", async (_label, petition, expected) => {
    const { cases, db } = await loadStores();
    const caseId = await cases.createCaseWithWorkspace(
      { ...BASE_FORM, petitionDraftJson: JSON.stringify(petition) },
      null,
    );
    expect(
      await db.select(
        "SELECT marriage_date, separation_date, has_children, children_json FROM case_petition_data WHERE case_id = $1",
        [caseId],
      ),
    ).toEqual([expected]);
  });

  it("replaces the facts on a later save and leaves them when the draft is unreadable, blank or null", async () => {
    const { cases, db } = await loadStores();
    const caseId = await cases.createCaseWithWorkspace({ ...BASE_FORM, petitionDraftJson: "not json" }, null);
    const petitionRows = () =>
      db.select<{ marriage_date: string | null; has_children: number }>(
        "SELECT marriage_date, has_children FROM case_petition_data WHERE case_id = $1",
        [caseId],
      );
    expect(await petitionRows()).toEqual([]);

    let version = (await cases.getCaseWorkspace(caseId))?.caseUpdatedAt ?? "";
    const save = async (petitionDraftJson: string) => {
      version = (
        await cases.saveCaseWorkspace(caseId, { ...BASE_FORM, petitionDraftJson }, null, {
          expectedCaseUpdatedAt: version,
          actorId: ANA.id,
          actorName: ANA.name,
        })
      ).caseUpdatedAt;
    };
    await save('{"marriageDate":"2010-05-05","hasChildren":true}');
    await save('{"marriageDate":"2011-07-07","hasChildren":false}');
    expect(await petitionRows()).toEqual([{ marriage_date: "2011-07-07", has_children: 0 }]);
    for (const unreadable of ["   ", "null", "{broken"]) await save(unreadable);
    expect(await petitionRows()).toEqual([{ marriage_date: "2011-07-07", has_children: 0 }]);
  });
});

describe("status, deletion and samples", () => {
  it("archives and restores with audit entries, answering each new version", async () => {
    const { cases, db } = await loadStores();
    const caseId = await cases.createCaseWithWorkspace(BASE_FORM, null);
    let version = (await cases.getCaseWorkspace(caseId))?.caseUpdatedAt ?? "";
    version = (
      await cases.setCaseStatus(caseId, "archived", {
        expectedCaseUpdatedAt: version,
        actorId: ANA.id,
        actorName: ANA.name,
      })
    ).caseUpdatedAt;
    expect((await cases.listCaseSummaries())[0]).toMatchObject({
      status: "archived",
      updatedAt: version,
      updatedByName: ANA.name,
    });
    await cases.setCaseStatus(caseId, "active", {
      expectedCaseUpdatedAt: version,
      actorId: null,
      actorName: " ",
    });
    expect((await cases.getCaseWorkspace(caseId))?.status).toBe("active");
    expect(
      (await auditRows(db)).slice(1).map((entry) => [entry.action, entry.person_name, entry.details_json]),
    ).toEqual([
      ["case_archived", ANA.name, '{"status":"archived"}'],
      ["case_restored", "Unknown user", '{"status":"active"}'],
    ]);
  });

  it("deletes a case with everything on it, leaving one 'case_deleted' entry that names it", async () => {
    const { cases, drafts, branches, db } = await loadStores();
    const keep = await cases.createCaseWithWorkspace(
      { ...BASE_FORM, petitioner: "Kept", respondent: "Case" },
      null,
    );
    const caseId = await cases.createCaseWithWorkspace(
      { ...BASE_FORM, petitionDraftJson: '{"hasChildren":false}' },
      "noa",
    );
    await branches.setCaseServiceBranch(caseId, { toBranch: "file_family", actor: ANA });
    await db.execute(
      "INSERT INTO documents (id, case_id, template_type, generated_at) VALUES ('doc-1', $1, 'noa', $2)",
      [caseId, new Date().toISOString()],
    );
    expect((await cases.listCaseSummaries()).find((summary) => summary.id === caseId)?.documentCount).toBe(1);
    const version = (await cases.getCaseWorkspace(caseId))?.caseUpdatedAt ?? "";

    await cases.deleteCase(caseId, { expectedCaseUpdatedAt: version, actorId: BEN.id, actorName: BEN.name });

    expect((await cases.listCaseSummaries()).map((summary) => summary.id)).toEqual([keep]);
    expect((await drafts.listWorkspaceDrafts()).map((entry) => entry.caseId)).toEqual([keep]);
    for (const table of ["case_petition_data", "drafts", "documents", "case_service_transitions"]) {
      expect(await db.select(`SELECT * FROM ${table} WHERE case_id = $1`, [caseId]), table).toEqual([]);
    }
    const entries = await auditRows(db);
    const deleted = entries.filter((entry) => entry.action === "case_deleted");
    expect(deleted).toEqual([
      {
        action: "case_deleted",
        person_id: BEN.id,
        person_name: BEN.name,
        case_id: null,
        details_json: JSON.stringify({ caseId, caseTitle: "Lena Marsh v. Owen Marsh" }),
      },
    ]);
    // The earlier entries of the case stay, without their case.
    const earlier = entries.filter((entry) => entry.action === "case_service_branch_changed");
    expect(earlier).toHaveLength(1);
    expect(earlier[0]?.case_id).toBeNull();
    expect(entries.filter((entry) => entry.case_id === keep)).toHaveLength(1);
  });

  it("loads the sample cases twice as three cases stamped by the second load", async () => {
    const { cases, db } = await loadStores();
    await cases.insertSampleCases();
    const [first] = await db.select<{ created_at: string }>(
      "SELECT created_at FROM cases WHERE id = 'sv-sample-1'",
    );
    await db.execute("UPDATE cases SET county = 'Yuma' WHERE id = 'sv-sample-2'");
    await new Promise((resolve) => setTimeout(resolve, 5));
    await cases.insertSampleCases();

    const rows = await db.select<Record<string, unknown>>(
      "SELECT id, county, respondent_name, case_no, status, is_new_case, created_at, updated_at FROM cases ORDER BY id",
    );
    expect(rows.map((row) => [row["id"], row["county"], row["case_no"], row["status"]])).toEqual([
      ["sv-sample-1", "Maricopa", "FC2024-01234", "active"],
      ["sv-sample-2", "Pima", "PB2023-00901", "active"],
      ["sv-sample-3", "Pinal", "CV2022-10442", "archived"],
    ]);
    const stamps = new Set(rows.map((row) => row["updated_at"]));
    expect(stamps.size).toBe(1);
    expect([...stamps][0]).not.toBe(first?.created_at);
    expect(rows.every((row) => row["created_at"] === first?.created_at && row["is_new_case"] === 0)).toBe(
      true,
    );
    expect(rows[1]?.["respondent_name"]).toBe("");
    expect(await auditRows(db)).toEqual([]);
    expect(await db.select("SELECT * FROM drafts")).toEqual([]);
    const titles = (await cases.listCaseSummaries()).map((summary) => summary.title).sort();
    expect(titles).toContain("In re Estate of Hollister");
  });
});
