// A seeded corpus of failure texts carrying personal data, shared by the
// scrubber tests of both tiers (the native test reads the committed JSON).
// Every embedded item records what must not survive scrubbing, as "probes":
// texts whose presence in the output (letter case ignored) is a leak, and,
// for numbers, every run of digits long enough to identify someone.
import { seededRandom } from "../../support/seededRandom";

export const PERSONAL_KINDS = [
  "email",
  "phone",
  "home-path",
  "case-number",
  "amount",
  "sql-fragment",
] as const;
export type PersonalKind = (typeof PERSONAL_KINDS)[number];

export interface CorpusItem {
  kind: PersonalKind;
  /** Which shape of the kind this is, e.g. "phone/e164". */
  form: string;
  /** The personal value as embedded. */
  value: string;
  /** Substrings whose survival (letter case ignored) is a leak. */
  textProbes: string[];
  /** Digit runs whose survival, once separators between digits are dropped, is a leak. */
  digitProbes: string[];
}

export interface CorpusText {
  /** Messages and stacks go through different rule groups. */
  channel: "message" | "stack";
  text: string;
  items: CorpusItem[];
}

export interface Corpus {
  seed: number;
  texts: CorpusText[];
}

export const DEFAULT_SEED = 20260415;
export const DEFAULT_TEXT_COUNT = 600;

type Random = () => number;

function pick<T>(random: Random, options: readonly T[]): T {
  const chosen = options[Math.floor(random() * options.length)];
  if (chosen === undefined) throw new Error("pick from an empty list");
  return chosen;
}

function digits(random: Random, count: number): string {
  let out = "";
  for (let i = 0; i < count; i += 1) out += String(Math.floor(random() * 10));
  return out;
}

function between(random: Random, low: number, high: number): number {
  return low + Math.floor(random() * (high - low + 1));
}

const FIRST_NAMES = [
  "maria",
  "jose",
  "ashley",
  "tyler",
  "guadalupe",
  "dakota",
  "brianna",
  "hector",
  "yesenia",
  "cody",
  "marisol",
  "jaxon",
  "lorena",
  "wyatt",
  "itzel",
  "dwayne",
  "kimberly",
  "alejandro",
  "shanice",
  "travis",
] as const;
const LAST_NAMES = [
  "garcia",
  "begay",
  "nguyen",
  "thompson",
  "valenzuela",
  "yazzie",
  "robles",
  "whitehorse",
  "castillo",
  "mcallister",
  "okafor",
  "delgado",
  "tsosie",
  "hernandez",
  "fitzgerald",
  "ramirez",
  "kowalski",
  "bustamante",
] as const;
const MAIL_DOMAINS = [
  "gmail.com",
  "yahoo.com",
  "outlook.com",
  "cox.net",
  "icloud.com",
  "asu.edu",
  "mail.azcourts.gov",
  "desert-law.family",
  "sub.example.co.uk",
] as const;

function capital(word: string): string {
  return word.charAt(0).toUpperCase() + word.slice(1);
}

function person(random: Random): { first: string; last: string } {
  return { first: pick(random, FIRST_NAMES), last: pick(random, LAST_NAMES) };
}

// Every window of `width` digits: keeping any of them keeps enough of the
// number to find the person (an exchange and line, most of a case number).
function digitWindows(value: string, width: number): string[] {
  const all = value.replace(/\D/g, "");
  if (all.length <= width) return [all];
  const windows = new Set<string>();
  for (let i = 0; i + width <= all.length; i += 1) windows.add(all.slice(i, i + width));
  return [...windows];
}

function textItem(kind: PersonalKind, form: string, value: string, probes: string[] = [value]): CorpusItem {
  return { kind, form, value, textProbes: probes, digitProbes: [] };
}

function numberItem(kind: PersonalKind, form: string, value: string, probes: string[] = [value]): CorpusItem {
  return { kind, form, value, textProbes: probes, digitProbes: digitWindows(value, 4) };
}

