// The deadlines that follow from a family case's key dates, each with the rule
// it comes from and a line saying how it was counted, so that a paralegal can
// check the date by hand rather than trust it.
//
// Two kinds: a deadline is the last day to act; an "earliest" date is the first
// day something may be done, after a period has run. An earliest date is the
// first court day after the period's end: the day after a Friday's end is no day
// to file, and acting a day late on a waiting period costs nothing.
//
// Rule 4 adds days after service by mail of a later paper under Rule 43. None
// of these periods runs from such service: the response and the decree's wait
// run from service of process on the petition (Rules 40 to 42, certified mail
// outside Arizona included, or an acceptance), the disclosure from the filing
// of the response. So no mail days are ever added here.
import {
  type ClosedDay,
  type CourtClosure,
  type PeriodCount,
  compareCalendarDates,
  countPeriod,
  firstCourtDayAfter,
  formatCalendarDate,
  isCalendarDate,
} from "./courtCalendar";

export const SERVICE_PLACES = [
  { id: "arizona", label: "In Arizona" },
  { id: "outside_arizona", label: "Outside Arizona" },
  { id: "acceptance", label: "Acceptance of service" },
] as const;

export type ServicePlace = (typeof SERVICE_PLACES)[number]["id"];

export function isServicePlace(value: unknown): value is ServicePlace {
  return SERVICE_PLACES.some((place) => place.id === value);
}

/** The dates a case's deadlines are counted from, and the acts that meet them; null when not yet entered. */
export interface CaseKeyDates {
  petitionFiled: string | null;
  respondentServed: string | null;
  servicePlace: ServicePlace | null;
  responseFiled: string | null;
  /** The initial disclosure served: the one deadline no other date meets. */
  disclosureServed: string | null;
}

export const DEADLINE_IDS = ["service", "response", "default", "decree", "disclosure"] as const;

export type DeadlineId = (typeof DEADLINE_IDS)[number];

export type DeadlineKind = "deadline" | "earliest";

export interface CaseDeadline {
  id: DeadlineId;
  label: string;
  date: string;
  kind: DeadlineKind;
  rule: string;
  counting: string;
  /** A later date entered on the case satisfies it: served, or the response filed. */
  met: boolean;
}

export const DEADLINES_CHECK_NOTE = "Computed from the rules; check it against the court's orders.";

interface DeadlineRule {
  label: string;
  kind: DeadlineKind;
  rule: string;
  days: number | Readonly<Record<ServicePlace, number>> | null;
}

// Every period and citation. The response rule sets 20 days after service in
// Arizona and 30 outside it, and does not say which an acceptance of service
// takes; the shorter period is used for it, and when the place is not entered.
// A default may be applied for once the response time has run (no days of its
// own); a decree may not be entered until 60 days after service or acceptance.
// Rule 4(a) reaches a statute's periods too, so when day 60 is a closed day the
// wait runs on to the next court day, and the decree waits a day more: the
// later of the two readings, which is the safe one for a first permitted day.
export const DEADLINE_RULES = {
  service: { label: "Serve the petition", kind: "deadline", rule: "Ariz. R. Fam. Law P. 40(i)", days: 120 },
  response: {
    label: "Response due",
    kind: "deadline",
    rule: "Ariz. R. Fam. Law P. 24.1",
    days: { arizona: 20, outside_arizona: 30, acceptance: 20 },
  },
  default: {
    label: "Default may be applied for",
    kind: "earliest",
    rule: "Ariz. R. Fam. Law P. 44(a)",
    days: null,
  },
  decree: { label: "Decree may be entered", kind: "earliest", rule: "A.R.S. § 25-329", days: 60 },
  disclosure: {
    label: "Initial disclosure due",
    kind: "deadline",
    rule: "Ariz. R. Fam. Law P. 49(b)(1)",
    days: 40,
  },
} as const satisfies Record<DeadlineId, DeadlineRule>;

// When no place is entered the response is counted as if served in Arizona.
const SHORTER_PLACE: ServicePlace = "arizona";

const fmt = formatCalendarDate;

function closedText(day: ClosedDay): string {
  switch (day.kind) {
    case "weekend":
      return `a ${day.reason}`;
    case "legal_holiday":
      return day.reason;
    case "closure":
      return `a court closure (${day.reason})`;
  }
}

function passedOverText(days: readonly ClosedDay[]): string {
  return days.map((day) => `${fmt(day.date)} is ${closedText(day)}`).join("; ");
}

