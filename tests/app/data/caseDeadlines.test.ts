import { describe, expect, it } from "vitest";
import {
  type CaseDeadline,
  type CaseKeyDates,
  computeCaseDeadlines,
  isServicePlace,
} from "../../../app/data/caseDeadlines";
import { type CourtClosure } from "../../../app/data/courtCalendar";

const none: CaseKeyDates = {
  petitionFiled: null,
  respondentServed: null,
  servicePlace: null,
  responseFiled: null,
  disclosureServed: null,
};

function datesOf(deadlines: readonly CaseDeadline[]): Record<string, string> {
  return Object.fromEntries(deadlines.map((deadline) => [deadline.id, deadline.date]));
}

function find(deadlines: readonly CaseDeadline[], id: CaseDeadline["id"]): CaseDeadline {
  const found = deadlines.find((deadline) => deadline.id === id);
  if (found === undefined) throw new Error(`no ${id} deadline`);
  return found;
}

describe("computeCaseDeadlines", () => {
  it("gives every deadline of a case served in Arizona, with its rule and how it was counted", () => {
    const deadlines = computeCaseDeadlines(
      {
        petitionFiled: "2027-01-04",
        respondentServed: "2027-03-03",
        servicePlace: "arizona",
        responseFiled: null,
        disclosureServed: null,
      },
      [],
    );
    expect(deadlines).toEqual([
      {
        id: "service",
        label: "Serve the petition",
        date: "2027-05-04",
        kind: "deadline",
        rule: "Ariz. R. Fam. Law P. 40(i)",
        counting:
          "120 days after the petition was filed on Jan 4, 2027; day 120, May 4, 2027, is a court day; " +
          "served on Mar 3, 2027",
        met: true,
      },
      {
        id: "response",
        label: "Response due",
        date: "2027-03-23",
        kind: "deadline",
        rule: "Ariz. R. Fam. Law P. 24.1",
        counting: "20 days after service on Mar 3, 2027 (in Arizona); day 20, Mar 23, 2027, is a court day",
        met: false,
      },
      {
        id: "default",
        label: "Default may be applied for",
        date: "2027-03-24",
        kind: "earliest",
        rule: "Ariz. R. Fam. Law P. 44(a)",
        counting: "After the response's last day, Mar 23, 2027: from Mar 24, 2027",
        met: false,
      },
      {
        // Day 60 is a Sunday, so the period runs through Monday and the decree
        // may be entered from Tuesday.
        id: "decree",
        label: "Decree may be entered",
        date: "2027-05-04",
        kind: "earliest",
        rule: "A.R.S. § 25-329",
        counting:
          "60 days after service on Mar 3, 2027; day 60, May 2, 2027, is a Sunday; " +
          "so it runs to the next court day, May 3, 2027; the period must run first: from May 4, 2027",
        met: false,
      },
    ]);
  });

  // Each row's dates worked out on a calendar by hand.
  it.each<[string, CaseKeyDates, CourtClosure[], Record<string, string>]>([
    ["nothing entered", none, [], {}],
    ["filed, not yet served", { ...none, petitionFiled: "2027-01-04" }, [], { service: "2027-05-04" }],
    [
      "120 days for service ending on a leap day",
      { ...none, petitionFiled: "2027-11-01" },
      [],
      { service: "2028-02-29" },
    ],
    [
      "served outside Arizona: 30 days; day 60 a Friday, so the decree waits for Monday",
      { ...none, respondentServed: "2027-03-01", servicePlace: "outside_arizona" },
      [],
      { response: "2027-03-31", default: "2027-04-01", decree: "2027-05-03" },
    ],
    [
      "acceptance of service: 20 days, ending on July 4 (a Sunday) and its observed Monday",
      { ...none, respondentServed: "2027-06-14", servicePlace: "acceptance" },
      [],
      { response: "2027-07-06", default: "2027-07-07", decree: "2027-08-16" },
    ],
    [
      "response filed: no default; disclosure 40 days after the filing",
      { ...none, respondentServed: "2027-03-03", servicePlace: "arizona", responseFiled: "2027-03-19" },
      [],
      { response: "2027-03-23", decree: "2027-05-04", disclosure: "2027-04-28" },
    ],
    [
      "over Christmas, a Sunday and a firm closure",
      {
        ...none,
        respondentServed: "2027-10-25",
        servicePlace: "outside_arizona",
        responseFiled: "2027-11-15",
        disclosureServed: null,
      },
      [{ date: "2027-12-27", reason: "Clerk's office closed by court order" }],
      { response: "2027-11-24", decree: "2027-12-29", disclosure: "2027-12-28" },
    ],
    [
      "a response filed before any service date: disclosure, but nothing counted from service",
      { ...none, petitionFiled: "2027-01-04", responseFiled: "2027-02-01" },
      [],
      { service: "2027-05-04", disclosure: "2027-03-15" },
    ],
  ])("%s", (_case, dates, closures, expected) => {
    expect(datesOf(computeCaseDeadlines(dates, closures))).toEqual(expected);
  });

  it.each<[CaseKeyDates["servicePlace"], string]>([
    ["arizona", "2027-03-22"], // day 20 is Sunday, Mar 21
    ["outside_arizona", "2027-03-31"],
    ["acceptance", "2027-03-22"], // the shorter period
    [null, "2027-03-22"], // the shorter period
  ])("a response after service on Mar 1, 2027 (%s) is due %s", (servicePlace, due) => {
    const dates = { ...none, respondentServed: "2027-03-01", servicePlace };
    expect(find(computeCaseDeadlines(dates, []), "response").date).toBe(due);
  });

  it("says in the counting line when the shorter period was chosen for want of a rule or a place", () => {
    const accepted = computeCaseDeadlines(
      { ...none, respondentServed: "2027-06-14", servicePlace: "acceptance" },
      [],
    );
    expect(find(accepted, "response").counting).toBe(
      "20 days after acceptance of service on Jun 14, 2027 (the rules set 20 days in Arizona and 30 outside it " +
        "but not which an acceptance takes; the shorter is used); day 20, Jul 4, 2027, is Independence Day; " +
        "Jul 5, 2027 is Independence Day (observed); so it runs to the next court day, Jul 6, 2027",
    );
    expect(find(accepted, "decree").counting).toMatch(
      /^60 days after acceptance of service on Jun 14, 2027;/,
    );

    const unplaced = computeCaseDeadlines({ ...none, respondentServed: "2027-03-03" }, []);
    expect(find(unplaced, "response").counting).toContain("place of service not entered");
  });

  it("names every closed day a deadline ran past, the firm's closure with its reason", () => {
    const deadlines = computeCaseDeadlines(
      {
        ...none,
        respondentServed: "2027-10-25",
        servicePlace: "outside_arizona",
        responseFiled: "2027-11-15",
        disclosureServed: null,
      },
      [{ date: "2027-12-27", reason: "Clerk's office closed by court order" }],
    );
    expect(find(deadlines, "disclosure").counting).toBe(
      "40 days after the response was filed on Nov 15, 2027; day 40, Dec 25, 2027, is Christmas Day; " +
        "Dec 26, 2027 is a Sunday; Dec 27, 2027 is a court closure (Clerk's office closed by court order); " +
        "so it runs to the next court day, Dec 28, 2027",
    );
    expect(find(deadlines, "decree").counting).toBe(
      "60 days after service on Oct 25, 2027; day 60, Dec 24, 2027, is Christmas Day (observed); " +
        "Dec 25, 2027 is Christmas Day; Dec 26, 2027 is a Sunday; " +
        "Dec 27, 2027 is a court closure (Clerk's office closed by court order); " +
        "so it runs to the next court day, Dec 28, 2027; the period must run first: from Dec 29, 2027",
    );
  });

  it("moves an earliest date off a closed day, saying so", () => {
    const deadlines = computeCaseDeadlines(
      { ...none, respondentServed: "2027-03-01", servicePlace: "outside_arizona" },
      [],
    );
    expect(find(deadlines, "decree").counting).toBe(
      "60 days after service on Mar 1, 2027; day 60, Apr 30, 2027, is a court day; the period must run first: " +
        "May 1, 2027 is a Saturday; May 2, 2027 is a Sunday; so from the next court day, May 3, 2027",
    );
    // The response ends on a Friday, so a default waits for Monday.
    const friday = computeCaseDeadlines(
      { ...none, respondentServed: "2027-03-06", servicePlace: "arizona" },
      [],
    );
    expect(find(friday, "response").date).toBe("2027-03-26");
    expect(find(friday, "default")).toMatchObject({
      date: "2027-03-29",
      counting:
        "After the response's last day, Mar 26, 2027: Mar 27, 2027 is a Saturday; Mar 28, 2027 is a Sunday; " +
        "so from the next court day, Mar 29, 2027",
    });
  });

  it("marks service and the response met once their dates are entered, noting a late one", () => {
    const onTime = computeCaseDeadlines(
      {
        petitionFiled: "2027-01-04",
        respondentServed: "2027-03-03",
        servicePlace: "arizona",
        responseFiled: "2027-03-19",
        disclosureServed: null,
      },
      [],
    );
    expect(find(onTime, "service").met).toBe(true);
    expect(find(onTime, "response")).toMatchObject({ met: true });
    expect(find(onTime, "response").counting).toMatch(/; response filed on Mar 19, 2027$/);
    expect(onTime.map((deadline) => deadline.id)).toEqual(["service", "response", "decree", "disclosure"]);
    expect(find(onTime, "decree").met).toBe(false);
    expect(find(onTime, "disclosure").met).toBe(false);

    const late = computeCaseDeadlines(
      {
        petitionFiled: "2027-01-04",
        respondentServed: "2027-06-01",
        servicePlace: "arizona",
        responseFiled: "2027-06-30",
        disclosureServed: null,
      },
      [],
    );
    expect(find(late, "service").counting).toMatch(/; served on Jun 1, 2027, after this date$/);
    // Served Jun 1: due Jun 21; filed Jun 30.
    expect(find(late, "response").counting).toMatch(/; response filed on Jun 30, 2027, after this date$/);

    const unserved = computeCaseDeadlines({ ...none, petitionFiled: "2027-01-04" }, []);
    expect(find(unserved, "service").met).toBe(false);

    // Response filed Mar 19: disclosure due Apr 28, met by the disclosure served.
    const answered = {
      ...none,
      respondentServed: "2027-03-03",
      servicePlace: "arizona",
      responseFiled: "2027-03-19",
    } as const;
    const disclosed = computeCaseDeadlines({ ...answered, disclosureServed: "2027-04-20" }, []);
    expect(find(disclosed, "disclosure")).toMatchObject({ date: "2027-04-28", met: true });
    expect(find(disclosed, "disclosure").counting).toMatch(/; disclosure served on Apr 20, 2027$/);
    const lateDisclosure = computeCaseDeadlines({ ...answered, disclosureServed: "2027-05-03" }, []);
    expect(find(lateDisclosure, "disclosure").counting).toMatch(
      /; disclosure served on May 3, 2027, after this date$/,
    );
  });

  it("refuses a date that is not a calendar date, naming the field", () => {
    expect(() => computeCaseDeadlines({ ...none, respondentServed: "2027-02-30" }, [])).toThrow(
      /respondentServed/,
    );
    expect(() => computeCaseDeadlines({ ...none, petitionFiled: "3/3/2027" }, [])).toThrow(RangeError);
    expect(() =>
      computeCaseDeadlines({ ...none, petitionFiled: "2027-01-04" }, [{ date: "2027-13-01", reason: "x" }]),
    ).toThrow(RangeError);
  });
});

describe("isServicePlace", () => {
  it("accepts the three places and nothing else", () => {
    expect(["arizona", "outside_arizona", "acceptance"].every(isServicePlace)).toBe(true);
    expect([null, "", "Arizona", "publication", 1].some(isServicePlace)).toBe(false);
  });
});
