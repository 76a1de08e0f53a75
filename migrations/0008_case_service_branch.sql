-- One matter can move between the self_serve, file_family and firm_retained
-- branches (upgrade paths, routing of warm leads). Existing cases were all
-- handled by the firm, hence the default.
ALTER TABLE cases ADD COLUMN service_branch TEXT NOT NULL DEFAULT 'firm_retained';

CREATE TABLE case_service_transitions (
  id TEXT PRIMARY KEY,
  case_id TEXT NOT NULL REFERENCES cases(id) ON DELETE CASCADE,
  from_branch TEXT NOT NULL,
  to_branch TEXT NOT NULL,
  transitioned_at TEXT NOT NULL,
  actor_roster_id TEXT REFERENCES roster(id),
  actor_name TEXT NOT NULL,
  reason TEXT,
  details_json TEXT
);

CREATE INDEX idx_case_service_transitions_case ON case_service_transitions(case_id);
CREATE INDEX idx_cases_service_branch ON cases(service_branch);
