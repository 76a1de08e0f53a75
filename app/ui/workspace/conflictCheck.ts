// The conflict-of-interest check at intake: whether anybody this case names is
// named by another case of the firm, how close the two names are, and which of
// those possible matches the firm must look at first.
//
// Names are typed by hand, years apart, by different people. A match forgives
// what varies between two writings of one name (letter case, accents,
// punctuation, spacing, the order of the names, a missing middle name, a
// suffix, one slip of the keys) and nothing that tells two people apart: a
// different given name, or a family name alone, must not flag anybody.
//
// The check runs again on every keystroke in a name field, against every
// person of every other case, so those are prepared once: each name's words,
// the ways they may be read, and an index of their given and family names.
import type { AUDIT_ACTIONS } from "../../data/audit";
import type { CaseStatus } from "../../data/caseValues";
import { peopleOfCase, type CaseNames, type CaseSide, type OtherCasePerson } from "../../data/conflictCheck";
import type { WorkspaceFormInput } from "../../data/workspaceForm";

/** How close two names are, closest first, in words the person reviewing reads. */
export const NAME_CLOSENESS = [
  { id: "same", label: "Same name" },
  { id: "reordered", label: "Same name, different order or middle name" },
  { id: "oneLetter", label: "One letter differs" },
] as const;

export type NameCloseness = (typeof NAME_CLOSENESS)[number]["id"];

export function closenessLabel(closeness: NameCloseness): string {
  return NAME_CLOSENESS.find((entry) => entry.id === closeness)?.label ?? closeness;
}

function closenessRank(closeness: NameCloseness): number {
  return NAME_CLOSENESS.findIndex((entry) => entry.id === closeness);
}

/** How a side of a case is said in the panel: "client there", "opposing side there". */
export const CASE_SIDE_LABELS: Readonly<Record<CaseSide, string>> = {
  client: "client",
  opposing: "opposing side",
  party: "party",
};

// ---------------------------------------------------------------------------
// Names

/** The shortest name part in which one slip of the keys is still forgiven. */
const SLIP_FORGIVEN_FROM_LETTERS = 5;

const NAME_SUFFIXES: ReadonlySet<string> = new Set(["jr", "sr", "ii", "iii", "iv"]);

