-- The server refuses an audit insert that chooses its id before it runs (the
-- guard); here the append-only trigger learns to tell the foreign keys' own
-- ON DELETE SET NULL from a statement that clears a reference itself. The
-- foreign key's action is a trigger of the server's, so the change it makes
-- reaches this one a level deeper than a statement's own.
CREATE OR REPLACE FUNCTION audit_log_append_only() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF TG_OP = 'UPDATE'
     AND pg_trigger_depth() > 1
     AND (NEW.id, NEW.timestamp, NEW.person_id, NEW.person_name, NEW.action, NEW.details_json)
         IS NOT DISTINCT FROM (OLD.id, OLD.timestamp, OLD.person_id, OLD.person_name, OLD.action, OLD.details_json)
     AND (NEW.case_id IS NOT DISTINCT FROM OLD.case_id OR NEW.case_id IS NULL)
     AND (NEW.document_id IS NOT DISTINCT FROM OLD.document_id OR NEW.document_id IS NULL) THEN
    RETURN NEW;
  END IF;
  RAISE EXCEPTION 'This statement is not allowed: % the table audit_log, whose entries are never changed or deleted.',
    CASE TG_OP WHEN 'DELETE' THEN 'deleting from' WHEN 'TRUNCATE' THEN 'emptying' ELSE 'changing' END;
END
$$;
