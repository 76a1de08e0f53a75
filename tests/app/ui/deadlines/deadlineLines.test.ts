// How a calendar date reads on a case card and in the upcoming list.
import { describe, expect, it } from "vitest";
import {
  isOverdue,
  listedDateText,
  nextDateLine,
  type ListedDate,
} from "../../../../app/ui/deadlines/deadlineLines";

const today = "2027-03-19";

describe("a listed date", () => {
  it.each<[string, ListedDate, string]>([
    [
      "a deadline ahead",
      { date: "2027-03-23", kind: "deadline", label: "Response due" },
      "Next: Response due, Mar 23, 2027",
    ],
    [
      "a deadline due today",
      { date: "2027-03-19", kind: "deadline", label: "Response due" },
      "Next: Response due, Mar 19, 2027",
    ],
    [
      "a deadline past",
      { date: "2027-03-18", kind: "deadline", label: "Serve the petition" },
      "Overdue: Serve the petition, Mar 18, 2027",
    ],
    [
      "a first permitted day",
      { date: "2027-05-04", kind: "earliest", label: "Decree may be entered" },
      "Next: Decree may be entered on or after May 4, 2027",
    ],
    [
      "a court date with its time",
      { date: "2027-04-26", time: "09:30", kind: "court_date", label: "Trial" },
      "Next: Trial, Apr 26, 2027 at 09:30",
    ],
  ])("reads %s as the card says it", (_name, entry, line) => {
    expect(nextDateLine(entry, today)).toBe(line);
  });

  it("is overdue only as a deadline whose day has passed", () => {
    expect(isOverdue({ date: "2027-03-01", kind: "earliest", label: "x" }, today)).toBe(false);
    expect(isOverdue({ date: "2027-03-01", kind: "court_date", label: "x" }, today)).toBe(false);
    expect(isOverdue({ date: "2027-03-01", kind: "deadline", label: "x" }, today)).toBe(true);
    expect(listedDateText({ date: "not a date", kind: "deadline", label: "x" })).toBe("not a date");
  });
});
