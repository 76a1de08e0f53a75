-- Operational foundation: locally captured crash reports and the local
-- telemetry queue.
CREATE TABLE crash_reports (
  id TEXT PRIMARY KEY,
  occurred_at TEXT NOT NULL,
  app_version TEXT NOT NULL,
  os_info TEXT NOT NULL,
  error_type TEXT NOT NULL,
  scrubbed_message TEXT NOT NULL,
  scrubbed_stack_trace TEXT NOT NULL,
  code_path TEXT NOT NULL,
  user_action_at_crash TEXT,
  fingerprint TEXT NOT NULL,
  reviewed_by_firm INTEGER NOT NULL DEFAULT 0,
  sent_to_ostrelle INTEGER NOT NULL DEFAULT 0,
  sent_at TEXT
);

CREATE TABLE telemetry_events (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  event_type TEXT NOT NULL,
  occurred_at TEXT NOT NULL,
  payload_json TEXT NOT NULL,
  uploaded INTEGER NOT NULL DEFAULT 0,
  uploaded_at TEXT
);

CREATE INDEX idx_crash_reports_occurred_at ON crash_reports(occurred_at DESC);
CREATE INDEX idx_telemetry_uploaded_occurred_at ON telemetry_events(uploaded, occurred_at);
