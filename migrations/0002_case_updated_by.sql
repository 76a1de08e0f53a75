-- Who last touched a case row, for concurrent-edit messages and to line the
-- row up with its audit entries.
ALTER TABLE cases ADD COLUMN updated_by_id TEXT REFERENCES roster(id);
ALTER TABLE cases ADD COLUMN updated_by_name TEXT;
