// Arizona keeps Social Security numbers and financial account numbers out of
// filed papers: a filing may show the last four digits, and the full number
// belongs on the sensitive data sheet, which stays out of the public record.
// This is the check a document's text passes before the document is built.
//
// A refusal stops a filing, so the rules lean toward the numbers a filing
// legitimately carries: dates, phone numbers, ZIP codes, case and bar numbers
// and amounts are never taken for a protected number. Every rule runs in time
// linear in the text (no pattern that can backtrack without bound), because a
// pasted property list may be long.
import { getTemplate } from "./catalogue";

export type SensitiveNumberKind = "ssn" | "account";

export interface SensitiveNumberHit {
  readonly kind: SensitiveNumberKind;
  /**
   * Where the number sits in the scanned text. Offsets rather than the digits
   * themselves, so that nothing which reports a hit can pass the number on.
   */
  readonly start: number;
  readonly end: number;
}

/** The refusal's wording, one sentence per kind and the remedy they share. */
export const SENSITIVE_NUMBER_TEXTS = {
  ssn: "holds what looks like a Social Security number.",
  account: "holds what looks like a card or account number.",
  remedy:
    "Arizona filings may show only its last four digits; put the full number on the sensitive data sheet.",
} as const;

/** What the person is told about the field or entry named `label`. */
export function sensitiveNumberMessage(label: string, kind: SensitiveNumberKind): string {
  return `${label} ${SENSITIVE_NUMBER_TEXTS[kind]} ${SENSITIVE_NUMBER_TEXTS.remedy}`;
}

// ---------------------------------------------------------------- numbers

type SeparatorClass = "dash" | "space";

interface DigitGroup {
  readonly start: number;
  readonly end: number;
}

/**
 * Digit groups joined by single separators of one class: "123-45-6789",
 * "4111 1111 1111 1111". A change of separator ends the number, so an SSN
 * followed by a dated entry ("123-45-6789 2015-01-01") stays two numbers.
 */
interface WrittenNumber {
  readonly groups: readonly DigitGroup[];
  /** One group that belongs to an amount or decimal: "$1250", "12,500.00". */
  readonly partOfFigure: boolean;
}

// Word processors turn typed hyphens into their look-alikes, and a pasted
// number may carry a non-breaking space.
function separatorClass(char: string | undefined): SeparatorClass | null {
  switch (char) {
    case "-":
    case "\u2010":
    case "\u2011":
    case "\u2012":
    case "\u2013":
      return "dash";
    case " ":
    case "\u00a0":
      return "space";
    default:
      return null;
  }
}

function isDigitAt(text: string, index: number): boolean {
  const code = text.charCodeAt(index);
  return code >= 48 && code <= 57;
}

function isLetterAt(text: string, index: number): boolean {
  return /[A-Za-z]/.test(text.charAt(index));
}

function isFigureMark(char: string): boolean {
  return char === "." || char === ",";
}

function writtenNumbers(text: string): WrittenNumber[] {
  const numbers: WrittenNumber[] = [];
  let index = 0;
  while (index < text.length) {
    if (!isDigitAt(text, index)) {
      index += 1;
      continue;
    }
    const start = index;
    const groups: DigitGroup[] = [];
    let separator: SeparatorClass | null = null;
    for (;;) {
      const groupStart = index;
      while (isDigitAt(text, index)) index += 1;
      groups.push({ start: groupStart, end: index });
      const next = separatorClass(text[index]);
      if (next === null || !isDigitAt(text, index + 1) || (separator !== null && next !== separator)) break;
      separator = next;
      index += 1;
    }
    const before = text.charAt(start - 1);
    const partOfFigure =
      groups.length === 1 &&
      (before === "$" ||
        (isFigureMark(before) && isDigitAt(text, start - 2)) ||
        (isFigureMark(text.charAt(index)) && isDigitAt(text, index + 1)));
    numbers.push({ groups, partOfFigure });
  }
  return numbers;
}

