// The "Dates" panel's state: the case's dates as stored with the firm's
// court closures, the form as edited, and the panel's two writes, run one at a
// time: saving the dates, and handing over the calendar file. The file holds
// the dates as stored, so what is on screen is saved first; that way the
// firm's record, its upcoming dates and the person's calendar never disagree.
//
// Every write goes over the stamp the panel last read or wrote. Another desk's
// write in between is met as a conflict: their dates are loaded and shown,
// nothing of theirs is overwritten, and the notice names who wrote.
import { useEffect, useEffectEvent, useMemo, useRef, useState, type RefObject } from "react";
import {
  CaseDatesConflictError,
  caseDatesProblem,
  newCourtDate,
  NO_KEY_DATES,
  type CaseDates,
  type CourtDate,
  type StoredCaseDates,
} from "../../data/caseDates";
import { computeCaseDeadlines, type CaseDeadline } from "../../data/caseDeadlines";
import { todayCalendarDate, type CourtClosure } from "../../data/courtCalendar";
import { DataStore } from "../../data/dataStore";
import { downloadBlob } from "../../docgen/generate";
import { useAuth } from "../auth/AuthProvider";
import { useDownloadOutcome, type DownloadLine } from "../shared/useDownloadOutcome";
import { useStillShown } from "../shared/useStillShown";
import { useTimedMessage } from "../shared/useTimedMessage";
import { calendarFileName, caseCalendarEvents } from "./calendarEvents";
import { buildCalendarFile, CALENDAR_FILE_TYPE, type CalendarEvent } from "./calendarFile";
import {
  caseDatesOfForm,
  courtDatesInOrder,
  deadlinesOfForm,
  formMatches,
  formOfCaseDates,
  type CaseDatesForm,
  type CourtDateField,
  type KeyDateField,
} from "./caseDatesForm";

export const CASE_DATES_TEXTS = {
  loading: "Loading the case's dates…",
  loadFailed: "Could not load the case's dates.",
  saved: "Dates saved.",
  saveFailed: "Could not save the dates.",
  saveBlocked: "Save blocked: the case's dates were updated elsewhere.",
  calendarBlocked: "Nothing was added to the calendar: the case's dates were updated elsewhere.",
  calendarReadFailed: "Could not read the case's dates for the calendar.",
  nothingForCalendar: "There is no unmet deadline, earliest date or court date to add to a calendar.",
  anotherUser: "another user",
} as const;

const SAVED_MS = 4000;

export interface StatusLine {
  kind: "success" | "error";
  text: string;
}

export type CaseDatesLoadState = "loading" | "ready" | "failed";
export type CaseDatesWrite = "save" | "calendar";

interface StoredState {
  dates: CaseDates;
  /** The stamp the next write goes over; null while the case has no dates stored. */
  updatedAt: string | null;
}

const NOTHING_STORED: StoredState = { dates: { keyDates: NO_KEY_DATES, courtDates: [] }, updatedAt: null };

function storedStateOf(stored: StoredCaseDates): StoredState {
  return { dates: { keyDates: stored.keyDates, courtDates: stored.courtDates }, updatedAt: stored.updatedAt };
}

// ---------------------------------------------------------------- loading

function useCaseDatesLoading(
  caseId: string,
  onLoaded: (stored: StoredCaseDates, closures: CourtClosure[]) => void,
) {
  const [loadState, setLoadState] = useState<CaseDatesLoadState>("loading");
  const ticket = useRef(0);
  const shown = useStillShown();

  /** Reads the stored dates and the closures; only the latest read fills the panel. */
  const load = (): Promise<void> => {
    const mine = ++ticket.current;
    const latest = (): boolean => mine === ticket.current && shown.current;
    return Promise.all([DataStore.getCaseDates(caseId), DataStore.listCourtClosures()]).then(
      ([stored, closures]) => {
        if (!latest()) return;
        onLoaded(stored, closures);
        setLoadState("ready");
      },
      () => {
        if (latest()) setLoadState("failed");
      },
    );
  };

  const loadOnEntry = useEffectEvent(() => void load());
  useEffect(() => {
    loadOnEntry();
  }, [caseId]);

  const retry = (): void => {
    setLoadState("loading");
    void load();
  };
  return { loadState, load, retry };
}

// ---------------------------------------------------------------- editing

