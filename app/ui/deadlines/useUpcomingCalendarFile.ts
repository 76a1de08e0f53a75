// Saves every upcoming date of the firm as one calendar file, through the
// download line. One file at a time: a second press while the first is being
// made makes nothing more.
import { useCallback, useRef, useState } from "react";
import { downloadBlob } from "../../docgen/generate";
import { useDownloadOutcome } from "../shared/useDownloadOutcome";
import { useStillShown } from "../shared/useStillShown";
import { buildCalendarFile, CALENDAR_FILE_TYPE } from "./calendarFile";
import { upcomingCalendarEvents } from "./calendarEvents";
import { everyUpcomingDate } from "./useUpcomingDates";

export const UPCOMING_CALENDAR_FILE_NAME = "upcoming-deadlines.ics";

export function useUpcomingCalendarFile() {
  const downloads = useDownloadOutcome();
  const [saving, setSaving] = useState(false);
  const busy = useRef(false);
  const shown = useStillShown();

  const save = useCallback(async (): Promise<void> => {
    if (busy.current) return;
    busy.current = true;
    setSaving(true);
    try {
      const events = upcomingCalendarEvents(await everyUpcomingDate());
      const blob = new Blob([buildCalendarFile(events, new Date())], { type: CALENDAR_FILE_TYPE });
      downloads.expect(UPCOMING_CALENDAR_FILE_NAME);
      downloadBlob(blob, UPCOMING_CALENDAR_FILE_NAME);
    } catch (error) {
      downloads.fail(UPCOMING_CALENDAR_FILE_NAME, error);
    } finally {
      busy.current = false;
      if (shown.current) setSaving(false);
    }
  }, [downloads, shown]);

  return { save, saving, line: downloads.line };
}