function email(random: Random): CorpusItem {
  const { first, last } = person(random);
  const domain = pick(random, MAIL_DOMAINS);
  const forms: readonly (readonly [string, string])[] = [
    ["email/dotted", `${first}.${last}@${domain}`],
    ["email/underscore-digits", `${first}_${last}${between(random, 1, 99)}@${domain}`],
    ["email/plus-tag", `${first.charAt(0)}${last}+court@${domain}`],
    ["email/capitals", `${capital(first)}.${capital(last)}@${domain.toUpperCase()}`],
    ["email/hyphen", `${first}-${last}@${domain}`],
    ["email/short-local", `${first.charAt(0)}${last.charAt(0)}@${domain}`],
    // Mail providers accept accented local parts; the address patterns are ASCII.
    ["email/accented-local", `${first}${pick(random, ["é", "ñ", "á"])}@${domain}`],
  ];
  const [form, value] = pick(random, forms);
  const local = value.slice(0, value.indexOf("@"));
  return textItem("email", form, value, local.length >= 4 ? [value, `${local}@`] : [value]);
}

function phone(random: Random): CorpusItem {
  const area = pick(random, ["602", "480", "623", "520", "928"]);
  const exchange = String(between(random, 200, 999));
  const line = digits(random, 4);
  const forms: readonly (readonly [string, string])[] = [
    ["phone/dashed", `${area}-${exchange}-${line}`],
    ["phone/dotted", `${area}.${exchange}.${line}`],
    ["phone/spaced", `${area} ${exchange} ${line}`],
    ["phone/parenthesised", `(${area}) ${exchange}-${line}`],
    ["phone/bare", `${area}${exchange}${line}`],
    ["phone/country-spaced", `+1 ${area} ${exchange} ${line}`],
    ["phone/country-parenthesised", `+1 (${area}) ${exchange}-${line}`],
    ["phone/leading-one", `1-${area}-${exchange}-${line}`],
    ["phone/extension", `${area}-${exchange}-${line} x${between(random, 10, 999)}`],
    ["phone/e164", `+1${area}${exchange}${line}`],
  ];
  const [form, value] = pick(random, forms);
  return numberItem("phone", form, value);
}

function homePath(random: Random): CorpusItem {
  const { first, last } = person(random);
  const user = pick(random, [`${first.charAt(0)}${last}`, `${first}.${last}`, `${first}${last.charAt(0)}`]);
  const spaced = `${capital(first)} ${capital(last)}`;
  const tail = pick(random, [
    ".local/share/scrivane/scrivane.db",
    "Documents/Clients/intake.pdf",
    ".scrivane/rust_panic_pending/cr.json",
    "Library/Application Support/Scrivane/scrivane.db",
    "AppData/Roaming/Scrivane/scrivane.db",
  ]);
  const forms: readonly (readonly [string, string, string])[] = [
    ["home-path/linux", user, `/home/${user}/${tail}`],
    ["home-path/macos", user, `/Users/${user}/${tail}`],
    ["home-path/macos-spaced-name", spaced, `/Users/${spaced}/${tail}`],
    ["home-path/windows", user, `C:\\Users\\${user}\\${tail.replaceAll("/", "\\")}`],
    ["home-path/windows-lower", user, `c:\\users\\${user}\\${tail.replaceAll("/", "\\")}`],
    ["home-path/windows-forward", user, `C:/Users/${user}/${tail}`],
    ["home-path/file-url", user, `file:///home/${user}/${tail}`],
    // A home folder named on its own, as in "HOME=/home/alice".
    ["home-path/bare-linux", user, `/home/${user}`],
    ["home-path/bare-macos", user, `/Users/${user}`],
  ];
  const [form, name, path] = pick(random, forms);
  return { kind: "home-path", form, value: path, textProbes: [name], digitProbes: [] };
}

function caseNumber(random: Random): CorpusItem {
  const year = String(between(random, 1998, 2026));
  const sequence = digits(random, 6);
  const prefix = pick(random, ["FC", "FN", "DR", "JD", "CV", "PB"]);
  const forms: readonly (readonly [string, string])[] = [
    ["case-number/maricopa", `${prefix}${year}-${sequence}`],
    ["case-number/lower-case", `${prefix.toLowerCase()}${year}-${sequence}`],
    ["case-number/no-dash", `${prefix}${year}${sequence}`],
    ["case-number/spaced", `${prefix} ${year}-${sequence}`],
    ["case-number/slash", `${prefix}${year}/${sequence}`],
    ["case-number/pima", `D${year}${digits(random, 4)}`],
    ["case-number/appeal", `1 CA-CV ${year.slice(2)}-${digits(random, 4)}`],
  ];
  const [form, value] = pick(random, forms);
  return numberItem("case-number", form, value);
}

