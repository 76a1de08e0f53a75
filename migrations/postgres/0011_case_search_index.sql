-- The audit screen's case search reads an index instead of every entry: one
-- row per case, and one per entry whose details name a case, kept in step by
-- the triggers below whoever writes, in tables the desks may only read.
-- The index is pg_trgm's, so the extension must be in the firm's database:
-- its administrator creates it once, as the README's server set-up says.
DO $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_extension WHERE extname = 'pg_trgm') THEN
    RAISE EXCEPTION 'the pg_trgm extension is not installed in this database, and the case search needs it. An administrator of the server runs CREATE EXTENSION pg_trgm; in the firm''s database once, then prepares the server again.';
  END IF;
END
$$;

-- Each row's text is what the screen matches, as it shows it, lower-cased:
-- the id, then the title "{petitioner} v. {respondent}" of the trimmed names
-- (one name alone, or "Case"), on lines of their own. The dotted capital I
-- and the Kelvin sign are stored as the page lower-cases them (to ASCII), so
-- any ASCII search matches here exactly what it matches on the screen.
CREATE TABLE case_search (
  case_id TEXT PRIMARY KEY,
  text TEXT NOT NULL
);
CREATE TABLE entry_search (
  audit_id BIGINT PRIMARY KEY,
  text TEXT NOT NULL
);

DO $$
DECLARE
  -- The operator class lives in whichever schema the extension was created in.
  trigram TEXT := (SELECT n.nspname FROM pg_catalog.pg_extension e
                     JOIN pg_catalog.pg_namespace n ON n.oid = e.extnamespace
                    WHERE e.extname = 'pg_trgm');
BEGIN
  EXECUTE format('CREATE INDEX idx_case_search_text ON case_search USING gin (text %I.gin_trgm_ops)', trigram);
  EXECUTE format('CREATE INDEX idx_entry_search_text ON entry_search USING gin (text %I.gin_trgm_ops)', trigram);
END
$$;

CREATE FUNCTION case_search_text(id_part TEXT, title_part TEXT) RETURNS TEXT LANGUAGE sql IMMUTABLE AS $$
  SELECT lower(replace(replace(coalesce(id_part, '') || chr(10) || coalesce(title_part, ''),
                               chr(304), 'i' || chr(775)), chr(8490), 'k'))
$$;

-- The names trimmed of the page's own list of white space.
CREATE FUNCTION case_search_title(petitioner TEXT, respondent TEXT) RETURNS TEXT LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN p <> '' AND r <> '' THEN p || ' v. ' || r
              WHEN p <> '' THEN p
              WHEN r <> '' THEN r
              ELSE 'Case' END
    FROM (SELECT btrim(coalesce(petitioner, ''), ws) AS p, btrim(coalesce(respondent, ''), ws) AS r
            FROM (SELECT chr(9) || chr(10) || chr(11) || chr(12) || chr(13) || chr(32) || chr(160) || chr(5760) ||
                         chr(8192) || chr(8193) || chr(8194) || chr(8195) || chr(8196) || chr(8197) || chr(8198) ||
                         chr(8199) || chr(8200) || chr(8201) || chr(8202) || chr(8232) || chr(8233) || chr(8239) ||
                         chr(8287) || chr(12288) || chr(65279) AS ws) AS blanks) AS names
$$;

-- A detail as the page reads it: a string as it is, any other value as its JSON.
CREATE FUNCTION case_search_value(value JSON) RETURNS TEXT LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE json_typeof(value) WHEN 'string' THEN value #>> '{}' WHEN 'null' THEN NULL ELSE value::text END
$$;

-- The id and title an entry's details keep, or NULL where they keep none (or
-- are not JSON). A text that holds neither word nor escape cannot name them,
-- and is passed over without parsing.
CREATE FUNCTION case_search_details(details TEXT) RETURNS TEXT LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  parsed JSON;
  id_part TEXT;
  title_part TEXT;
BEGIN
  IF details IS NULL OR (position('case' IN lower(details)) = 0 AND position('\u' IN details) = 0) THEN
    RETURN NULL;
  END IF;
  BEGIN
    parsed := details::json;
  EXCEPTION WHEN others THEN
    RETURN NULL;
  END;
  IF json_typeof(parsed) IS DISTINCT FROM 'object' THEN
    RETURN NULL;
  END IF;
  id_part := case_search_value(parsed -> 'caseId');
  title_part := case_search_value(parsed -> 'caseTitle');
  IF id_part IS NULL AND title_part IS NULL THEN
    RETURN NULL;
  END IF;
  RETURN case_search_text(id_part, title_part);
END
$$;

CREATE FUNCTION case_search_keep_case() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER AS $$
BEGIN
  IF TG_OP <> 'INSERT' THEN
    DELETE FROM case_search WHERE case_id = OLD.id;
  END IF;
  IF TG_OP <> 'DELETE' THEN
    INSERT INTO case_search (case_id, text)
    VALUES (NEW.id, case_search_text(NEW.id, case_search_title(NEW.petitioner_name, NEW.respondent_name)));
  END IF;
  RETURN NULL;
END
$$;

CREATE FUNCTION case_search_keep_entry() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER AS $$
DECLARE
  kept TEXT := case_search_details(NEW.details_json);
BEGIN
  IF kept IS NOT NULL THEN
    INSERT INTO entry_search (audit_id, text) VALUES (NEW.id, kept);
  END IF;
  RETURN NULL;
END
$$;

-- They write as the tables' owner, for desks that may only read the index,
-- so every name in them is the firm schema's (the server's own first) and
-- never one a session made for itself.
DO $$
BEGIN
  EXECUTE format('ALTER FUNCTION case_search_keep_case() SET search_path = %I, pg_temp', current_schema());
  EXECUTE format('ALTER FUNCTION case_search_keep_entry() SET search_path = %I, pg_temp', current_schema());
END
$$;

INSERT INTO case_search (case_id, text)
SELECT id, case_search_text(id, case_search_title(petitioner_name, respondent_name)) FROM cases;
INSERT INTO entry_search (audit_id, text)
SELECT id, kept FROM (SELECT id, case_search_details(details_json) AS kept FROM audit_log) AS entries
 WHERE kept IS NOT NULL;

CREATE TRIGGER case_search_cases AFTER INSERT OR DELETE OR UPDATE OF id, petitioner_name, respondent_name ON cases
  FOR EACH ROW EXECUTE FUNCTION case_search_keep_case();
CREATE TRIGGER case_search_entries AFTER INSERT ON audit_log
  FOR EACH ROW EXECUTE FUNCTION case_search_keep_entry();

-- The audit screen's event-type filter, read in the list's own order.
CREATE INDEX idx_audit_action_time ON audit_log(action, timestamp DESC, id DESC);
