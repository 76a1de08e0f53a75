// The firm's upcoming dates for the home screen: counted and read a stretch
// at a time as they scroll in, read again whenever the cases are, and all of
// them at once for a calendar file. Each reading counts from the desk's date
// as it is then, so a screen left open overnight moves on with the day.
import { useCallback } from "react";
import { todayCalendarDate } from "../../data/courtCalendar";
import { DataStore } from "../../data/dataStore";
import type { UpcomingDate } from "../../data/upcomingDates";
import { useListAnswer } from "../shared/useListAnswer";

/** Rows per read when every upcoming date is wanted at once. */
const FILE_CHUNK = 500;

// A calendar stored with older rules is counted again before it is read.
async function findUpcoming() {
  await DataStore.recountCalendarsOfOlderRules();
  return DataStore.findUpcomingDates(todayCalendarDate());
}

export async function everyUpcomingDate(): Promise<UpcomingDate[]> {
  const matches = await DataStore.findUpcomingDates(todayCalendarDate());
  const all: UpcomingDate[] = [];
  for (let offset = 0; offset < matches.count; offset += FILE_CHUNK) {
    all.push(...(await matches.page(offset, FILE_CHUNK)));
  }
  return all;
}

export function useUpcomingDates(read: number) {
  const find = useCallback(() => findUpcoming(), []);
  return useListAnswer(find, read);
}
