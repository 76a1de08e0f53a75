// A firm at scale for the benchmarks: the statements that fill a freshly
// migrated database with cases (each with a saved workspace draft) and audit
// entries, whatever carries them to the core (scrivane-ipc or the window's bridge).

export const DATABASE = "sqlite:scrivane.db";

export interface Statement {
  query: string;
  values: unknown[];
}

/** `count` cases over three counties, one in seven archived, each with a workspace draft. */
export function caseStatements(count: number): Statement[] {
  if (count === 0) return [];
  return [
    {
      query: `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $1)
        INSERT INTO cases (id, county, petitioner_name, respondent_name, case_no, status, is_new_case,
                           created_at, updated_at, updated_by_name)
        SELECT 'bench-' || i,
               CASE i % 3 WHEN 0 THEN 'Maricopa' WHEN 1 THEN 'Pima' ELSE 'Pinal' END,
               'Petitioner ' || i, 'Respondent ' || i, 'FC2024-' || i,
               CASE WHEN i % 7 = 0 THEN 'archived' ELSE 'active' END, 0,
               strftime('%Y-%m-%dT%H:%M:%fZ', '2020-01-01', '+' || i || ' minutes'),
               strftime('%Y-%m-%dT%H:%M:%fZ', '2020-01-01', '+' || i || ' minutes'),
               'Ana Reyes'
          FROM n`,
      values: [count],
    },
    {
      query: `INSERT INTO drafts (id, case_id, template_type, form_data_json, label, saved_at)
        SELECT id || ':workspace', id, 'noa', '{}', 'workspace', updated_at FROM cases`,
      values: [],
    },
  ];
}

/** Audit entries per statement: each statement stays well inside the bridge's time limit. */
const AUDIT_ENTRIES_PER_STATEMENT = 50_000;

/**
 * `count` audit entries a minute apart, of the kinds the log mostly holds,
 * each on one of the firm's `cases` (in turn), or on none without cases.
 */
export function auditEntryStatements(count: number, cases = 0): Statement[] {
  const statements: Statement[] = [];
  for (let first = 1; first <= count; first += AUDIT_ENTRIES_PER_STATEMENT) {
    const last = Math.min(count, first + AUDIT_ENTRIES_PER_STATEMENT - 1);
    statements.push({
      query: `WITH RECURSIVE n(i) AS (SELECT $1 UNION ALL SELECT i + 1 FROM n WHERE i < $2)
        INSERT INTO audit_log (timestamp, person_id, person_name, action, case_id, details_json)
        SELECT strftime('%Y-%m-%dT%H:%M:%fZ', '2024-01-01', '+' || i || ' minutes'), NULL,
               CASE i % 2 WHEN 0 THEN 'Rosa Delgado-Whitfield' ELSE 'Lee Park' END,
               CASE i % 3 WHEN 0 THEN 'document_generated' WHEN 1 THEN 'workspace_save' ELSE 'case_archived' END,
               CASE WHEN $3 > 0 THEN 'bench-' || (i % $3 + 1) END,
               json_object('fileName', 'NOA_Bench ' || i || '.docx', 'clauseUseCount', i % 9)
          FROM n`,
      values: [first, last, cases],
    });
  }
  return statements;
}
