// The "Court closures" card's state and its writes. One write at a time: a
// second click while one runs is ignored, so a double click on "Add closure"
// adds once and leaves one audit entry. After every write, whether it held
// or not, the list is read again, so that it shows what the firm's database
// holds and not what this desk believes it holds.
import { useCallback, useEffect, useRef, useState } from "react";
import { courtClosureProblem } from "../../data/caseDates";
import { closedDay, formatCalendarDate, isCalendarDate, type CourtClosure } from "../../data/courtCalendar";
import { DataStore } from "../../data/dataStore";
import { failureText } from "../../data/results";
import { useAuth } from "../auth/AuthProvider";
import type { SettingsStatus } from "../settings/settingsRules";
import { useStillShown } from "../shared/useStillShown";
import { useTimedMessage } from "../shared/useTimedMessage";

const SUCCESS_MS = 6000;

export const CLOSURES_UNREADABLE =
  "Could not read the court closures. The list shows what was read before; reopen Settings to try again.";

export interface ClosureForm {
  /** "YYYY-MM-DD" as the date field gives it, or "" until a whole date is picked. */
  date: string;
  reason: string;
}

const EMPTY_FORM: ClosureForm = { date: "", reason: "" };

// "Independence Day (observed)" reads badly inside a parenthesis of its own.
function holidayName(name: string): string {
  return name.replace(/ \(observed\)$/, ", observed");
}

/**
 * What the court already makes of the day, before anyone enters it: a
 * weekend or a legal holiday is closed without an entry, and an entered date
 * would only take a new reason. Null for an ordinary court day.
 */
function alreadyClosedNote(date: string, entered: readonly CourtClosure[]): string | null {
  if (!isCalendarDate(date)) return null;
  const when = formatCalendarDate(date);
  const day = closedDay(date, []);
  if (day?.kind === "legal_holiday")
    return `${when} is already a court holiday (${holidayName(day.reason)}): deadlines already move past it. You may still add it to keep the firm's list complete.`;
  if (day?.kind === "weekend")
    return `${when} is a ${day.reason}: the court is already closed and deadlines already move past it. You may still add it.`;
  const existing = entered.find((closure) => closure.date === date);
  if (existing !== undefined)
    return `${when} is already entered (${existing.reason}); adding it again gives it the new reason.`;
  return null;
}

/** The success line of an add; `replaced` is the reason the date had before, if it was entered. */
function closureAdded(closure: CourtClosure, replaced: string | null): SettingsStatus {
  const when = formatCalendarDate(closure.date);
  const reason = closure.reason.trim();
  if (replaced === reason) return { text: `${when} stays entered (${reason}).`, tone: "success" };
  if (replaced !== null)
    return { text: `${when} now reads “${reason}” in place of “${replaced}”.`, tone: "success" };
  const day = closedDay(closure.date, []);
  const moved =
    day === null
      ? "Deadlines whose last day falls on it now run to the next court day."
      : "The court was already closed that day, so no deadline moved.";
  return { text: `Added ${when} (${reason}). ${moved}`, tone: "success" };
}

function closureRemoved(date: string): SettingsStatus {
  const when = formatCalendarDate(date);
  const moved =
    closedDay(date, []) === null
      ? "Deadlines whose last day falls on it are due that day again."
      : "The court is still closed that day, so no deadline moved.";
  return { text: `Removed the closure of ${when}. ${moved}`, tone: "success" };
}

/** What removing the closure of `date` does, as its confirmation says it. */
export function removalMessage(date: string): string {
  const when = formatCalendarDate(date);
  return closedDay(date, []) === null
    ? `A deadline whose last day is ${when} will be due that day again, for every case.`
    : `The court stays closed on ${when} without the entry, so no deadline moves.`;
}

