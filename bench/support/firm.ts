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

/** Rows per insert of the case calendars: well inside the engine's limit on bound values. */
const CALENDAR_ROWS_PER_STATEMENT = 400;

/**
 * Key dates for each of the firm's first `count` cases, spread over the half
 * year before `today` so that the firm always has dates due and overdue, and
 * the calendar they come to, counted by the application's own rules: the
 * statements that store both, as the case workspace would.
 */
export async function caseDateStatements(count: number, today: string): Promise<Statement[]> {
  const { calendarEntries, NO_KEY_DATES } = await import("../../app/data/caseDates");
  const { addDays } = await import("../../app/data/courtCalendar");
  const dateRows: unknown[][] = [];
  const calendarRows: unknown[][] = [];
  for (let i = 1; i <= count; i++) {
    const filed = addDays(today, -(i % 180));
    const keyDates = {
      ...NO_KEY_DATES,
      petitionFiled: filed,
      respondentServed: i % 3 === 0 ? null : addDays(filed, 9),
      servicePlace: i % 3 === 0 ? null : i % 2 === 0 ? ("arizona" as const) : ("outside_arizona" as const),
      responseFiled: i % 5 === 0 && i % 3 !== 0 ? addDays(filed, 25) : null,
    };
    const courtDates =
      i % 4 === 0
        ? [
            {
              id: `hearing-${i}`,
              label: "Resolution management conference",
              date: addDays(today, i % 30),
              time: "09:00",
            },
          ]
        : [];
    const caseId = `bench-${i}`;
    dateRows.push([
      caseId,
      keyDates.petitionFiled,
      keyDates.respondentServed,
      keyDates.servicePlace,
      keyDates.responseFiled,
      JSON.stringify(courtDates),
      "2024-01-01T00:00:00.000Z",
    ]);
    for (const entry of calendarEntries({ keyDates, courtDates }, []))
      calendarRows.push([
        caseId,
        entry.entryId,
        entry.date,
        entry.time,
        entry.kind,
        entry.label,
        entry.met ? 1 : 0,
      ]);
  }
  return [
    ...batchedInserts(
      "case_dates (case_id, petition_filed, respondent_served, service_place, response_filed, court_dates_json, updated_at)",
      dateRows,
    ),
    ...batchedInserts(
      "case_calendar (case_id, entry_id, entry_date, entry_time, kind, label, met)",
      calendarRows,
    ),
  ];
}

function batchedInserts(target: string, rows: readonly unknown[][]): Statement[] {
  const statements: Statement[] = [];
  for (let start = 0; start < rows.length; start += CALENDAR_ROWS_PER_STATEMENT) {
    const values: unknown[] = [];
    const tuples = rows.slice(start, start + CALENDAR_ROWS_PER_STATEMENT).map((row) => {
      const first = values.length;
      values.push(...row);
      return `(${row.map((_, index) => `$${first + index + 1}`).join(", ")})`;
    });
    statements.push({ query: `INSERT INTO ${target} VALUES ${tuples.join(", ")}`, values });
  }
  return statements;
}
