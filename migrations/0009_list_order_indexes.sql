-- One index per list, in the list's own order, so that a list is read in
-- order instead of being sorted in full on every call. Every stored time is
-- the same 24-character UTC text, so the text's order is the time's order.
CREATE INDEX idx_cases_updated ON cases(updated_at DESC, id);
CREATE INDEX idx_drafts_label_saved ON drafts(label, saved_at DESC, id);
CREATE INDEX idx_audit_timestamp ON audit_log(timestamp DESC, id DESC);
CREATE INDEX idx_documents_case_generated ON documents(case_id, generated_at DESC, id DESC);
CREATE INDEX idx_case_service_transitions_case_time ON case_service_transitions(case_id, transitioned_at, id);
CREATE INDEX idx_crash_reports_occurred_id ON crash_reports(occurred_at DESC, id DESC);
