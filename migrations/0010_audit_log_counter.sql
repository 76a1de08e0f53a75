-- The audit log's ids come from its counter. An id chosen at the counter's
-- end (9223372036854775807) would make every later entry fail with "database
-- or disk is full", for good, so an insert that chooses one is refused. The
-- counter gives one more than the largest id so far, or than the largest it
-- ever gave (sqlite_sequence, as it stood before the statement): any other
-- id was chosen.
CREATE TRIGGER audit_log_ids_from_its_counter AFTER INSERT ON audit_log
WHEN NEW.id <> max(coalesce((SELECT seq FROM sqlite_sequence WHERE name = 'audit_log'), 0),
                   coalesce((SELECT max(id) FROM audit_log WHERE id <> NEW.id), 0)) + 1
BEGIN
  SELECT RAISE(ABORT, 'This statement is not allowed: choosing the id of an entry of the table audit_log, which its counter gives.');
END;