function digitsOf(text: string, groups: readonly DigitGroup[]): string {
  return groups.map((group) => text.slice(group.start, group.end)).join("");
}

function lengthsOf(groups: readonly DigitGroup[]): number[] {
  return groups.map((group) => group.end - group.start);
}

function hasLengths(groups: readonly DigitGroup[], lengths: readonly number[]): boolean {
  return (
    groups.length === lengths.length && groups.every((group, at) => group.end - group.start === lengths[at])
  );
}

function isAllZeros(digits: string): boolean {
  return /^0+$/.test(digits);
}

/** The mod-10 check digit every payment card number carries. */
export function passesLuhn(digits: string): boolean {
  let sum = 0;
  let double = false;
  for (let at = digits.length - 1; at >= 0; at -= 1) {
    let digit = digits.charCodeAt(at) - 48;
    if (double) {
      digit *= 2;
      if (digit > 9) digit -= 9;
    }
    sum += digit;
    double = !double;
  }
  return sum % 10 === 0;
}

// No Social Security number has an area, group or serial of all zeros; a form
// placeholder such as "000-00-0000" is not one.
function isSocialSecurityShape(text: string, groups: readonly DigitGroup[]): boolean {
  if (!hasLengths(groups, [9]) && !hasLengths(groups, [3, 2, 4])) return false;
  if (groups.length === 1) {
    const digits = digitsOf(text, groups);
    return !isAllZeros(digits.slice(0, 3)) && !isAllZeros(digits.slice(3, 5)) && !isAllZeros(digits.slice(5));
  }
  return groups.every((group) => !isAllZeros(text.slice(group.start, group.end)));
}

// Card numbers are written whole or in groups of four to six ("4111 1111 1111
// 1111", "3782 822463 10005"), the last group sometimes shorter. Requiring that
// grouping keeps a ZIP code beside a phone number ("85281 480-555-0199") or a
// date beside one from being read as a card.
function isCardGrouping(lengths: readonly number[]): boolean {
  if (lengths.length === 1) return true;
  return lengths.every((length, at) => length <= 6 && length >= (at === lengths.length - 1 ? 3 : 4));
}

const MAX_CARD_GROUPS = 6;

/**
 * A card within a written number, or the number as a whole. Part of the
 * groups may be the card only where the groups beside them are too short to
 * continue its grouping ("Card 1 4111 1111 1111 1111"): inside a longer run of
 * four-digit groups, such as a certified-mail number, no part is a card.
 */
function cardWithin(text: string, number: WrittenNumber): DigitGroup | null {
  const lengths = lengthsOf(number.groups);
  const continuesGrouping = (at: number): boolean => (lengths[at] ?? 0) >= 4;
  for (let first = 0; first < lengths.length; first += 1) {
    if (continuesGrouping(first - 1)) continue;
    let total = 0;
    for (let last = first; last < lengths.length && last < first + MAX_CARD_GROUPS; last += 1) {
      total += lengths[last] ?? 0;
      if (total > 19) break;
      if (total < 13 || continuesGrouping(last + 1) || !isCardGrouping(lengths.slice(first, last + 1))) {
        continue;
      }
      const groups = number.groups.slice(first, last + 1);
      const digits = digitsOf(text, groups);
      if (!isAllZeros(digits) && passesLuhn(digits)) return spanOf(groups);
    }
  }
  return null;
}

function socialSecurityWithin(text: string, number: WrittenNumber): DigitGroup | null {
  for (let first = 0; first + 3 <= number.groups.length; first += 1) {
    const groups = number.groups.slice(first, first + 3);
    if (hasLengths(groups, [3, 2, 4]) && isSocialSecurityShape(text, groups)) return spanOf(groups);
  }
  return null;
}

