-- Key-value preferences of this installation (telemetry consent, flush
-- timestamps). Not firm case data.
CREATE TABLE IF NOT EXISTS app_preferences (
  key TEXT NOT NULL PRIMARY KEY,
  value TEXT NOT NULL
);
