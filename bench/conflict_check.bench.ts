// The conflict check at intake, per keystroke: what the case workspace works
// out again when one letter of a party's, the client's or the opposing
// party's name changes (the names read from the form, the changed name looked
// up, the matches ranked), with 10,000 other cases against an empty firm,
// measured in the same run. The other cases carry varied names in which the
// common given and family names come back often, as in a real firm, so a
// typed "Maria Garcia" has many people to be compared with.
//
//   npx vite-node bench/conflict_check.bench.ts
import { formatCaseTitle } from "../app/data/caseTitle";
import { peopleOfCase, type OtherCasePerson } from "../app/data/conflictCheck";
import type { WorkspaceFormInput } from "../app/data/workspaceForm";
import {
  caseNamesOfForm,
  namesAnybody,
  prepareConflictCheck,
  type ConflictCheck,
} from "../app/ui/workspace/conflictCheck";
import { median, percentile, reportSeries, type Measured } from "./support/figures";

const OTHER_CASES = 10_000;
const ROUNDS = 20;
const FRAME_MS = 1000 / 60;

// Roughly by how often they come up in Arizona; the first ones most of all.
const GIVEN = (
  "Maria, John, Jose, Michael, David, James, Robert, Jennifer, Linda, Elizabeth, Daniel, " +
  "Juan, Carlos, Ana, Sarah, Jessica, Christopher, Matthew, Ashley, Emily, Luis, Rosa, " +
  "Miguel, Sofia, Thomas, Karen, Nancy, Anthony, Brian, Kevin, Guadalupe, Francisco, " +
  "Jesús, Angélica, Verónica, Lena, Owen, Dana, Carl, Ruth, Paul, Ines, Theo, Grace, " +
  "Nathaniel, Priya, Wei, Aaliyah, Dakota, Nizhoni"
).split(", ");
const FAMILY = (
  "Garcia, Smith, Martinez, Hernandez, Lopez, Johnson, Rodriguez, Williams, Gonzalez, " +
  "Brown, Perez, Jones, Sanchez, Ramirez, Miller, Davis, Torres, Flores, Rivera, Wilson, " +
  "Anderson, Begay, Yazzie, Nez, Tsosie, Whitfield, Brennan, Marsh, Ames, Vidal, Okafor, " +
  "Reyes, Nguyen, Kim, Patel, O'Brien, McDonald, Van Dyke, Núñez, Delgado-Whitfield, " +
  "Castillo, Moreno, Romero, Herrera, Medina, Aguilar, Vega, Ortiz"
).split(", ");
const SUFFIXES = ["", "", "", "", "", "", "", "", " Jr.", " III"];

/** A fixed sequence, so every run measures the same firm. */
function random(seed: number): () => number {
  let state = seed;
  return () => {
    state = (state * 1_103_515_245 + 12_345) % 2_147_483_648;
    return state / 2_147_483_648;
  };
}

// Squaring the draw favours the start of each list: common names recur.
function pick<T>(list: readonly T[], next: () => number): T {
  return list[Math.floor(next() * next() * list.length)] as T;
}

function personName(next: () => number, family = pick(FAMILY, next)): string {
  const given = pick(GIVEN, next);
  const middleDraw = next();
  const middle =
    middleDraw < 0.15 ? ` ${pick(GIVEN, next)}` : middleDraw < 0.35 ? ` ${pick(GIVEN, next)[0]}.` : "";
  const name = `${given}${middle} ${family}${pick(SUFFIXES, next)}`;
  return next() < 0.05 ? `${family}, ${given}${middle}` : name;
}

/** The people of `count` cases, as the data layer reads them. */
function otherCases(count: number): OtherCasePerson[] {
  const next = random(20_250_301);
  const people: OtherCasePerson[] = [];
  for (let index = 0; index < count; index += 1) {
    const petitioner = personName(next);
    // Spouses often share a family name.
    const respondent = next() < 0.4 ? personName(next, petitioner.split(" ").at(-1)) : personName(next);
    const roleDraw = next();
    const clientRole = roleDraw < 0.45 ? "Petitioner" : roleDraw < 0.9 ? "Respondent" : "";
    const client = clientRole === "Respondent" ? respondent : petitioner;
    const opposing = clientRole === "Respondent" ? petitioner : respondent;
    const known = {
      caseId: `bench-${index}`,
      caseTitle: formatCaseTitle(petitioner, respondent),
      status: index % 7 === 0 ? ("archived" as const) : ("active" as const),
    };
    const names = {
      petitioner,
      respondent,
      clientRole,
      clientName: clientRole === "" ? "" : client,
      opposingName: clientRole === "" || next() < 0.3 ? "" : opposing,
    };
    for (const person of peopleOfCase(names)) people.push({ ...known, ...person });
  }
  return people;
}