// "20 days after service on Mar 3, 2027 (in Arizona); day 20, Mar 21, 2027, is a
// Sunday; so it runs to the next court day, Mar 22, 2027"
function periodText(event: string, note: string | null, count: PeriodCount): string {
  const skipped = count.shortPeriod ? ", not counting Saturdays, Sundays or legal holidays" : "";
  const head = `${count.days} days after ${event} on ${fmt(count.from)}${note === null ? "" : ` (${note})`}${skipped}`;
  const [lastDay, ...after] = count.passedOver;
  const landing = `day ${count.days}, ${fmt(count.lastDay)}, is`;
  if (lastDay === undefined) return `${head}; ${landing} a court day`;
  const more = after.length === 0 ? "" : `; ${passedOverText(after)}`;
  return `${head}; ${landing} ${closedText(lastDay)}${more}; so it runs to the next court day, ${fmt(count.due)}`;
}

function fromText(next: { date: string; passedOver: ClosedDay[] }): string {
  if (next.passedOver.length === 0) return `from ${fmt(next.date)}`;
  return `${passedOverText(next.passedOver)}; so from the next court day, ${fmt(next.date)}`;
}

function doneText(what: string, done: string, due: string): string {
  const late = compareCalendarDates(done, due) > 0 ? ", after this date" : "";
  return `; ${what} on ${fmt(done)}${late}`;
}

function responseTerms(place: ServicePlace | null): { days: number; event: string; note: string } {
  const days = DEADLINE_RULES.response.days;
  switch (place) {
    case "arizona":
      return { days: days.arizona, event: "service", note: "in Arizona" };
    case "outside_arizona":
      return { days: days.outside_arizona, event: "service", note: "outside Arizona" };
    case "acceptance":
      return {
        days: days.acceptance,
        event: "acceptance of service",
        note: "the rules set 20 days in Arizona and 30 outside it but not which an acceptance takes; the shorter is used",
      };
    case null:
      return {
        days: days[SHORTER_PLACE],
        event: "service",
        note: "place of service not entered; the shorter, in-Arizona period is used",
      };
  }
}

function deadline(id: DeadlineId, date: string, counting: string, met: boolean): CaseDeadline {
  const { label, kind, rule } = DEADLINE_RULES[id];
  return { id, label, date, kind, rule, counting, met };
}

function checkedDate(field: keyof CaseKeyDates, value: string | null): string | null {
  if (value !== null && !isCalendarDate(value)) {
    throw new RangeError(`${field} is not a calendar date (YYYY-MM-DD): ${JSON.stringify(value)}`);
  }
  return value;
}

/**
 * The deadlines and earliest dates that follow from the dates entered, in the
 * order of DEADLINE_IDS. A deadline whose starting date is not entered is left
 * out, as is the default once a response is filed.
 */
export function computeCaseDeadlines(dates: CaseKeyDates, closures: readonly CourtClosure[]): CaseDeadline[] {
  const filed = checkedDate("petitionFiled", dates.petitionFiled);
  const served = checkedDate("respondentServed", dates.respondentServed);
  const responded = checkedDate("responseFiled", dates.responseFiled);
  const disclosed = checkedDate("disclosureServed", dates.disclosureServed);
  const deadlines: CaseDeadline[] = [];

  if (filed !== null) {
    const count = countPeriod(filed, DEADLINE_RULES.service.days, closures);
    const servedText = served === null ? "" : doneText("served", served, count.due);
    deadlines.push(
      deadline(
        "service",
        count.due,
        periodText("the petition was filed", null, count) + servedText,
        served !== null,
      ),
    );
  }

  if (served !== null) {
    const terms = responseTerms(dates.servicePlace);
    const response = countPeriod(served, terms.days, closures);
    const respondedText = responded === null ? "" : doneText("response filed", responded, response.due);
    deadlines.push(
      deadline(
        "response",
        response.due,
        periodText(terms.event, terms.note, response) + respondedText,
        responded !== null,
      ),
    );

    if (responded === null) {
      const next = firstCourtDayAfter(response.due, closures);
      deadlines.push(
        deadline(
          "default",
          next.date,
          `After the response's last day, ${fmt(response.due)}: ${fromText(next)}`,
          false,
        ),
      );
    }

    const wait = countPeriod(served, DEADLINE_RULES.decree.days, closures);
    const next = firstCourtDayAfter(wait.due, closures);
    const event = dates.servicePlace === "acceptance" ? "acceptance of service" : "service";
    const counting = `${periodText(event, null, wait)}; the period must run first: ${fromText(next)}`;
    deadlines.push(deadline("decree", next.date, counting, false));
  }

  if (responded !== null) {
    const count = countPeriod(responded, DEADLINE_RULES.disclosure.days, closures);
    const disclosedText = disclosed === null ? "" : doneText("disclosure served", disclosed, count.due);
    deadlines.push(
      deadline(
        "disclosure",
        count.due,
        periodText("the response was filed", null, count) + disclosedText,
        disclosed !== null,
      ),
    );
  }

  return deadlines;
}