// An apostrophe joins ("O'Brien" is "OBrien"); every other mark between
// letters separates ("Garcia-Lopez", "J.R."). Most names are plain ASCII:
// they skip the costlier Unicode folding, which adds up over a firm's names.
const PLAIN_ASCII = /^[\x20-\x7e]*$/;
const FOLDING = {
  ascii: { apostrophes: /['`]/g, separators: /[^a-z0-9]+/ },
  unicode: { apostrophes: /['’ʼ`]/gu, separators: /[^\p{L}\p{N}]+/u },
} as const;
const MARKS = /\p{M}/gu;

function wordsOfPart(part: string, folding: (typeof FOLDING)[keyof typeof FOLDING]): string[] {
  return part
    .replace(folding.apostrophes, "")
    .split(folding.separators)
    .filter((word) => word !== "" && !NAME_SUFFIXES.has(word));
}

/**
 * A name's words, lower case without accents or suffixes, given name first:
 * "Smith, John A." reads as "john a smith".
 */
function nameWords(name: string): string[] {
  const lower = name.toLowerCase();
  const ascii = PLAIN_ASCII.test(lower);
  const folded = ascii ? lower : lower.normalize("NFD").replace(MARKS, "");
  const folding = ascii ? FOLDING.ascii : FOLDING.unicode;
  const parts = folded
    .split(",")
    .map((part) => wordsOfPart(part, folding))
    .filter((words) => words.length > 0);
  const [family = [], ...rest] = parts;
  return rest.length > 0 ? [...rest.flat(), ...family] : family;
}

/** The words between the given name and the last family name, and which of them are family names. */
interface Middle {
  words: readonly string[];
  family: readonly boolean[];
  /** The words joined, to tell identical middles at once. */
  key: string;
}

/**
 * One way of reading a name's words: given names first, family names last.
 * A name may have been written family name first, with one family word or
 * several ("Lopez Garcia Maria Elena"), so each of its rotations is a reading.
 * Only given names after the first may be missing from another writing; the
 * family names a reading puts first never may.
 */
interface Reading {
  given: string;
  /** The last family name. */
  family: string;
  middle: Middle;
  /** The words run together, so that spacing ("Mary Ann" / "Maryann") does not count. */
  joined: string;
}

interface PreparedName {
  /** The words as written; identical for two writings of the same name. */
  key: string;
  words: readonly string[];
  /** The written order first. */
  readings: readonly Reading[];
}

const NO_MIDDLE: Middle = { words: [], family: [], key: "" };

/** `familyFrom`: where the family names start; the written order takes the last word alone. */
function readingOf(words: readonly string[], familyFrom: number): Reading {
  const middleWords = words.length > 2 ? words.slice(1, -1) : null;
  return {
    given: words[0] ?? "",
    family: words.at(-1) ?? "",
    middle:
      middleWords === null
        ? NO_MIDDLE
        : {
            words: middleWords,
            family: middleWords.map((_, index) => index + 1 >= familyFrom),
            key: middleWords.join(" "),
          },
    joined: words.join(""),
  };
}

/** Family names written first are read up to three words long ("De La Cruz"). */
const MOST_FAMILY_WORDS_FIRST = 3;
const READINGS_PER_NAME = MOST_FAMILY_WORDS_FIRST + 1;

// A one-word name is never compared: a bare "Smith" would flag every Smith.
function prepareName(name: string): PreparedName | null {
  const words = nameWords(name);
  if (words.length < 2) return null;
  const readings: Reading[] = [readingOf(words, words.length - 1)];
  const longestFamily = Math.min(words.length - 1, MOST_FAMILY_WORDS_FIRST);
  for (let familyWords = 1; familyWords <= longestFamily; familyWords += 1) {
    const rotated = [...words.slice(familyWords), ...words.slice(0, familyWords)];
    readings.push(readingOf(rotated, words.length - familyWords));
  }
  return { key: words.join(" "), words, readings };
}

/** One insertion, deletion, substitution or swap of two neighbouring letters. */
function withinOneSlip(first: string, second: string): boolean {
  const difference = first.length - second.length;
  if (difference > 1 || difference < -1) return false;
  if (Math.max(first.length, second.length) < SLIP_FORGIVEN_FROM_LETTERS) return false;
  let same = 0;
  while (same < first.length && first[same] === second[same]) same += 1;
  if (difference === 1) return first.slice(same + 1) === second.slice(same);
  if (difference === -1) return first.slice(same) === second.slice(same + 1);
  if (first.slice(same + 1) === second.slice(same + 1)) return true;
  return (
    first[same] === second[same + 1] &&
    first[same + 1] === second[same] &&
    first.slice(same + 2) === second.slice(same + 2)
  );
}

const NO_FIT = Number.POSITIVE_INFINITY;

/** Slips needed to read one given or family name as the other. */
function fullNameSlips(first: string, second: string): number {
  if (first === second) return 0;
  return withinOneSlip(first, second) ? 1 : NO_FIT;
}

/** As fullNameSlips, and a middle initial stands for any middle name it begins. */
function middleNameSlips(first: string, second: string): number {
  if (first === second) return 0;
  const [shorter, longer] = first.length <= second.length ? [first, second] : [second, first];
  if (shorter.length === 1 && longer.startsWith(shorter)) return 0;
  return withinOneSlip(first, second) ? 1 : NO_FIT;
}

// Each middle word of the side that has fewer must stand, in order, for one
// of the other side's; the other side's given names may be missing, its family
// names may not. Lists are a word or two long, so trying every way is cheap.
function alignedMiddleSlips(fewer: Middle, more: Middle, from = 0, to = 0): number {
  if (from === fewer.words.length) {
    for (let rest = to; rest < more.words.length; rest += 1) if (more.family[rest] === true) return NO_FIT;
    return 0;
  }
  if (more.words.length - to < fewer.words.length - from) return NO_FIT;
  const skipping = more.family[to] === true ? NO_FIT : alignedMiddleSlips(fewer, more, from, to + 1);
  const fewerWord = fewer.words[from] ?? "";
  const moreWord = more.words[to] ?? "";
  const pairing =
    fewer.family[from] === true || more.family[to] === true
      ? fullNameSlips(fewerWord, moreWord)
      : middleNameSlips(fewerWord, moreWord);
  if (pairing === NO_FIT) return skipping;
  return Math.min(skipping, pairing + alignedMiddleSlips(fewer, more, from + 1, to + 1));
}

// Closeness as its place in NAME_CLOSENESS while comparing; NO_FIT for none.
const SAME = 0;
const REORDERED = 1;
const ONE_LETTER = 2;

function readingRank(first: Reading, second: Reading, asWritten: boolean): number {
  if (first.joined === second.joined) return asWritten ? SAME : REORDERED;
  const slipsOfNames = fullNameSlips(first.given, second.given) + fullNameSlips(first.family, second.family);
  if (slipsOfNames > 1) return NO_FIT;
  const middlesSame = first.middle.key === second.middle.key;
  const slipsOfMiddles = middlesSame
    ? 0
    : first.middle.words.length <= second.middle.words.length
      ? alignedMiddleSlips(first.middle, second.middle)
      : alignedMiddleSlips(second.middle, first.middle);
  const slips = slipsOfNames + slipsOfMiddles;
  if (slips > 1) return NO_FIT;
  if (slips === 1) return ONE_LETTER;
  return middlesSame && asWritten ? SAME : REORDERED;
}

function preparedRank(typed: PreparedName, stored: PreparedName): number {
  let best = NO_FIT;
  for (let typedIndex = 0; typedIndex < typed.readings.length; typedIndex += 1) {
    const typedReading = typed.readings[typedIndex];
    if (typedReading === undefined) continue;
    for (let storedIndex = 0; storedIndex < stored.readings.length; storedIndex += 1) {
      const storedReading = stored.readings[storedIndex];
      if (storedReading === undefined) continue;
      best = Math.min(best, readingRank(typedReading, storedReading, typedIndex === 0 && storedIndex === 0));
      if (best === SAME) return best;
    }
  }
  return best;
}

function closenessOfRank(rank: number): NameCloseness | null {
  return NAME_CLOSENESS[rank]?.id ?? null;
}

/** How close two names are, or null when they do not match. */
export function nameCloseness(typed: string, stored: string): NameCloseness | null {
  const first = prepareName(typed);
  const second = prepareName(stored);
  return first === null || second === null ? null : closenessOfRank(preparedRank(first, second));
}

// ---------------------------------------------------------------------------
// This case against the others

/** The names of this case as the workspace form holds them. */
export function caseNamesOfForm(form: WorkspaceFormInput): CaseNames {
  return {
    petitioner: form.petitioner ?? "",
    respondent: form.respondent ?? "",
    clientRole: form.clientRole ?? "",
    clientName: form.clientName ?? "",
    opposingName: form.opposingParty ?? "",
  };
}

/** Whether this case names anybody yet. */
export function namesAnybody(names: CaseNames): boolean {
  return peopleOfCase(names).length > 0;
}

/** One person of this case who may be a person of another case of the firm. */
export interface ConflictMatch {
  /** The name as typed in this case. */
  typedName: string;
  /** Where that person stands in this case. */
  side: CaseSide;
  caseId: string;
  caseTitle: string;
  status: CaseStatus;
  /** The name as the other case stores it. */
  storedName: string;
  /** Where the person stood in the other case. */
  storedSide: CaseSide;
  closeness: NameCloseness;
  /**
   * The firm's own client there is against it here, or the other way round:
   * the firm would act against someone it acted for, or for someone it acted
   * against.
   */
  likelyConflict: boolean;
}

function isLikelyConflict(side: CaseSide, storedSide: CaseSide): boolean {
  return (side === "opposing" && storedSide === "client") || (side === "client" && storedSide === "opposing");
}

interface NameHit {
  person: number;
  closeness: NameCloseness;
}

interface TypedPerson {
  name: string;
  side: CaseSide;
  prepared: PreparedName;
}

// The same person may be both the client and the petitioner, written slightly
// differently; and a party whose side is unknown is the same person as the
// client or opponent of the same name.
function typedPeople(names: CaseNames): TypedPerson[] {
  const people: TypedPerson[] = [];
  for (const { name, side } of peopleOfCase(names)) {
    const prepared = prepareName(name);
    if (prepared === null) continue;
    const known = people.some(
      (person) =>
        person.prepared.key === prepared.key &&
        (person.side === side || (side === "party" && person.side !== "party")),
    );
    if (!known) people.push({ name, side, prepared });
  }
  return people;
}

export interface ConflictCheck {
  /** The possible matches of this case's names: likely conflicts first, then the closest. */
  matchesFor(names: CaseNames): ConflictMatch[];
}

/** Entries by a principal name, then by the length of the reading's other principal name. */
class PrincipalIndex {
  private readonly byName = new Map<string, Map<number, number[]>>();

  add(name: string, otherLength: number, entry: number): void {
    let byLength = this.byName.get(name);
    if (byLength === undefined) {
      byLength = new Map();
      this.byName.set(name, byLength);
    }
    const entries = byLength.get(otherLength);
    if (entries === undefined) byLength.set(otherLength, [entry]);
    else entries.push(entry);
  }

  get(name: string, otherLength: number): readonly number[] {
    return this.byName.get(name)?.get(otherLength) ?? [];
  }
}

/**
 * Prepares the other cases' people once. Each call of `matchesFor` only looks
 * up the names that changed since the call before.
 *
 * Two readings can only match when their given names are the same word and
 * their last family names differ in length by a letter at most (one slip is
 * forgiven, never two), or the other way round, or when they are the same
 * letters spaced differently. So each reading of every person is indexed
 * under those keys, and a typed reading is only compared with the readings
 * found under its own: a common given name brings in its holders whose family
 * name is about as long, not the firm.
 */
export function prepareConflictCheck(others: readonly OtherCasePerson[]): ConflictCheck {
  const people: OtherCasePerson[] = [];
  const prepared: PreparedName[] = [];
  // Entries are person × READINGS_PER_NAME + reading.
  const byGiven = new PrincipalIndex();
  const byFamily = new PrincipalIndex();
  const byJoined = new Map<string, number[]>();
  for (const other of others) {
    const name = prepareName(other.name);
    if (name === null) continue;
    const person = people.length;
    people.push(other);
    prepared.push(name);
    name.readings.forEach((reading, index) => {
      const entry = person * READINGS_PER_NAME + index;
      byGiven.add(reading.given, reading.family.length, entry);
      byFamily.add(reading.family, reading.given.length, entry);
      const joined = byJoined.get(reading.joined);
      if (joined === undefined) byJoined.set(reading.joined, [entry]);
      else joined.push(entry);
    });
  }

  // Per person, the closest rank found by the look-up under way (`stamp`).
  const seen = new Uint32Array(people.length);
  const bestRank = new Uint8Array(people.length);
  let stamp = 0;

  function lookUp(typed: PreparedName): NameHit[] {
    stamp += 1;
    const touched: number[] = [];
    const record = (person: number, rank: number): void => {
      if (seen[person] !== stamp) {
        seen[person] = stamp;
        bestRank[person] = rank;
        touched.push(person);
      } else if (rank < (bestRank[person] ?? rank)) {
        bestRank[person] = rank;
      }
    };
    typed.readings.forEach((typedReading, typedIndex) => {
      const compare = (entry: number): void => {
        const person = Math.floor(entry / READINGS_PER_NAME);
        const storedIndex = entry % READINGS_PER_NAME;
        const storedReading = prepared[person]?.readings[storedIndex];
        if (storedReading === undefined) return;
        const rank = readingRank(typedReading, storedReading, typedIndex === 0 && storedIndex === 0);
        if (rank !== NO_FIT) record(person, rank);
      };
      for (
        let length = typedReading.family.length - 1;
        length <= typedReading.family.length + 1;
        length += 1
      ) {
        for (const entry of byGiven.get(typedReading.given, length)) compare(entry);
      }
      for (let length = typedReading.given.length - 1; length <= typedReading.given.length + 1; length += 1) {
        // Those whose given name is the typed one were compared just above.
        for (const entry of byFamily.get(typedReading.family, length)) {
          const person = Math.floor(entry / READINGS_PER_NAME);
          const stored = prepared[person]?.readings[entry % READINGS_PER_NAME];
          if (stored?.given !== typedReading.given) compare(entry);
        }
      }
      for (const entry of byJoined.get(typedReading.joined) ?? []) compare(entry);
    });
    return touched
      .sort((first, second) => first - second)
      .flatMap((person) => {
        const closeness = closenessOfRank(bestRank[person] ?? NO_FIT);
        return closeness === null ? [] : [{ person, closeness }];
      });
  }

  let previous = new Map<string, NameHit[]>();

  function matchesFor(names: CaseNames): ConflictMatch[] {
    const current = new Map<string, NameHit[]>();
    const found: RankedMatch[] = [];
    typedPeople(names).forEach((typed, typedOrder) => {
      const key = typed.prepared.key;
      const hits = current.get(key) ?? previous.get(key) ?? lookUp(typed.prepared);
      current.set(key, hits);
      // A case that stores one person twice on one side (as client and as
      // petitioner) shows that person once, under the closer name.
      const onceByCaseAndSide = new Map<string, RankedMatch>();
      for (const hit of hits) {
        const other = people[hit.person];
        if (other === undefined) continue;
        const ranked: RankedMatch = {
          match: {
            typedName: typed.name,
            side: typed.side,
            caseId: other.caseId,
            caseTitle: other.caseTitle,
            status: other.status,
            storedName: other.name,
            storedSide: other.side,
            closeness: hit.closeness,
            likelyConflict: isLikelyConflict(typed.side, other.side),
          },
          closeness: closenessRank(hit.closeness),
          typedOrder,
        };
        const once = `${other.side}\u0000${other.caseId}`;
        const earlier = onceByCaseAndSide.get(once);
        if (earlier === undefined) {
          onceByCaseAndSide.set(once, ranked);
          found.push(ranked);
        } else if (ranked.closeness < earlier.closeness) {
          earlier.match = ranked.match;
          earlier.closeness = ranked.closeness;
        }
      }
    });
    previous = current;
    return found.sort(rankMatches).map((entry) => entry.match);
  }

  return { matchesFor };
}

interface RankedMatch {
  match: ConflictMatch;
  closeness: number;
  typedOrder: number;
}

// Titles are compared as text, not with the collator: among hundreds of
// matches, on every keystroke, that would cost more than the look-up. The
// order only settles ties.
function byText(first: string, second: string): number {
  return first < second ? -1 : first > second ? 1 : 0;
}

function rankMatches(first: RankedMatch, second: RankedMatch): number {
  return (
    Number(second.match.likelyConflict) - Number(first.match.likelyConflict) ||
    first.closeness - second.closeness ||
    first.typedOrder - second.typedOrder ||
    byText(first.match.caseTitle, second.match.caseTitle) ||
    byText(first.match.caseId, second.match.caseId)
  );
}

// ---------------------------------------------------------------------------
// The audit entry

type ConflictCheckDetailsKey = Extract<
  (typeof AUDIT_ACTIONS)[number],
  { id: "conflict_check" }
>["detailsKeys"][number];

export interface ConflictCheckAuditDetails {
  possibleMatches: number;
  matchedCaseIds: string[];
}

/** What the audit entry of a check keeps: how many matches, in which cases; never a name. */
export function conflictCheckAuditDetails(matches: readonly ConflictMatch[]): ConflictCheckAuditDetails {
  const details = {
    possibleMatches: matches.length,
    matchedCaseIds: [...new Set(matches.map((match) => match.caseId))],
  } satisfies Record<ConflictCheckDetailsKey, unknown>;
  return details;
}
