import { describe, expect, it } from "vitest";
import {
  AUDIT_ACTIONS,
  LABELLED_AUDIT_ACTIONS,
  auditActionLabel,
  toAuditRecord,
} from "../../../app/data/audit";
import { formatDisplayDateTime } from "../../../app/data/time";

describe("the audit vocabulary", () => {
  it("labels the twelve case, document and calendar actions, in the order of the event-type filter", () => {
    expect(LABELLED_AUDIT_ACTIONS.map((action) => [action.id, auditActionLabel(action.id)])).toEqual([
      ["case_created", "Case created"],
      ["workspace_save", "Case updated"],
      ["generate_backfill", "Case backfilled during generation"],
      ["document_generated", "Document generated"],
      ["case_archived", "Case archived"],
      ["case_restored", "Case restored"],
      ["draft_deleted", "Draft deleted"],
      ["case_deleted", "Case deleted"],
      ["case_service_branch_changed", "Case service branch changed"],
      ["case_dates_changed", "Case dates changed"],
      ["court_closures_changed", "Court closures changed"],
      ["conflict_check", "Conflict check"],
    ]);
  });

  it("shows logo actions and anything unknown under their own id", () => {
    expect(auditActionLabel("firm_logo_uploaded")).toBe("firm_logo_uploaded");
    expect(auditActionLabel("firm_logo_removed")).toBe("firm_logo_removed");
    expect(auditActionLabel("roster_purged")).toBe("roster_purged");
    expect(auditActionLabel("")).toBe("");
  });

  it("keeps each action's details keys as stored, camel case and snake case alike", () => {
    expect(Object.fromEntries(AUDIT_ACTIONS.map((action) => [action.id, [...action.detailsKeys]]))).toEqual({
      case_created: ["county", "caseNumber"],
      workspace_save: ["templateId"],
      generate_backfill: ["templateId"],
      document_generated: ["templateType", "templateVersion", "clauseUseCount", "fileName"],
      case_archived: ["status"],
      case_restored: ["status"],
      draft_deleted: [],
      case_deleted: ["caseId", "caseTitle"],
      case_service_branch_changed: ["from_branch", "to_branch", "reason"],
      case_dates_changed: ["before", "after"],
      court_closures_changed: ["added", "removed"],
      conflict_check: ["possibleMatches", "matchedCaseIds"],
      firm_logo_uploaded: ["file_name", "mime_type"],
      firm_logo_removed: [],
    });
  });
});

describe("reading an audit row", () => {
  const empty = {
    id: null,
    timestamp: null,
    person_name: null,
    action: null,
    case_id: null,
    details_json: null,
    petitioner_name: null,
    respondent_name: null,
  };

  it("fills what is missing with the defaults", () => {
    expect(toAuditRecord(empty)).toEqual({
      id: 0,
      timestampIso: "",
      timestamp: "",
      personName: "Unknown",
      action: "",
      caseId: null,
      caseTitle: "—",
      detailsJson: "{}",
    });
  });

  it("titles the case from its party names, and a case without names as Case", () => {
    const row = {
      ...empty,
      id: "17",
      timestamp: "2025-03-04T16:05:09.123Z",
      person_name: "Theo Marsh",
      action: "workspace_save",
      case_id: "case-1",
      details_json: "not json",
    };
    expect(toAuditRecord({ ...row, petitioner_name: "Ana Ruiz", respondent_name: "Luis Ruiz" })).toEqual({
      id: 17,
      timestampIso: "2025-03-04T16:05:09.123Z",
      timestamp: formatDisplayDateTime("2025-03-04T16:05:09.123Z"),
      personName: "Theo Marsh",
      action: "workspace_save",
      caseId: "case-1",
      caseTitle: "Ana Ruiz v. Luis Ruiz",
      detailsJson: "not json",
    });
    expect(toAuditRecord({ ...row, respondent_name: "Luis Ruiz" }).caseTitle).toBe("Luis Ruiz");
    expect(toAuditRecord(row).caseTitle).toBe("Case");
  });
});