// The intake typed key by key: the parties first, then the client and the
// opposing party, common names among them.
const TYPED: readonly (readonly [keyof WorkspaceFormInput, string])[] = [
  ["petitioner", "Maria Elena Garcia"],
  ["respondent", "John Smith Jr."],
  ["clientName", "Garcia, Maria E."],
  ["opposingParty", "Jonh Smtih"],
  ["petitioner", "Nizhoni Begay"],
];

/** Every keystroke of the intake: the form before the key and after it. */
function keystrokes(): WorkspaceFormInput[] {
  const forms: WorkspaceFormInput[] = [];
  let form: WorkspaceFormInput = { clientRole: "Petitioner" };
  for (const [key, name] of TYPED) {
    for (let length = 1; length <= name.length; length += 1) {
      form = { ...form, [key]: name.slice(0, length) };
      forms.push(form);
    }
  }
  return forms;
}

/** What the workspace works out again after a key in a name field. */
function recheck(check: ConflictCheck, form: WorkspaceFormInput): number {
  const names = caseNamesOfForm(form);
  return namesAnybody(names) ? check.matchesFor(names).length : 0;
}

/** Milliseconds of each keystroke of every round, after a round to warm up. */
function keystrokeTimes(check: ConflictCheck, forms: readonly WorkspaceFormInput[]): number[] {
  const samples: number[] = [];
  for (let round = 0; round <= ROUNDS; round += 1) {
    for (const form of forms) {
      const start = performance.now();
      recheck(check, form);
      const elapsed = performance.now() - start;
      if (round > 0) samples.push(elapsed);
    }
  }
  return samples;
}

function inMicroseconds(series: Measured): Measured {
  return { label: series.label, samples: series.samples.map((milliseconds) => milliseconds * 1000) };
}

function main(): void {
  const people = otherCases(OTHER_CASES);
  const preparing: number[] = [];
  let firm = prepareConflictCheck(people);
  for (let round = 0; round < 5; round += 1) {
    const start = performance.now();
    firm = prepareConflictCheck(people);
    preparing.push(performance.now() - start);
  }
  const empty = prepareConflictCheck([]);
  const forms = keystrokes();
  const found = recheck(firm, forms.at(-1) ?? {});

  // The two firms' rounds alternate, so a slow stretch of a shared machine falls on both alike.
  const emptyTimes: number[] = [];
  const firmTimes: number[] = [];
  for (let pass = 0; pass < 3; pass += 1) {
    emptyTimes.push(...keystrokeTimes(empty, forms));
    firmTimes.push(...keystrokeTimes(firm, forms));
  }
  const reference: Measured = { label: "empty firm", samples: emptyTimes };
  const measured: Measured = {
    label: `${OTHER_CASES.toLocaleString("en-US")} other cases`,
    samples: firmTimes,
  };

  console.log(
    `${people.length.toLocaleString("en-US")} people in ${OTHER_CASES.toLocaleString("en-US")} cases; ${forms.length} keystrokes per round (${found} possible matches for the last)`,
  );
  reportSeries("one keystroke in a name field (µs)", "µs", [
    inMicroseconds(reference),
    inMicroseconds(measured),
  ]);
  console.log(`  ratio ${(median(measured.samples) / median(reference.samples)).toFixed(2)}x`);
  const p90 = percentile(measured.samples, 0.9);
  const slowest = Math.max(...measured.samples);
  console.log(
    `  against a ${FRAME_MS.toFixed(1)} ms frame: median ${median(measured.samples).toFixed(3)} ms (${((median(measured.samples) / FRAME_MS) * 100).toFixed(1)}%), p90 ${p90.toFixed(3)} ms (${((p90 / FRAME_MS) * 100).toFixed(1)}%), slowest ${slowest.toFixed(3)} ms`,
  );
  reportSeries("preparing the other cases, once per case opened", "ms", [
    { label: `${OTHER_CASES.toLocaleString("en-US")} other cases`, samples: preparing },
  ]);
}

main();