function useCaseDatesEditing() {
  const [form, setForm] = useState<CaseDatesForm>(() => formOfCaseDates(NOTHING_STORED.dates));
  const changeKeyDate = (key: KeyDateField, value: string): void =>
    setForm((current) => ({ ...current, keyDates: { ...current.keyDates, [key]: value } }));
  const changeServicePlace = (value: string): void =>
    setForm((current) => ({ ...current, servicePlace: value }));
  const addCourtDate = (): void => {
    const { id, label, date } = newCourtDate();
    setForm((current) => ({
      ...current,
      courtDates: [...current.courtDates, { id, label, date, time: "" }],
    }));
  };
  const changeCourtDate = (id: string, field: CourtDateField, value: string): void =>
    setForm((current) => ({
      ...current,
      courtDates: current.courtDates.map((row) => (row.id === id ? { ...row, [field]: value } : row)),
    }));
  const removeCourtDate = (id: string): void =>
    setForm((current) => ({ ...current, courtDates: current.courtDates.filter((row) => row.id !== id) }));
  return { form, setForm, changeKeyDate, changeServicePlace, addCourtDate, changeCourtDate, removeCourtDate };
}

// ---------------------------------------------------------------- writing

interface WritesOptions {
  caseId: string;
  stored: RefObject<StoredState>;
  adoptStored: (next: StoredState) => void;
  reload: () => Promise<void>;
  showStatus: (line: StatusLine | null, durationMs?: number) => void;
}

const failed = (text: string): StatusLine => ({ kind: "error", text });

// The core rejects with a bare string ("database or disk is full"), the store with an Error.
function failureText(failure: unknown, fallback: string): string {
  const text = failure instanceof Error ? failure.message : typeof failure === "string" ? failure : "";
  return text.trim() === "" ? fallback : text;
}

function useCaseDatesWrites({ caseId, stored, adoptStored, reload, showStatus }: WritesOptions) {
  const { user } = useAuth();
  const [running, setRunning] = useState<CaseDatesWrite | null>(null);
  const [updatedBy, setUpdatedBy] = useState<string | null>(null);
  const runningNow = useRef<CaseDatesWrite | null>(null);
  const shown = useStillShown();

  /** Runs `write` unless one runs already: a second press meanwhile is dropped, not queued. */
  const run = async (kind: CaseDatesWrite, write: () => Promise<void>): Promise<void> => {
    if (runningNow.current !== null) return;
    runningNow.current = kind;
    setRunning(kind);
    try {
      await write();
    } finally {
      runningNow.current = null;
      if (shown.current) setRunning(null);
    }
  };

  /** Names who wrote meanwhile and shows the dates they left. */
  const meetConflict = async (writerName: string, statusText: string): Promise<void> => {
    setUpdatedBy(writerName.trim() === "" ? CASE_DATES_TEXTS.anotherUser : writerName);
    showStatus(failed(statusText));
    await reload();
  };

  /** Stores the form's dates; whether they were stored. */
  const store = async (form: CaseDatesForm): Promise<boolean> => {
    const dates = caseDatesOfForm(form);
    const problem = caseDatesProblem(dates);
    if (problem !== null) {
      showStatus(failed(problem));
      return false;
    }
    try {
      const written = await DataStore.saveCaseDates(caseId, dates, {
        expectedUpdatedAt: stored.current.updatedAt,
        id: user?.id ?? null,
        name: user?.name ?? "",
      });
      adoptStored({ dates, updatedAt: written.updatedAt });
      showStatus({ kind: "success", text: CASE_DATES_TEXTS.saved }, SAVED_MS);
      return true;
    } catch (failure) {
      if (failure instanceof CaseDatesConflictError) {
        await meetConflict(failure.updatedByName, CASE_DATES_TEXTS.saveBlocked);
      } else {
        showStatus(failed(failureText(failure, CASE_DATES_TEXTS.saveFailed)));
      }
      return false;
    }
  };

  return { running, updatedBy, dismissUpdatedBy: () => setUpdatedBy(null), run, store, meetConflict };
}

// ---------------------------------------------------------------- calendar file

interface CalendarDownloadOptions {
  caseId: string;
  caseTitle: string;
  stored: RefObject<StoredState>;
  showStatus: (line: StatusLine | null) => void;
  meetConflict: (writerName: string, statusText: string) => Promise<void>;
}

