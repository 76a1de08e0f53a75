// @vitest-environment jsdom
// The guest is no roster row, and every actor column references the roster:
// each write a guest makes must record nobody, on the real core with its
// foreign keys on, and still name "Guest" where a name is kept.
import { describe, expect, it } from "vitest";
import { GUEST_PROFILE_ID } from "../../../app/data/session";
import { auditRows, loadStores, useNativeCore } from "./caseStoreHarness";

useNativeCore();

const GUEST = { id: GUEST_PROFILE_ID, name: "Guest" } as const;
const FORM = { county: "Pima", petitioner: "Lena Marsh", respondent: "Owen Marsh" } as const;
const LOGO = `data:image/png;base64,${Buffer.from("a small logo").toString("base64")}`;

describe("writes made in guest mode", () => {
  it("save, archive, branch change, draft deletion and case deletion succeed and record no roster id", async () => {
    const { cases, drafts, branches, db } = await loadStores();
    const caseId = await cases.createCaseWithWorkspace(FORM, null);
    const guestOptions = (expected: string) => ({
      expectedCaseUpdatedAt: expected,
      actorId: GUEST.id,
      actorName: GUEST.name,
    });
    let version = (await cases.getCaseWorkspace(caseId))?.caseUpdatedAt ?? "";

    version = (
      await cases.saveCaseWorkspace(caseId, { ...FORM, county: "Pinal" }, "noa", guestOptions(version))
    ).caseUpdatedAt;
    const [saved] = await db.select<{ updated_by_id: string | null; updated_by_name: string }>(
      "SELECT updated_by_id, updated_by_name FROM cases WHERE id = $1",
      [caseId],
    );
    expect(saved).toEqual({ updated_by_id: null, updated_by_name: "Guest" });

    version = (await cases.setCaseStatus(caseId, "archived", guestOptions(version))).caseUpdatedAt;
    expect(await branches.setCaseServiceBranch(caseId, { toBranch: "self_serve", actor: GUEST })).toEqual({
      ok: true,
    });
    expect(await branches.listCaseServiceTransitions(caseId)).toMatchObject([
      { actorRosterId: null, actorName: "Guest", toBranch: "self_serve" },
    ]);
    await drafts.deleteWorkspaceDraft(caseId, GUEST);
    version = (await cases.getCaseWorkspace(caseId))?.caseUpdatedAt ?? "";
    await cases.deleteCase(caseId, guestOptions(version));

    expect((await auditRows(db)).map((entry) => [entry.action, entry.person_id, entry.person_name])).toEqual([
      ["case_created", null, "System"],
      ["workspace_save", null, "Guest"],
      ["case_archived", null, "Guest"],
      ["case_service_branch_changed", null, "Guest"],
      ["draft_deleted", null, "Guest"],
      ["case_deleted", null, "Guest"],
    ]);
    expect(await cases.listCaseSummaries()).toEqual([]);
  });

  it("uploads and removes the firm logo as nobody", async () => {
    const { firm, db } = await loadStores();
    expect(
      await firm.uploadFirmLogoFromDataUrl({
        dataUrl: LOGO,
        fileName: "logo.png",
        uploadedBy: GUEST.id,
        personName: GUEST.name,
      }),
    ).toEqual({ ok: true });
    expect(await db.select("SELECT uploaded_by FROM firm_assets")).toEqual([{ uploaded_by: null }]);
    expect(await firm.removeFirmLogo(GUEST)).toEqual({ ok: true });
    expect((await auditRows(db)).map((entry) => [entry.action, entry.person_id, entry.person_name])).toEqual([
      ["firm_logo_uploaded", null, "Guest"],
      ["firm_logo_removed", null, "Guest"],
    ]);
  });
});