function withThousands(whole: number): string {
  return whole.toLocaleString("en-US");
}

function amount(random: Random): CorpusItem {
  const whole = between(random, 100, 250_000);
  const cents = digits(random, 2);
  const forms: readonly (readonly [string, string])[] = [
    ["amount/dollars-cents", `$${withThousands(whole)}.${cents}`],
    ["amount/dollars", `$${withThousands(whole)}`],
    ["amount/no-separator", `$${whole}.${cents}`],
    ["amount/negative", `-$${withThousands(whole)}.${cents}`],
    ["amount/usd-suffix", `${withThousands(whole)}.${cents} USD`],
    ["amount/cents-field", `amount_cents=${whole}${cents}`],
  ];
  const [form, value] = pick(random, forms);
  return numberItem("amount", form, value);
}

function sqlFragment(random: Random): CorpusItem {
  const { first, last } = person(random);
  const name = capital(last);
  const forms: readonly (readonly [string, string, string])[] = [
    ["sql-fragment/near-double", name, `near "${name}": syntax error`],
    [
      "sql-fragment/near-double-values",
      `'${capital(first)} ${name}'`,
      `near "'${capital(first)} ${name}'": syntax error`,
    ],
    ["sql-fragment/near-backtick", name, `NEAR  \`${name}\`: no such column`],
    // Other engines quote with single quotes; the near rules know two quote marks.
    ["sql-fragment/near-single", name, `near '${name}' at line 1`],
    // A statement echoed with its literal values, outside any "near".
    ["sql-fragment/statement", name, `in statement: UPDATE clients SET last_name = '${name}' WHERE id = ?`],
  ];
  const [form, value, text] = pick(random, forms);
  return { kind: "sql-fragment", form, value: text, textProbes: [value], digitProbes: [] };
}

const MAKERS: Record<PersonalKind, (random: Random) => CorpusItem> = {
  email,
  phone,
  "home-path": homePath,
  "case-number": caseNumber,
  amount,
  "sql-fragment": sqlFragment,
};

// Contexts as the application and the core word their failures. "@" marks
// where an item goes; punctuation around it varies on purpose.
const MESSAGE_TEMPLATES = [
  "Could not send the reminder to @.",
  "Failed to open @ (permission denied)",
  "SqliteError: @",
  "Invalid value <@> for field",
  "[@] was rejected by validation",
  "Lookup failed: '@'",
  "@",
  "Import aborted at row ?: @; nothing saved",
  'TypeError: cannot read "@" of undefined',
  "Template {@} could not be filled",
] as const;

const STACK_FRAMES = [
  (at: string, line: string) => `    at saveClient (file:///app/assets/index.js:${line})\n    at ${at}`,
  (at: string, line: string) =>
    `Error: ${at}\n    at async openCase (http://tauri.localhost/assets/main.js:${line})`,
  (at: string, line: string) => `  12: scrivane::sql::exec\n             at ${at}:${line}`,
  (at: string, line: string) => `persistDraft@file:///app/assets/index.js:${line}\n${at}`,
  (at: string, line: string) => `    at Object.handler [as run] (/srv/app/main.js:${line}) note=${at}`,
] as const;

function lineAndColumn(random: Random): string {
  return `${between(random, 1, 99_999)}:${between(random, 1, 200)}`;
}

function place(random: Random, channel: CorpusText["channel"], inner: string): string {
  if (channel === "message") return pick(random, MESSAGE_TEMPLATES).replace("@", () => inner);
  return pick(random, STACK_FRAMES)(inner, lineAndColumn(random));
}

// A text's items must share no value and no run of digits, or what survives
// of one item would count as a leak of another.
function unrelated(items: readonly CorpusItem[], candidate: CorpusItem): boolean {
  const probes = (item: CorpusItem) => item.textProbes.map((probe) => probe.toLowerCase());
  const allDigits = (item: CorpusItem) => item.value.replace(/\D/g, "");
  const sharesDigits = (a: CorpusItem, b: CorpusItem) =>
    a.digitProbes.some((probe) => allDigits(b).includes(probe));
  return items.every(
    (item) =>
      probes(item).every((a) => probes(candidate).every((b) => !a.includes(b) && !b.includes(a))) &&
      !sharesDigits(item, candidate) &&
      !sharesDigits(candidate, item),
  );
}

