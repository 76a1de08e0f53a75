// Scrubbing of failure texts, code paths and fingerprints.
import { describe, expect, it } from "vitest";
import {
  crashFingerprint,
  scrubMessage,
  scrubStack,
  summarizeCodePath,
} from "../../../app/reliability/crashScrub";

describe("scrubMessage", () => {
  it.each([
    {
      name: "a double-quoted fragment after near, keeping the colon after it",
      input: 'near "users": syntax error',
      expected: 'near "<redacted>": syntax error',
    },
    {
      name: "a backtick fragment after NEAR in capitals",
      input: "NEAR `case_notes`: no such table",
      expected: "near `<redacted>`: no such table",
    },
    {
      name: "a lower-case e-mail address, whole",
      input: "No reply from jane.o'neil+court@mail.example.com yet",
      expected: "No reply from jane.o'<redacted-email> yet",
    },
    {
      name: "a plain e-mail address, whole",
      input: "Sent to jane.doe@example.com",
      expected: "Sent to <redacted-email>",
    },
    { name: "a telephone number", input: "Call 602-555-0134 now", expected: "Call <redacted-phone> now" },
    {
      name: "a telephone number split by no-break spaces",
      input: "Call 602\u00a0555\u00a00134",
      expected: "Call <redacted-phone>",
    },
    {
      name: "a telephone number with a country code after a space",
      input: "Call +1 602.555.0134",
      expected: "Call <redacted-phone>",
    },
    {
      name: "a telephone number written as +1 and ten digits (E.164)",
      input: "SMS to +16025550134 failed",
      expected: "SMS to <redacted-phone> failed",
    },
    {
      name: "a telephone number with a country code after a word character",
      input: "tel+1 602 555 0134",
      expected: "tel<redacted-phone>",
    },
    {
      name: "digits next to a non-ASCII letter (boundaries are ASCII here)",
      input: "é6025550134é",
      expected: "é<redacted-phone>é",
    },
    { name: "an amount", input: "Paid $1,234.56 today", expected: "Paid <redacted-number> today" },
    {
      name: "a long run of digits, whole",
      input: "Case 12345 missing, amount_cents=21292675",
      expected: "Case <redacted-number> missing, amount_cents=<redacted-number>",
    },
    {
      name: "an e-mail address with an accented local part",
      input: "No reply from codyñ@cox.net",
      expected: "No reply from <redacted-email>",
    },
    {
      name: "a single-quoted fragment after near",
      input: "near 'Nguyen' at line 1",
      expected: "near '<redacted>' at line <redacted-number>",
    },
    {
      name: "the literals of an echoed statement, keeping quoted code names",
      input:
        "in statement: UPDATE clients SET last_name = 'Garcia', note='x' WHERE name IN ('Ana','Ben') OR city LIKE 'Mesa%' (reading 'trim')",
      expected:
        "in statement: UPDATE clients SET last_name = '<redacted>', note='<redacted>' WHERE name IN ('<redacted>','<redacted>') OR city LIKE '<redacted>' (reading 'trim')",
    },
    { name: "no digits outside 0-9", input: "Row ١٢٣ missing", expected: "Row ١٢٣ missing" },
    {
      name: "a brace group",
      input: "Lookup of {caseId} failed",
      expected: "Lookup of <redacted> failed",
    },
    {
      name: "a brace group of 64 characters",
      input: `Bad {${"x".repeat(64)}}`,
      expected: "Bad <redacted>",
    },
    {
      name: "nothing of a brace group of 65 characters",
      input: `Bad {${"x".repeat(65)}}`,
      expected: `Bad {${"x".repeat(65)}}`,
    },
    {
      name: "nothing of a query (the query rule is for stacks)",
      input: "GET /api/cases?name=jane failed",
      expected: "GET /api/cases?name=jane failed",
    },
    {
      // The number rule runs first and takes every digit run that ends at a
      // word boundary, so a reference reaches its own rule without its digits.
      name: "the digits of a lower-case court reference",
      input: "case fc2024-001234 not found",
      expected: "case fc<redacted-number>-<redacted-number> not found",
    },
    {
      name: "a Windows user folder, either case",
      input: "Cannot open c:\\users\\ana\\Documents\\notes.docx",
      expected: "Cannot open C:\\Users\\<redacted>\\Documents\\notes.docx",
    },
    {
      name: "a macOS home folder",
      input: "Cannot open /Users/ana/Library/notes",
      expected: "Cannot open /Users/<redacted>/Library/notes",
    },
    {
      name: "a Linux home folder",
      input: "Cannot open /home/ana/.config/notes",
      expected: "Cannot open /home/<redacted>/.config/notes",
    },
    {
      name: "home folders named on their own, and a path after one",
      input: "No access to /home/mcastillo /home/jrobles/x or /Users/jrobles",
      expected: "No access to /home/<redacted> /home/<redacted>/x or /Users/<redacted>",
    },
    { name: "surrounding white space", input: "  Boom\n ", expected: "Boom" },
    { name: "a blank message, replaced", input: " \t\n", expected: "Unhandled error" },
    { name: "an empty message, replaced", input: "", expected: "Unhandled error" },
  ])("scrubs $name", ({ input, expected }) => {
    expect(scrubMessage(input)).toBe(expected);
  });
});

