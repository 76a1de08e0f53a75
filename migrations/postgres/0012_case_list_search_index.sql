-- The home screen's case list reads its search from an index instead of
-- every case: "{title} {case number}" as the screen matches it, lower-cased,
-- one row per case, kept in step by the trigger below whoever writes, in a
-- table the desks may only read. The title is built by the case search's own
-- case_search_title(); the dotted capital I and the Kelvin sign are stored
-- as the page lower-cases them (to ASCII), so any ASCII search matches here
-- exactly what it matches on the screen.
CREATE TABLE case_list_search (
  case_id TEXT PRIMARY KEY,
  text TEXT NOT NULL
);

DO $$
DECLARE
  -- The operator class lives in whichever schema the extension was created in.
  trigram TEXT := (SELECT n.nspname FROM pg_catalog.pg_extension e
                     JOIN pg_catalog.pg_namespace n ON n.oid = e.extnamespace
                    WHERE e.extname = 'pg_trgm');
BEGIN
  EXECUTE format('CREATE INDEX idx_case_list_search_text ON case_list_search USING gin (text %I.gin_trgm_ops)', trigram);
END
$$;

CREATE FUNCTION case_list_search_text(petitioner TEXT, respondent TEXT, case_no TEXT) RETURNS TEXT
LANGUAGE sql IMMUTABLE AS $$
  SELECT lower(replace(replace(case_search_title(petitioner, respondent) || ' ' || coalesce(case_no, ''),
                               chr(304), 'i' || chr(775)), chr(8490), 'k'))
$$;

CREATE FUNCTION case_list_search_keep_case() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER AS $$
BEGIN
  IF TG_OP <> 'INSERT' THEN
    DELETE FROM case_list_search WHERE case_id = OLD.id;
  END IF;
  IF TG_OP <> 'DELETE' THEN
    INSERT INTO case_list_search (case_id, text)
    VALUES (NEW.id, case_list_search_text(NEW.petitioner_name, NEW.respondent_name, NEW.case_no));
  END IF;
  RETURN NULL;
END
$$;

-- It writes as the table's owner, for desks that may only read the index,
-- so every name in it is the firm schema's (the server's own first) and
-- never one a session made for itself.
DO $$
BEGIN
  EXECUTE format('ALTER FUNCTION case_list_search_keep_case() SET search_path = %I, pg_temp', current_schema());
END
$$;

INSERT INTO case_list_search (case_id, text)
SELECT id, case_list_search_text(petitioner_name, respondent_name, case_no) FROM cases;

CREATE TRIGGER case_list_search_cases AFTER INSERT OR DELETE OR UPDATE OF id, petitioner_name, respondent_name, case_no
  ON cases FOR EACH ROW EXECUTE FUNCTION case_list_search_keep_case();
