-- Lets the firm mark a crash report as resolved.
ALTER TABLE crash_reports ADD COLUMN resolved_by_firm INTEGER NOT NULL DEFAULT 0;
ALTER TABLE crash_reports ADD COLUMN resolved_at TEXT;
