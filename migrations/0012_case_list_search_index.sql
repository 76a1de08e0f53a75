-- The home screen's case list reads its search from an index instead of
-- every case. The list matches "{title} {case number}", so this index holds
-- that text, one row per case, kept in step with the cases by the triggers
-- below whoever writes them.
--
-- The title is built as the screen builds it: "{petitioner} v. {respondent}"
-- of the names trimmed of the page's own list of white space, one name
-- alone, or "Case". The dotted capital I and the Kelvin sign are stored as
-- the page lower-cases them, so any ASCII search matches here exactly what it
-- matches on the screen.
CREATE VIRTUAL TABLE case_list_search USING fts5(case_id UNINDEXED, text, tokenize = 'trigram');

CREATE VIEW case_list_search_cases AS
SELECT id AS case_id,
       replace(replace(
         CASE WHEN p <> '' AND r <> '' THEN p || ' v. ' || r
              WHEN p <> '' THEN p
              WHEN r <> '' THEN r
              ELSE 'Case' END || ' ' || coalesce(case_no, ''), char(304), 'i' || char(775)), char(8490), 'k') AS text
  FROM (SELECT id, case_no,
               trim(coalesce(petitioner_name, ''), char(9, 10, 11, 12, 13, 32, 160, 5760, 8192, 8193, 8194, 8195, 8196,
                    8197, 8198, 8199, 8200, 8201, 8202, 8232, 8233, 8239, 8287, 12288, 65279)) AS p,
               trim(coalesce(respondent_name, ''), char(9, 10, 11, 12, 13, 32, 160, 5760, 8192, 8193, 8194, 8195, 8196,
                    8197, 8198, 8199, 8200, 8201, 8202, 8232, 8233, 8239, 8287, 12288, 65279)) AS r
          FROM cases);

-- What is already there, read as the view reads it (views do not answer
-- while the schema changes).
INSERT INTO case_list_search (case_id, text)
WITH listed AS (
  SELECT id AS case_id,
         replace(replace(
           CASE WHEN p <> '' AND r <> '' THEN p || ' v. ' || r
                WHEN p <> '' THEN p
                WHEN r <> '' THEN r
                ELSE 'Case' END || ' ' || coalesce(case_no, ''), char(304), 'i' || char(775)), char(8490), 'k') AS text
    FROM (SELECT id, case_no,
                 trim(coalesce(petitioner_name, ''), char(9, 10, 11, 12, 13, 32, 160, 5760, 8192, 8193, 8194, 8195, 8196,
                      8197, 8198, 8199, 8200, 8201, 8202, 8232, 8233, 8239, 8287, 12288, 65279)) AS p,
                 trim(coalesce(respondent_name, ''), char(9, 10, 11, 12, 13, 32, 160, 5760, 8192, 8193, 8194, 8195, 8196,
                      8197, 8198, 8199, 8200, 8201, 8202, 8232, 8233, 8239, 8287, 12288, 65279)) AS r
            FROM cases)
)
SELECT case_id, text FROM listed;

CREATE TRIGGER case_list_search_case_added AFTER INSERT ON cases
BEGIN
  INSERT INTO case_list_search (case_id, text) SELECT case_id, text FROM case_list_search_cases WHERE case_id = NEW.id;
END;

CREATE TRIGGER case_list_search_case_changed AFTER UPDATE OF id, petitioner_name, respondent_name, case_no ON cases
BEGIN
  DELETE FROM case_list_search WHERE case_id = OLD.id;
  INSERT INTO case_list_search (case_id, text) SELECT case_id, text FROM case_list_search_cases WHERE case_id = NEW.id;
END;

CREATE TRIGGER case_list_search_case_deleted AFTER DELETE ON cases
BEGIN
  DELETE FROM case_list_search WHERE case_id = OLD.id;
END;