function useCalendarDownload({
  caseId,
  caseTitle,
  stored,
  showStatus,
  meetConflict,
}: CalendarDownloadOptions) {
  const downloads = useDownloadOutcome();

  const handOver = (events: CalendarEvent[]): void => {
    const fileName = calendarFileName(caseTitle);
    try {
      const text = buildCalendarFile(events, new Date());
      downloads.expect(fileName);
      downloadBlob(new Blob([text], { type: CALENDAR_FILE_TYPE }), fileName);
    } catch (failure) {
      downloads.fail(fileName, failure);
    }
  };

  /**
   * The file of the dates as stored now, counted with the closures as they
   * stand now. Dates another desk stored since the panel's last read or write
   * are shown first rather than put into somebody's calendar unseen.
   */
  const downloadStoredDates = async (): Promise<void> => {
    let current: StoredCaseDates;
    let closures: CourtClosure[];
    try {
      [current, closures] = await Promise.all([
        DataStore.getCaseDates(caseId),
        DataStore.listCourtClosures(),
      ]);
    } catch (failure) {
      showStatus(failed(failureText(failure, CASE_DATES_TEXTS.calendarReadFailed)));
      return;
    }
    if (current.updatedAt !== stored.current.updatedAt) {
      await meetConflict(current.updatedByName ?? "", CASE_DATES_TEXTS.calendarBlocked);
      return;
    }
    const deadlines = computeCaseDeadlines(current.keyDates, closures);
    const events = caseCalendarEvents(caseId, caseTitle, deadlines, current.courtDates);
    if (events.length === 0) showStatus(failed(CASE_DATES_TEXTS.nothingForCalendar));
    else handOver(events);
  };

  return { downloadLine: downloads.line, downloadStoredDates };
}

// ---------------------------------------------------------------- the panel's state

export interface CaseDatesView {
  loadState: CaseDatesLoadState;
  retryLoad: () => void;
  form: CaseDatesForm;
  editing: Omit<ReturnType<typeof useCaseDatesEditing>, "form" | "setForm">;
  /** The form differs from the dates as stored. */
  unsaved: boolean;
  /** The deadlines of the dates as edited, counted with the firm's closures. */
  deadlines: CaseDeadline[];
  /** The court dates as edited that have a date, in date order. */
  courtDates: CourtDate[];
  today: string;
  running: CaseDatesWrite | null;
  status: StatusLine | null;
  /** Who stored other dates while these were edited; null when nobody did. */
  updatedBy: string | null;
  dismissUpdatedBy: () => void;
  save: () => void;
  addToCalendar: () => void;
  downloadLine: DownloadLine | null;
}

export function useCaseDates(caseId: string, caseTitle: string): CaseDatesView {
  const { form, setForm, ...editing } = useCaseDatesEditing();
  const [closures, setClosures] = useState<CourtClosure[]>([]);
  const [storedDates, setStoredDates] = useState<CaseDates>(NOTHING_STORED.dates);
  // A ref as well: a write reads the stamp after its awaits, past the render that started it.
  const stored = useRef<StoredState>(NOTHING_STORED);
  const [status, showStatus] = useTimedMessage<StatusLine | null>(null);

  const adoptStored = (next: StoredState): void => {
    stored.current = next;
    setStoredDates(next.dates);
  };
  const loading = useCaseDatesLoading(caseId, (loaded, loadedClosures) => {
    adoptStored(storedStateOf(loaded));
    setForm(formOfCaseDates(loaded));
    setClosures(loadedClosures);
  });
  const writes = useCaseDatesWrites({ caseId, stored, adoptStored, reload: loading.load, showStatus });
  const calendar = useCalendarDownload({
    caseId,
    caseTitle,
    stored,
    showStatus,
    meetConflict: writes.meetConflict,
  });

  const unsaved = !formMatches(form, storedDates);
  const deadlines = useMemo(() => deadlinesOfForm(form, closures), [form, closures]);
  const courtDates = useMemo(() => courtDatesInOrder(caseDatesOfForm(form).courtDates), [form]);

  return {
    loadState: loading.loadState,
    retryLoad: loading.retry,
    form,
    editing,
    unsaved,
    deadlines,
    courtDates,
    today: todayCalendarDate(),
    running: writes.running,
    status,
    updatedBy: writes.updatedBy,
    dismissUpdatedBy: writes.dismissUpdatedBy,
    save: () => void writes.run("save", async () => void (await writes.store(form))),
    addToCalendar: () =>
      void writes.run("calendar", async () => {
        if (unsaved && !(await writes.store(form))) return;
        await calendar.downloadStoredDates();
      }),
    downloadLine: calendar.downloadLine,
  };
}
