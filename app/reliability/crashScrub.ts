// Takes personal data out of failure texts before they are stored, and gives
// each failure a short code path and a fingerprint for spotting repeats.
//
// The replacement texts match the native core's, so reports of both tiers read
// alike. The patterns differ from the native ones on purpose: digits here are
// only 0-9 and word boundaries only ASCII (the script engine's defaults), a
// query stops at "]" because script stack frames wrap locations in brackets,
// and references are matched in either case because script messages often
// lower-case them.

type ScrubRule = readonly [pattern: RegExp, replacement: string];

const queryRule: ScrubRule = [/\?[^\s)>'"\]]+/g, "?<query-redacted>"];

const contactRules: readonly ScrubRule[] = [
  // Local parts and domains in any script: clients' names are not all ASCII.
  [/[\p{L}\p{N}._%+-]+@[\p{L}\p{N}.-]+\.\p{L}{2,}/giu, "<redacted-email>"],
  // A leading "+1" or "+52" may be followed directly by the number (E.164).
  [/(?:\+\d{1,2}[-.\s]?|\b)(?:\(\d{3}\)|\d{3})[-.\s]?\d{3}[-.\s]?\d{4}\b/g, "<redacted-phone>"],
  // Also takes line and column numbers. A run without thousands separators is
  // taken whole, so no part of a long number (cents, an account) survives.
  [/\$?(?:\d{1,3}(?:,\d{3})+|\d+)(?:\.\d{2})?\b/g, "<redacted-number>"],
];

const locationRules: readonly ScrubRule[] = [
  [/C:\\Users\\[^\\/]+\\/gi, "C:\\Users\\<redacted>\\"],
  [/\/Users\/[^/]+\//g, "/Users/<redacted>/"],
  // A user folder named without anything after it ("/Users/jrobles" at the end
  // of a message). Names on Linux have no spaces, so a Linux folder name ends
  // at white space as well as at a slash.
  [/\/Users\/[^/\s]+/g, "/Users/<redacted>"],
  [/\/home\/[^/\s]+/g, "/home/<redacted>"],
  [/\b[A-Z]{1,6}\d{2,}[-/]?\d{2,8}\b/gi, "<redacted-ref>"],
];

// Database errors quote the offending SQL fragment after "near"; it can hold case data.
const nearRules: readonly ScrubRule[] = [
  [/\bnear\s+"[^"]*"/gi, 'near "<redacted>"'],
  [/\bnear\s+`[^`]*`/gi, "near `<redacted>`"],
  [/\bnear\s+'[^']*'/gi, "near '<redacted>'"],
  // A statement echoed with its values: a quoted literal right after "=", "(",
  // ",", LIKE, IN or VALUES. Quoted words elsewhere ("reading 'x'") are code
  // names, not data, and stay.
  [/(?:(?<=[=(,])|(?<=[=(,]\s)|(?<=\bLIKE\s)|(?<=\bIN\s)|(?<=\bVALUES\s))'[^']*'/gi, "'<redacted>'"],
];

// Messages interpolate values into braces; stacks use braces for code, so only messages lose them.
const bracesRule: ScrubRule = [/\{([^}]{1,64})\}/g, "<redacted>"];

const messageRules: readonly ScrubRule[] = [...contactRules, ...locationRules, ...nearRules, bracesRule];
const stackRules: readonly ScrubRule[] = [queryRule, ...contactRules, ...locationRules, ...nearRules];

export const BLANK_MESSAGE = "Unhandled error";
export const BLANK_STACK = "No stack";

function applyRules(text: string, rules: readonly ScrubRule[]): string {
  return rules.reduce((scrubbed, [pattern, replacement]) => scrubbed.replace(pattern, replacement), text);
}

/** A failure message, trimmed and scrubbed; blank becomes "Unhandled error". */
export function scrubMessage(message: string): string {
  const trimmed = message.trim();
  return applyRules(trimmed === "" ? BLANK_MESSAGE : trimmed, messageRules);
}

/** A stack trace, scrubbed but otherwise as written; blank becomes "No stack". */
export function scrubStack(stack: string): string {
  return stack.trim() === "" ? BLANK_STACK : applyRules(stack, stackRules);
}

const anonymousFrame = /^at\s+\(([^:]+):\d+:\d+\)\s*$/;
// V8: "at name (file:1:2)", "at async name (…)", "at Type.method [as alias] (…)".
const atFrame = /^at\s+(?:async\s+)?([\w.]+)(?:\s+\[as\s+[^\]]*\])?\s+[(@]/;
// WebKit and Gecko: "name@file:///x.js:1:2" or "name@/x.js:1:2".
const atSignFrame = /^([\w$.]+)@(?:file:\/\/)?[^:]+:\d+/;

function frameLabel(line: string): string | null {
  if (anonymousFrame.test(line)) return "(anonymous)";
  return atFrame.exec(line)?.[1] ?? atSignFrame.exec(line)?.[1] ?? null;
}

function lines(text: string): string[] {
  return text.split(/\r?\n/);
}

const FALLBACK_LINE_COUNT = 6;

/**
 * The first `limit` function names of a stack, joined by " -> ", repeats kept
 * (recursion is part of the story). A stack with no frame the patterns know is
 * summarised by its first six scrubbed lines instead.
 */
export function summarizeCodePath(stack: string, limit = 8): string {
  const labels: string[] = [];
  for (const line of lines(stack)) {
    if (labels.length >= limit) break;
    const label = frameLabel(line.trim());
    if (label !== null) labels.push(label);
  }
  if (labels.length > 0) return labels.join(" -> ");
  return lines(scrubStack(stack)).slice(0, FALLBACK_LINE_COUNT).join(" -> ");
}

/**
 * "fp-" and a 32-bit hash of the texts joined by "|" (h = h × 31 + c over
 * UTF-16 units, wrapped to a signed 32-bit value each step, then its absolute
 * value). Equal inputs give equal fingerprints, which is what marks repeats.
 */
export function crashFingerprint(texts: readonly string[]): string {
  const joined = texts.join("|");
  let hash = 0;
  for (let index = 0; index < joined.length; index += 1) {
    hash = (Math.imul(hash, 31) + joined.charCodeAt(index)) | 0;
  }
  return `fp-${Math.abs(hash)}`;
}