// The home-folder patterns run to the next "/", so a bare folder swallows the
// leading slash of a path that follows it and hides that path's user from
// them. Such a path is its own form, so that its figure reads apart.
function markPathsAfterBareFolder(items: CorpusItem[]): void {
  let bareSeen = false;
  for (const item of items) {
    if (item.kind !== "home-path" || item.value.startsWith("C:\\") || item.value.startsWith("c:\\")) continue;
    if (bareSeen) item.form = "home-path/after-bare-folder";
    if (item.form.startsWith("home-path/bare-")) bareSeen = true;
  }
}

/** `count` texts of one to three items each, the same for the same seed. */
export function generateCorpus(seed = DEFAULT_SEED, count = DEFAULT_TEXT_COUNT): Corpus {
  const random = seededRandom(seed);
  const texts: CorpusText[] = [];
  for (let index = 0; index < count; index += 1) {
    const channel = random() < 0.5 ? "message" : "stack";
    const items: CorpusItem[] = [];
    const wanted = between(random, 1, 3);
    while (items.length < wanted) {
      const candidate = MAKERS[pick(random, PERSONAL_KINDS)](random);
      if (unrelated(items, candidate)) items.push(candidate);
    }
    markPathsAfterBareFolder(items);
    const joined = items.map((item) => item.value).join(pick(random, [" ", ", ", " / ", "; "]));
    texts.push({ channel, text: place(random, channel, joined), items });
  }
  return { seed, texts };
}

/**
 * The output with separators between digits dropped, so "602) 555-0143" is
 * looked at as the digit run it still is.
 */
function digitView(output: string): string {
  return output.replace(/(?<=\d)[\s().\-/,]+(?=\d)/g, "");
}

export function leaks(item: CorpusItem, output: string): boolean {
  const lower = output.toLowerCase();
  if (item.textProbes.some((probe) => lower.includes(probe.toLowerCase()))) return true;
  const view = digitView(output);
  return item.digitProbes.some((probe) => view.includes(probe));
}

export interface Tally {
  items: number;
  leaks: number;
  /** Up to three outputs per form that leaked, for the report. */
  examples: Map<string, string[]>;
  leaksByForm: Map<string, number>;
  itemsByKind: Map<PersonalKind, number>;
  leaksByKind: Map<PersonalKind, number>;
}

/** Runs every text through `scrub` (chosen by channel) and counts leaks per kind and form. */
export function tallyLeaks(corpus: Corpus, scrub: (text: CorpusText) => string): Tally {
  const tally: Tally = {
    items: 0,
    leaks: 0,
    examples: new Map(),
    leaksByForm: new Map(),
    itemsByKind: new Map(),
    leaksByKind: new Map(),
  };
  for (const text of corpus.texts) {
    const output = scrub(text);
    for (const item of text.items) {
      tally.items += 1;
      tally.itemsByKind.set(item.kind, (tally.itemsByKind.get(item.kind) ?? 0) + 1);
      if (!leaks(item, output)) continue;
      tally.leaks += 1;
      tally.leaksByKind.set(item.kind, (tally.leaksByKind.get(item.kind) ?? 0) + 1);
      tally.leaksByForm.set(item.form, (tally.leaksByForm.get(item.form) ?? 0) + 1);
      const examples = tally.examples.get(item.form) ?? [];
      if (examples.length < 3) examples.push(`${JSON.stringify(text.text)} -> ${JSON.stringify(output)}`);
      tally.examples.set(item.form, examples);
    }
  }
  return tally;
}

export function formatTally(tier: string, corpus: Corpus, tally: Tally): string {
  const rows = PERSONAL_KINDS.map(
    (kind) =>
      `  ${kind.padEnd(13)} items ${tally.itemsByKind.get(kind) ?? 0}, leaks ${tally.leaksByKind.get(kind) ?? 0}`,
  );
  const forms = [...tally.leaksByForm].map(([form, count]) => `  leaking form ${form}: ${count}`);
  return [
    `${tier} scrub corpus (seed ${corpus.seed}): ${corpus.texts.length} texts, ${tally.items} items, ${tally.leaks} leaks`,
    ...rows,
    ...forms,
  ].join("\n");
}