describe("scrubStack", () => {
  it.each([
    {
      name: "a query, stopping at a closing bracket",
      input: "at load [http://localhost/app?case=fc12&who=ana] line",
      expected: "at load [http://localhost/app?<query-redacted>] line",
    },
    {
      name: "a query, stopping at a closing parenthesis",
      input: "at load (scrivane://app/x.js?v=abc)",
      expected: "at load (scrivane://app/x.js?<query-redacted>)",
    },
    {
      name: "line and column numbers, home folders and near fragments",
      input: 'Error: near "x"\n    at run (/home/ana/app.js:12:5)',
      expected:
        'Error: near "<redacted>"\n    at run (/home/<redacted>/app.js:<redacted-number>:<redacted-number>)',
    },
    {
      name: "nothing of a brace group",
      input: "at {caseId} (x.js)",
      expected: "at {caseId} (x.js)",
    },
    {
      name: "nothing of the surrounding white space",
      input: "  at run (x.js)  \n",
      expected: "  at run (x.js)  \n",
    },
    { name: "a blank stack, replaced", input: " \r\n ", expected: "No stack" },
    { name: "an empty stack, replaced", input: "", expected: "No stack" },
  ])("scrubs $name", ({ input, expected }) => {
    expect(scrubStack(input)).toBe(expected);
  });
});

describe("summarizeCodePath", () => {
  const twelveFrames = Array.from(
    { length: 12 },
    (_, index) => `    at ${index % 3 === 0 ? "retry" : `step${index}`} (x.js:${index}:1)`,
  ).join("\n");

  it.each([
    {
      name: "V8 frames, async ones and aliases",
      stack: [
        "Error: Boom",
        "    at loadCase (http://localhost:1420/app/data/cases.ts:12:5)",
        "    at async HomeScreen.open (http://localhost:1420/app/ui/home.tsx:3:4)",
        "    at Object.foo [as bar] (file.js:1:2)",
        "    at (file.js:1:2)",
        "    at new Foo (x.js:1:1)",
        "    at Object.<anonymous> (x.js:1:1)",
        "    at http://localhost/x.js:1:1",
      ].join("\r\n"),
      expected: "loadCase -> HomeScreen.open -> Object.foo -> (anonymous)",
    },
    {
      name: "frames written name@location",
      stack: [
        "render@file:///app/x.js:3:4",
        "load@/app/x.js:3:4",
        "@file:///app/y.js:1:1",
        "$apply@/app/z.js:9:9",
        "remote@http://host/x.js:1:1",
      ].join("\n"),
      expected: "render -> load -> $apply",
    },
    {
      name: "twelve frames, giving the first eight with repeats",
      stack: twelveFrames,
      expected: "retry -> step1 -> step2 -> retry -> step4 -> step5 -> retry -> step7",
    },
    {
      name: "a stack without a known frame, giving its first six scrubbed lines",
      stack: "one\r\ntwo jane@example.com\nthree\nfour\nfive\nsix\nseven\neight",
      expected: "one -> two <redacted-email> -> three -> four -> five -> six",
    },
    { name: "an empty stack", stack: "", expected: "No stack" },
  ])("summarises $name", ({ stack, expected }) => {
    expect(summarizeCodePath(stack)).toBe(expected);
  });

  it("stops at the given limit", () => {
    expect(summarizeCodePath(twelveFrames, 2)).toBe("retry -> step1");
  });
});

describe("crashFingerprint", () => {
  it.each([
    // h = h × 31 + c per UTF-16 unit, worked out by hand or with a separate big-integer calculation.
    { texts: ["a"], expected: "fp-97" },
    { texts: ["a", "b"], expected: "fp-97159" }, // "a|b": (97 × 31 + 124) × 31 + 98 = 3131 × 31 + 98
    { texts: ["ab"], expected: "fp-3105" }, // 97 × 31 + 98
    { texts: ["😀"], expected: "fp-1772899" }, // 0xD83D × 31 + 0xDE00 = 55357 × 31 + 56832
    { texts: ["Hello World"], expected: "fp-862545276" }, // wraps to −862545276
    { texts: ["js_unhandled_error", "Boom", "No stack"], expected: "fp-1153109452" }, // wraps negative
    // 2325 × 31⁴ + 9 × 31³ + 30 × 31² + 12 × 31 + 2 = 2^31, which wraps to −2^31.
    { texts: [String.fromCharCode(2325, 9, 30, 12, 2)], expected: "fp-2147483648" },
    { texts: [], expected: "fp-0" },
  ])("hashes $texts to $expected", ({ texts, expected }) => {
    expect(crashFingerprint(texts)).toBe(expected);
  });

  it("gives equal fingerprints to equal inputs and tells the join apart", () => {
    const report = ["js_unhandled_error", "Lookup failed", "at run (x.js)"];
    expect(crashFingerprint([...report])).toBe(crashFingerprint(report));
    expect(crashFingerprint(["ab", "c"])).not.toBe(crashFingerprint(["a", "bc"]));
  });
});