function spanOf(groups: readonly DigitGroup[]): DigitGroup {
  return { start: groups[0]?.start ?? 0, end: groups.at(-1)?.end ?? 0 };
}

function isCalendarDate(year: number, month: number, day: number): boolean {
  return year >= 1900 && year <= 2099 && month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

/**
 * The numbers that may follow the word "account" in a filing without being
 * one: a date ("opened 01-15-2024", "20240115"), a phone number, a ZIP+4, a
 * family case number ("2024-001234").
 */
function isOrdinaryNumber(text: string, groups: readonly DigitGroup[]): boolean {
  const lengths = lengthsOf(groups);
  const group = (at: number): string => {
    const found = groups[at];
    return found === undefined ? "" : text.slice(found.start, found.end);
  };
  const shape = lengths.join("-");
  if (/^[12]-[12]-(?:2|4)$/.test(shape) || /^4-[12]-[12]$/.test(shape)) return true;
  if (shape === "8") {
    const digits = group(0);
    const number = (from: number, to: number): number => Number(digits.slice(from, to));
    return (
      isCalendarDate(number(0, 4), number(4, 6), number(6, 8)) ||
      isCalendarDate(number(4, 8), number(0, 2), number(2, 4))
    );
  }
  if (shape === "3-3-4" || (shape === "1-3-3-4" && group(0) === "1")) return true;
  if (shape === "5-4") return true;
  return shape === "4-6" && /^(?:19|20)\d\d$/.test(group(0));
}

// ------------------------------------------------------------------- cues

// "SSN", "S.S.N.", "SS#", "Social Security", "Soc. Sec." — what follows them
// ("No.", "Number:", "#") is part of the gap before the digits.
const SOCIAL_SECURITY_CUE = /\b(?:s\.?s\.?ns?|s\.?s\.?\s?#|soc(?:ial|\.)?\s?sec(?:urity|\.)?)(?![a-z])/gi;
// "Account", "Acct.", "A/C", "Routing", and the words that follow them likewise.
const ACCOUNT_CUE = /\b(?:accounts?|acct|a\/c|routing)(?![a-z])/gi;

/** How far past its cue a number may start: room for " Number (checking): ". */
const CUE_REACH = 24;

/**
 * Where the number a cue speaks of starts: the first digit within reach, with
 * nothing but words and punctuation between. Digits glued to letters are a
 * code, not the number: Pima writes its family case numbers "D20231234".
 */
function cuedNumberStarts(text: string, cue: RegExp): Set<number> {
  const starts = new Set<number>();
  for (const match of text.matchAll(cue)) {
    const gapStart = match.index + match[0].length;
    const limit = Math.min(text.length, gapStart + CUE_REACH + 1);
    for (let at = gapStart; at < limit; at += 1) {
      if (!isDigitAt(text, at)) continue;
      if (at === gapStart || !isLetterAt(text, at - 1)) starts.add(at);
      break;
    }
  }
  return starts;
}

/**
 * The first Social Security, card or account number written in `text`, or
 * null. Caught: 3-2-4 digits ("123-45-6789", "123 45 6789"); nine digits after
 * an SSN cue; 13 to 19 digits that pass the card check digit; eight or more
 * digits after an account cue. Last-four forms ("xxx-xx-6789", "ending 1234")
 * never are, nor a run whose digits continue into a longer one.
 */
export function findSensitiveNumber(text: string): SensitiveNumberHit | null {
  if (!/\d/.test(text)) return null;
  const afterSocialSecurity = cuedNumberStarts(text, SOCIAL_SECURITY_CUE);
  const afterAccount = cuedNumberStarts(text, ACCOUNT_CUE);
  for (const number of writtenNumbers(text)) {
    if (number.partOfFigure) continue;
    const whole = spanOf(number.groups);
    const hits: SensitiveNumberHit[] = [];
    if (afterSocialSecurity.has(whole.start) && isSocialSecurityShape(text, number.groups)) {
      hits.push({ kind: "ssn", ...whole });
    }
    const socialSecurity = socialSecurityWithin(text, number);
    if (socialSecurity !== null) hits.push({ kind: "ssn", ...socialSecurity });
    const card = cardWithin(text, number);
    if (card !== null) hits.push({ kind: "account", ...card });
    if (
      afterAccount.has(whole.start) &&
      digitsOf(text, number.groups).length >= 8 &&
      !isOrdinaryNumber(text, number.groups) &&
      !isAllZeros(digitsOf(text, number.groups))
    ) {
      hits.push({ kind: "account", ...whole });
    }
    // Within one written number the earliest reading wins; an SSN before a card.
    const first = hits.reduce<SensitiveNumberHit | null>(
      (best, hit) => (best === null || hit.start < best.start ? hit : best),
      null,
    );
    if (first !== null) return first;
  }
  return null;
}

// --------------------------------------------------------- petition draft

export interface PetitionDraftHit {
  /** Which entry of the petition holds the number: "Petition: child 2". */
  readonly entry: string;
  readonly hit: SensitiveNumberHit;
}

const PETITION_LABELS: ReadonlyMap<string, string> = new Map(
  (getTemplate("petition")?.docFields ?? []).map((field) => [field.key, field.label]),
);

/** The names the draft's lists give one of their entries. */
const PETITION_LIST_ENTRIES: Readonly<Record<string, string>> = { children: "child" };

// The petition's editor labels carry guidance after a dash or in brackets;
// the name before it is what identifies the entry. Keys the catalogue does not
// declare read as words: "communityProperty" as "community property".
function petitionEntryName(key: string): string {
  const label = PETITION_LABELS.get(key);
  if (label !== undefined) return label.split(/ \(| — /)[0] ?? label;
  return key
    .replace(/([a-z0-9])([A-Z])/g, "$1 $2")
    .replace(/[_-]+/g, " ")
    .toLowerCase();
}

/** The first hit among the text in a parsed JSON value, walked in document order. */
function firstHitWithin(value: unknown): SensitiveNumberHit | null {
  // A stack rather than recursion: a hand-edited draft may nest deeply.
  const pending: unknown[] = [value];
  while (pending.length > 0) {
    const next = pending.pop();
    // A number typed into a hand-edited draft prints just as text does.
    if (typeof next === "string" || typeof next === "number") {
      const hit = findSensitiveNumber(String(next));
      if (hit !== null) return hit;
    } else if (typeof next === "object" && next !== null) {
      const children = Array.isArray(next) ? next : Object.values(next);
      for (let at = children.length - 1; at >= 0; at -= 1) pending.push(children[at]);
    }
  }
  return null;
}

/**
 * The first protected number among the petition draft's text: its own fields,
 * each child's row, and any list a draft carries (property, debts), in the
 * draft's order. A draft that is not a JSON object holds nothing the petition
 * prints, so it is passed over rather than refused.
 */
export function findSensitivePetitionValue(draftJson: string | null | undefined): PetitionDraftHit | null {
  let draft: unknown;
  try {
    draft = JSON.parse(draftJson ?? "") as unknown;
  } catch {
    return null;
  }
  if (typeof draft !== "object" || draft === null || Array.isArray(draft)) return null;
  for (const [key, value] of Object.entries(draft)) {
    if (Array.isArray(value)) {
      for (const [at, item] of value.entries()) {
        const hit = firstHitWithin(item);
        if (hit === null) continue;
        const listEntry = PETITION_LIST_ENTRIES[key];
        const entry = listEntry === undefined ? `${petitionEntryName(key)} item` : listEntry;
        return { entry: `Petition: ${entry} ${at + 1}`, hit };
      }
    } else {
      const hit = firstHitWithin(value);
      if (hit !== null) return { entry: `Petition: ${petitionEntryName(key)}`, hit };
    }
  }
  return null;
}
