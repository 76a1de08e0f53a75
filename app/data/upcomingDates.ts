// The firm's upcoming dates across its active cases, read from the stored
// calendar in date order: every deadline not yet met up to the horizon, the
// overdue ones first since they come earliest, and every first permitted day
// and court date from today to the horizon. The screen asks how many there
// are, then reads the stretch it draws.
import { formatCaseTitle } from "./caseTitle";
import { toCalendarEntry, type CalendarEntry, type CalendarRow } from "./caseDates";
import { withDatabaseOr, type Database } from "./connection";
import { addDays, compareCalendarDates } from "./courtCalendar";
import { boundedStretch, NO_LISTED_MATCHES, type ListedMatches } from "./listedMatches";
import { numberOrZero, optionalText, optionalTextAsEmpty, requiredText } from "./rows";

/** How far ahead home looks. */
export const UPCOMING_DAYS = 14;

export interface UpcomingDate extends CalendarEntry {
  caseId: string;
  caseTitle: string;
  caseNumber: string;
  county: string;
  /** A deadline whose last day is before today. */
  overdue: boolean;
}

interface UpcomingRow extends CalendarRow {
  case_id: unknown;
  petitioner_name: unknown;
  respondent_name: unknown;
  case_no: unknown;
  county: unknown;
}

const UPCOMING_FROM = `FROM case_calendar e JOIN cases c ON c.id = e.case_id
 WHERE e.met = 0 AND e.entry_date <= $2 AND (e.kind = 'deadline' OR e.entry_date >= $1)
   AND c.status = 'active'`;

function toUpcomingDate(row: UpcomingRow, today: string): UpcomingDate {
  const entry = toCalendarEntry(row);
  return {
    ...entry,
    caseId: requiredText(row.case_id),
    caseTitle: formatCaseTitle(optionalText(row.petitioner_name), optionalText(row.respondent_name)),
    caseNumber: optionalTextAsEmpty(row.case_no),
    county: optionalTextAsEmpty(row.county),
    overdue: entry.kind === "deadline" && compareCalendarDates(entry.date, today) < 0,
  };
}

async function readStretch(
  db: Database,
  today: string,
  horizon: string,
  stretch: { offset: number; limit: number },
): Promise<UpcomingDate[]> {
  const rows = await db.select<UpcomingRow>(
    `SELECT e.case_id, e.entry_id, e.entry_date, e.entry_time, e.kind, e.label, e.met,
            c.petitioner_name, c.respondent_name, c.case_no, c.county
  ${UPCOMING_FROM}
 ORDER BY e.entry_date, coalesce(e.entry_time, ''), e.case_id, e.entry_id
 LIMIT $3 OFFSET $4`,
    [today, horizon, stretch.limit, stretch.offset],
  );
  return rows.map((row) => toUpcomingDate(row, today));
}

/** The upcoming dates as of `today` ("YYYY-MM-DD"), counted now and read a stretch at a time. */
export function findUpcomingDates(
  today: string,
  days: number = UPCOMING_DAYS,
): Promise<ListedMatches<UpcomingDate>> {
  return withDatabaseOr<ListedMatches<UpcomingDate>>(NO_LISTED_MATCHES, async (db) => {
    const horizon = addDays(today, days);
    const [counted] = await db.select<{ upcoming: unknown }>(`SELECT COUNT(*) AS upcoming ${UPCOMING_FROM}`, [
      today,
      horizon,
    ]);
    const count = numberOrZero(counted?.upcoming);
    return {
      count,
      page: (offset, limit) => {
        const stretch = boundedStretch(count, offset, limit);
        return stretch === null ? Promise.resolve([]) : readStretch(db, today, horizon, stretch);
      },
    };
  });
}

export const upcomingDateOperations = { findUpcomingDates } as const;
