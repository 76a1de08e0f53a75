-- The audit screen's case search reads an index instead of every entry. A
-- search names a case by its id or its title, or a deleted case by what its
-- "case_deleted" entry kept, so there are two: one row per case, and one per
-- entry whose details name a case. The triggers below keep them in step with
-- the cases and the log, whoever writes them.
--
-- Each row's text is what the screen matches, as it shows it: the id, then
-- the title "{petitioner} v. {respondent}" of the trimmed names (one name
-- alone, or "Case"), on lines of their own. Two letters lower-case to plain
-- ASCII only in the page's own rules (dotted capital I and the Kelvin sign),
-- so they are stored as they read there; any ASCII search then matches here
-- exactly what it matches on the screen.
CREATE VIRTUAL TABLE case_search USING fts5(case_id UNINDEXED, text, tokenize = 'trigram');
CREATE VIRTUAL TABLE entry_search USING fts5(audit_id UNINDEXED, text, tokenize = 'trigram');

-- The characters the page trims from a name: its own list of white space.
CREATE VIEW case_search_cases AS
SELECT id AS case_id,
       replace(replace(id || char(10) ||
         CASE WHEN p <> '' AND r <> '' THEN p || ' v. ' || r
              WHEN p <> '' THEN p
              WHEN r <> '' THEN r
              ELSE 'Case' END, char(304), 'i' || char(775)), char(8490), 'k') AS text
  FROM (SELECT id,
               trim(coalesce(petitioner_name, ''), char(9, 10, 11, 12, 13, 32, 160, 5760, 8192, 8193, 8194, 8195, 8196,
                    8197, 8198, 8199, 8200, 8201, 8202, 8232, 8233, 8239, 8287, 12288, 65279)) AS p,
               trim(coalesce(respondent_name, ''), char(9, 10, 11, 12, 13, 32, 160, 5760, 8192, 8193, 8194, 8195, 8196,
                    8197, 8198, 8199, 8200, 8201, 8202, 8232, 8233, 8239, 8287, 12288, 65279)) AS r
          FROM cases);

-- A detail the page reads as text: a string as it is, true and false as
-- words, any other value as its JSON; of a key written twice, the last.
CREATE VIEW case_search_details AS
SELECT audit_id,
       replace(replace(coalesce(id_text, '') || char(10) || coalesce(title_text, ''),
                       char(304), 'i' || char(775)), char(8490), 'k') AS text
  FROM (SELECT id AS audit_id,
               CASE WHEN json_valid(details_json) THEN
                 (SELECT CASE type WHEN 'true' THEN 'true' WHEN 'false' THEN 'false' WHEN 'null' THEN NULL ELSE value END
                    FROM json_each(details_json) WHERE key = 'caseId' ORDER BY id DESC LIMIT 1) END AS id_text,
               CASE WHEN json_valid(details_json) THEN
                 (SELECT CASE type WHEN 'true' THEN 'true' WHEN 'false' THEN 'false' WHEN 'null' THEN NULL ELSE value END
                    FROM json_each(details_json) WHERE key = 'caseTitle' ORDER BY id DESC LIMIT 1) END AS title_text
          FROM audit_log)
 WHERE id_text IS NOT NULL OR title_text IS NOT NULL;

-- What is already there, read as the views above read it (views do not
-- answer while the schema changes).
INSERT INTO case_search (case_id, text)
WITH case_texts AS (
  SELECT id AS case_id,
         replace(replace(id || char(10) ||
           CASE WHEN p <> '' AND r <> '' THEN p || ' v. ' || r
                WHEN p <> '' THEN p
                WHEN r <> '' THEN r
                ELSE 'Case' END, char(304), 'i' || char(775)), char(8490), 'k') AS text
    FROM (SELECT id,
                 trim(coalesce(petitioner_name, ''), char(9, 10, 11, 12, 13, 32, 160, 5760, 8192, 8193, 8194, 8195, 8196,
                      8197, 8198, 8199, 8200, 8201, 8202, 8232, 8233, 8239, 8287, 12288, 65279)) AS p,
                 trim(coalesce(respondent_name, ''), char(9, 10, 11, 12, 13, 32, 160, 5760, 8192, 8193, 8194, 8195, 8196,
                      8197, 8198, 8199, 8200, 8201, 8202, 8232, 8233, 8239, 8287, 12288, 65279)) AS r
            FROM cases)
)
SELECT case_id, text FROM case_texts;
INSERT INTO entry_search (audit_id, text)
WITH detail_texts AS (
  SELECT audit_id,
         replace(replace(coalesce(id_text, '') || char(10) || coalesce(title_text, ''),
                         char(304), 'i' || char(775)), char(8490), 'k') AS text
    FROM (SELECT id AS audit_id,
                 CASE WHEN json_valid(details_json) THEN
                   (SELECT CASE type WHEN 'true' THEN 'true' WHEN 'false' THEN 'false' WHEN 'null' THEN NULL ELSE value END
                      FROM json_each(details_json) WHERE key = 'caseId' ORDER BY id DESC LIMIT 1) END AS id_text,
                 CASE WHEN json_valid(details_json) THEN
                   (SELECT CASE type WHEN 'true' THEN 'true' WHEN 'false' THEN 'false' WHEN 'null' THEN NULL ELSE value END
                      FROM json_each(details_json) WHERE key = 'caseTitle' ORDER BY id DESC LIMIT 1) END AS title_text
            FROM audit_log)
   WHERE id_text IS NOT NULL OR title_text IS NOT NULL
)
SELECT audit_id, text FROM detail_texts;

CREATE TRIGGER case_search_case_added AFTER INSERT ON cases
BEGIN
  INSERT INTO case_search (case_id, text) SELECT case_id, text FROM case_search_cases WHERE case_id = NEW.id;
END;

CREATE TRIGGER case_search_case_renamed AFTER UPDATE OF id, petitioner_name, respondent_name ON cases
BEGIN
  DELETE FROM case_search WHERE case_id = OLD.id;
  INSERT INTO case_search (case_id, text) SELECT case_id, text FROM case_search_cases WHERE case_id = NEW.id;
END;

CREATE TRIGGER case_search_case_deleted AFTER DELETE ON cases
BEGIN
  DELETE FROM case_search WHERE case_id = OLD.id;
END;

CREATE TRIGGER case_search_entry_added AFTER INSERT ON audit_log
BEGIN
  INSERT INTO entry_search (audit_id, text) SELECT audit_id, text FROM case_search_details WHERE audit_id = NEW.id;
END;

-- The audit screen's event-type filter, read in the list's own order.
CREATE INDEX idx_audit_action_time ON audit_log(action, timestamp DESC, id DESC);
