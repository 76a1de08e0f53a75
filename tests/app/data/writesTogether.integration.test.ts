// Operations that write several rows (a case and its audit entry, a document
// and its case stamp) store all of them or none, against the real native core:
// the audit entry, written last, is refused by a trigger, and every table must
// read back exactly as before the operation.
import { describe, expect, it } from "vitest";
import type { Database } from "../../../app/data/connection";
import { ANA, loadStores, useNativeCore } from "./caseStoreHarness";
import { allowWrites, refuseWrites } from "../support/nativeBridge";

useNativeCore();

const FORM = {
  petitioner: "Lena Marsh",
  respondent: "Owen Marsh",
  county: "Pima",
  petitionDraftJson: '{"marriageDate":"2011-06-04","hasChildren":false}',
} as const;

const TABLES = [
  "cases",
  "drafts",
  "case_petition_data",
  "documents",
  "audit_log",
  "case_service_transitions",
];

async function everyRow(db: Database): Promise<Record<string, unknown[]>> {
  const snapshot: Record<string, unknown[]> = {};
  for (const table of TABLES) snapshot[table] = await db.select(`SELECT * FROM ${table} ORDER BY 1`);
  return snapshot;
}

type Stores = Awaited<ReturnType<typeof loadStores>>;

async function storedCase(stores: Stores): Promise<{ caseId: string; version: string }> {
  const caseId = await stores.cases.createCaseWithWorkspace(FORM, "petition");
  const workspace = await stores.cases.getCaseWorkspace(caseId);
  if (workspace === null) throw new Error("the case was not stored");
  return { caseId, version: workspace.caseUpdatedAt };
}

const asAna = (version: string) => ({ expectedCaseUpdatedAt: version, actorId: ANA.id, actorName: ANA.name });

const OPERATIONS: Array<
  [string, (stores: Stores, stored: { caseId: string; version: string }) => Promise<unknown>]
> = [
  ["creating a case", ({ cases }) => cases.createCaseWithWorkspace({ ...FORM, petitioner: "Ada Roe" }, null)],
  [
    "saving the workspace",
    ({ cases }, { caseId, version }) =>
      cases.saveCaseWorkspace(
        caseId,
        { ...FORM, petitioner: "Lena Marsh-Ortiz", petitionDraftJson: '{"marriageDate":"2012-01-01"}' },
        "petition",
        asAna(version),
      ),
  ],
  [
    "archiving the case",
    ({ cases }, { caseId, version }) => cases.setCaseStatus(caseId, "archived", asAna(version)),
  ],
  ["deleting the case", ({ cases }, { caseId, version }) => cases.deleteCase(caseId, asAna(version))],
  ["deleting the draft", ({ drafts }, { caseId }) => drafts.deleteWorkspaceDraft(caseId, ANA)],
  [
    "recording a generated document",
    async (_stores, { caseId }) => {
      const documents = await import("../../../app/data/documents");
      return documents.addGeneratedDocument({
        caseId,
        generatedById: ANA.id,
        templateType: "notice_of_appearance",
        fileName: "Marsh - Notice of Appearance.docx",
      });
    },
  ],
  [
    "changing the service branch",
    async ({ branches }, { caseId }) => {
      const answer = await branches.setCaseServiceBranch(caseId, { toBranch: "self_serve", actor: ANA });
      if (!answer.ok) throw new Error(answer.error);
    },
  ],
];

describe("an operation whose last row cannot be written", () => {
  it.each(OPERATIONS)("leaves nothing of %s behind", async (_name, operation) => {
    const stores = await loadStores();
    const stored = await storedCase(stores);
    const before = await everyRow(stores.db);
    await refuseWrites("refuse_audit", "BEFORE INSERT", "audit_log", "disk I/O error");

    await expect(operation(stores, stored)).rejects.toThrow(/disk I\/O error|Update failed/);
    expect(await everyRow(stores.db)).toEqual(before);

    // The connection is left with no transaction open: the same operation goes through once writes are allowed.
    await allowWrites("refuse_audit", "audit_log");
    await operation(stores, stored);
    expect(await everyRow(stores.db)).not.toEqual(before);
  });
});

describe("a guarded write whose version moved on", () => {
  it("stores nothing and names who wrote the case meanwhile", async () => {
    const stores = await loadStores();
    const { caseId, version } = await storedCase(stores);
    const saved = await stores.cases.setCaseStatus(caseId, "archived", {
      expectedCaseUpdatedAt: version,
      actorId: "00000000-0000-4000-8000-00000000000b",
      actorName: "Ben Okafor",
    });
    const before = await everyRow(stores.db);

    for (const stale of [
      () => stores.cases.saveCaseWorkspace(caseId, { ...FORM, petitioner: "Late" }, null, asAna(version)),
      () => stores.cases.setCaseStatus(caseId, "active", asAna(version)),
    ]) {
      await expect(stale()).rejects.toMatchObject({ name: "CaseConflictError", updatedByName: "Ben Okafor" });
    }
    expect(await everyRow(stores.db)).toEqual(before);
    expect((await stores.cases.getCaseWorkspace(caseId))?.caseUpdatedAt).toBe(saved.caseUpdatedAt);
  });
});
