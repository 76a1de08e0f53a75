// Service branches and the draft list against the real native core.
import { describe, expect, it } from "vitest";
import { ANA, BEN, auditRows, loadStores, useNativeCore } from "./caseStoreHarness";
import { refuseWrites } from "../support/nativeBridge";

useNativeCore();

const FORM = { petitioner: "Lena Marsh", respondent: "Owen Marsh", county: "Pima" } as const;

describe("changing the service branch", () => {
  it("records the move as a transition stamped with the case's new version, and audits it", async () => {
    const { cases, branches, db } = await loadStores();
    const caseId = await cases.createCaseWithWorkspace(FORM, null);

    const result = await branches.setCaseServiceBranch(caseId, {
      toBranch: "  file_family ",
      actor: ANA,
      reason: "   ",
      details: { source: "intake call", reason: "caller's own" },
    });
    expect(result).toEqual({ ok: true });

    const transitions = await branches.listCaseServiceTransitions(caseId);
    const summary = (await cases.listCaseSummaries())[0];
    expect(summary).toMatchObject({ serviceBranch: "file_family", updatedByName: ANA.name });
    expect(transitions).toEqual([
      {
        id: expect.stringMatching(/^[0-9a-f-]{36}$/),
        caseId,
        fromBranch: "firm_retained",
        toBranch: "file_family",
        transitionedAt: summary?.updatedAt,
        actorRosterId: ANA.id,
        actorName: ANA.name,
        reason: null,
        details: { source: "intake call", reason: "caller's own" },
      },
    ]);
    const [stored] = await db.select<{ reason: string | null }>(
      "SELECT reason FROM case_service_transitions",
    );
    expect(stored?.reason).toBeNull();
    const entry = (await auditRows(db)).at(-1);
    expect(entry).toMatchObject({
      action: "case_service_branch_changed",
      person_id: ANA.id,
      case_id: caseId,
    });
    expect(JSON.parse(entry?.details_json ?? "")).toEqual({
      from_branch: "firm_retained",
      to_branch: "file_family",
      reason: "caller's own",
      source: "intake call",
    });

    // The guest moves it on; the list keeps the order of the moves.
    await db.execute("UPDATE case_service_transitions SET transitioned_at = '2020-01-01T00:00:00.000Z'");
    expect(
      await branches.setCaseServiceBranch(caseId, {
        toBranch: "self_serve",
        actor: { id: null, name: "Guest" },
        reason: " walked in ",
      }),
    ).toEqual({ ok: true });
    const history = await branches.listCaseServiceTransitions(caseId);
    expect(history.map((move) => [move.fromBranch, move.toBranch, move.actorRosterId, move.reason])).toEqual([
      ["firm_retained", "file_family", ANA.id, null],
      ["file_family", "self_serve", null, "walked in"],
    ]);
  });

  it("writes nothing for a move to the current branch, also when the stored value is unreadable", async () => {
    const { cases, branches, db } = await loadStores();
    const caseId = await cases.createCaseWithWorkspace(FORM, null);
    await db.execute("UPDATE cases SET service_branch = 'walk_in' WHERE id = $1", [caseId]);
    const before = await db.select("SELECT * FROM cases WHERE id = $1", [caseId]);
    const auditBefore = await auditRows(db);

    expect((await cases.listCaseSummaries())[0]?.serviceBranch).toBe("firm_retained");
    expect(await branches.setCaseServiceBranch(caseId, { toBranch: "firm_retained", actor: BEN })).toEqual({
      ok: true,
    });
    expect(await db.select("SELECT * FROM cases WHERE id = $1", [caseId])).toEqual(before);
    expect(await branches.listCaseServiceTransitions(caseId)).toEqual([]);
    expect(await auditRows(db)).toEqual(auditBefore);
  });

  it.each([
    ["firm", "a known case", "Invalid service branch."],
    ["", "a known case", "Invalid service branch."],
    ["self_serve", "a case that does not exist", "Case not found."],
  ])("refuses the target %j for %s", async (toBranch, which, error) => {
    const { cases, branches, db } = await loadStores();
    const caseId =
      which === "a known case" ? await cases.createCaseWithWorkspace(FORM, null) : "no-such-case";
    expect(await branches.setCaseServiceBranch(caseId, { toBranch, actor: ANA })).toEqual({
      ok: false,
      error,
    });
    expect(await db.select("SELECT * FROM case_service_transitions")).toEqual([]);
  });

  it("answers 'Update failed.' when a write after the branch update fails, and changes nothing", async () => {
    const { cases, branches, db } = await loadStores();
    const caseId = await cases.createCaseWithWorkspace(FORM, null);
    await refuseWrites(
      "refuse_transitions",
      "BEFORE INSERT",
      "case_service_transitions",
      "transitions are read-only",
    );
    expect(await branches.setCaseServiceBranch(caseId, { toBranch: "self_serve", actor: ANA })).toEqual({
      ok: false,
      error: "Update failed.",
    });
    expect((await cases.getCaseWorkspace(caseId))?.serviceBranch).toBe("firm_retained");
    expect(
      await db.select("SELECT action FROM audit_log WHERE action = 'case_service_branch_changed'"),
    ).toEqual([]);
  });

  it("answers 'Update failed.' instead of failing when the case cannot be read", async () => {
    const { cases, branches, db } = await loadStores();
    const caseId = await cases.createCaseWithWorkspace(FORM, null);
    const { sqlClose } = await import("../../../app/platform/sql");
    await sqlClose(db.handle);
    await expect(
      branches.setCaseServiceBranch(caseId, { toBranch: "self_serve", actor: ANA }),
    ).resolves.toEqual({
      ok: false,
      error: "Update failed.",
    });
  });
});

describe("the draft list", () => {
  it("lists drafts that have a case, most recently saved first, and moves a saved case to the top", async () => {
    const { cases, drafts, db } = await loadStores();
    const older = await cases.createCaseWithWorkspace({ ...FORM, petitioner: "Older" }, "noa");
    const newer = await cases.createCaseWithWorkspace(
      { ...FORM, petitioner: "Newer", caseNumber: "FC1" },
      null,
    );
    await db.execute("UPDATE drafts SET saved_at = '2020-01-01T00:00:00.000Z' WHERE case_id = $1", [older]);
    await db.execute("UPDATE drafts SET saved_at = '2021-01-01T00:00:00.000Z' WHERE case_id = $1", [newer]);
    await db.execute(
      "INSERT INTO drafts (id, case_id, template_type, form_data_json, label, saved_at) VALUES ('orphan:workspace', NULL, NULL, '{}', 'workspace', '2030-01-01T00:00:00.000Z')",
    );

    const listed = await drafts.listWorkspaceDrafts();
    expect(listed.map((entry) => entry.caseId)).toEqual([newer, older]);
    expect(listed[0]).toEqual({
      caseId: newer,
      draftId: `${newer}:workspace`,
      savedAt: "Jan 1, 2021, 12:00 AM",
      templateType: null,
      caseTitle: "Newer v. Owen Marsh",
      county: "Pima",
      caseNumber: "FC1",
      status: "active",
      caseUpdatedAt: expect.any(String),
    });

    const version = (await cases.getCaseWorkspace(older))?.caseUpdatedAt ?? "";
    await cases.saveCaseWorkspace(older, FORM, "nsc", {
      expectedCaseUpdatedAt: version,
      actorId: ANA.id,
      actorName: ANA.name,
    });
    const after = await drafts.listWorkspaceDrafts();
    expect(after.map((entry) => [entry.caseId, entry.templateType])).toEqual([
      [older, "nsc"],
      [newer, null],
    ]);
  });
});