// Every change is one transaction: a refused one leaves every case as it was.
function writeFailed(what: string, failure: unknown): SettingsStatus {
  const reason = failureText(failure).trim().replace(/\.+$/, "");
  return {
    text: `${what}${reason === "" ? "" : `: ${reason}`}. Nothing was changed.`,
    tone: "error",
  };
}

// A list that cannot be read is null: the card says so and keeps what it showed.
async function readClosures(): Promise<CourtClosure[] | null> {
  try {
    return await DataStore.listCourtClosures();
  } catch {
    return null;
  }
}

export type ClosureWrite = "add" | "remove";

export function useCourtClosures() {
  const { user } = useAuth();
  const shown = useStillShown();
  const [closures, setClosures] = useState<CourtClosure[] | null>(null);
  const [unreadable, setUnreadable] = useState(false);
  const [form, setForm] = useState<ClosureForm>(EMPTY_FORM);
  const [writing, setWriting] = useState<ClosureWrite | null>(null);
  const [status, show] = useTimedMessage<SettingsStatus | null>(null);
  const busy = useRef(false);
  const reads = useRef(0);

  // Only the latest read may fill the list: an older one answering late would show a list already changed.
  const showRead = useCallback(
    (read: number, found: CourtClosure[] | null): void => {
      if (!shown.current || read !== reads.current) return;
      if (found === null) {
        setUnreadable(true);
        return;
      }
      setClosures(found);
      setUnreadable(false);
    },
    [shown],
  );

  useEffect(() => {
    const read = ++reads.current;
    void readClosures().then((found) => showRead(read, found));
  }, [showRead]);

  const readAgain = async (): Promise<void> => {
    const read = ++reads.current;
    showRead(read, await readClosures());
  };

  const actor = { id: user?.id ?? null, name: user?.name ?? "" };

  // Runs `work` unless another write is under way; its answer becomes the
  // status line. The write counts as under way until the list is read again,
  // so that a click meanwhile finds the form and the list as they now are.
  const write = async (
    kind: ClosureWrite,
    work: () => Promise<SettingsStatus>,
    whenHeld: () => void = () => {},
  ): Promise<boolean> => {
    if (busy.current) return false;
    busy.current = true;
    setWriting(kind);
    try {
      const outcome = await work();
      if (!shown.current) return false;
      const held = outcome.tone === "success";
      if (held) whenHeld();
      show(outcome, held ? SUCCESS_MS : undefined);
      await readAgain();
      return held;
    } finally {
      busy.current = false;
      if (shown.current) setWriting(null);
    }
  };

  const add = async (): Promise<void> => {
    if (busy.current) return;
    const closure: CourtClosure = { date: form.date, reason: form.reason };
    const problem = courtClosureProblem(closure);
    if (problem !== null) {
      show({ text: problem, tone: "error" });
      return;
    }
    const replaced = closures?.find((entered) => entered.date === closure.date)?.reason ?? null;
    await write(
      "add",
      async () => {
        try {
          await DataStore.addCourtClosure(closure, actor);
          return closureAdded(closure, replaced);
        } catch (failure) {
          return writeFailed(`Could not add the closure of ${formatCalendarDate(closure.date)}`, failure);
        }
      },
      // What was typed while the closure was being added is kept.
      () =>
        setForm((current) =>
          current.date === closure.date && current.reason === closure.reason ? EMPTY_FORM : current,
        ),
    );
  };

  const remove = (date: string): Promise<boolean> =>
    write("remove", async () => {
      try {
        await DataStore.removeCourtClosure(date, actor);
        return closureRemoved(date);
      } catch (failure) {
        return writeFailed(`Could not remove the closure of ${formatCalendarDate(date)}`, failure);
      }
    });

  return {
    closures,
    unreadable,
    form,
    setDate: (date: string) => setForm((current) => ({ ...current, date })),
    setReason: (reason: string) => setForm((current) => ({ ...current, reason })),
    note: alreadyClosedNote(form.date, closures ?? []),
    writing,
    status,
    add,
    remove,
  };
}
