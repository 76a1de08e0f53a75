// The seeded personal-data corpus through the application-tier scrubber.
//
// By hand, a larger or different corpus (and, with SCRIVANE_SCRUB_CORPUS_OUT,
// the JSON file the native test reads through SCRIVANE_SCRUB_CORPUS):
//   SCRIVANE_SCRUB_SEED=7 SCRIVANE_SCRUB_TEXTS=100000 npx vitest run tests/app/reliability/scrubCorpus.test.ts
import { readFileSync, writeFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import { scrubMessage, scrubStack } from "../../../app/reliability/crashScrub";
import {
  type Corpus,
  DEFAULT_SEED,
  DEFAULT_TEXT_COUNT,
  formatTally,
  generateCorpus,
  leaks,
  tallyLeaks,
} from "./scrubCorpus";

const FIXTURE = fileURLToPath(new URL("../../fixtures/scrub-corpus.json", import.meta.url));

function scrubForTier(channel: "message" | "stack", text: string): string {
  return channel === "message" ? scrubMessage(text) : scrubStack(text);
}

function requestedCorpus(): Corpus {
  const seed = Number(process.env.SCRIVANE_SCRUB_SEED ?? DEFAULT_SEED);
  const count = Number(process.env.SCRIVANE_SCRUB_TEXTS ?? DEFAULT_TEXT_COUNT);
  return generateCorpus(seed, count);
}

describe("personal-data corpus", () => {
  it("is the committed fixture the native test reads", () => {
    const committed = JSON.parse(readFileSync(FIXTURE, "utf8")) as unknown;
    expect(committed).toEqual(generateCorpus());
  });

  it("counts a leak when a value, or enough of its digits, survives", () => {
    const [item] = generateCorpus().texts.flatMap((text) =>
      text.items.filter((i) => i.form === "phone/dashed"),
    );
    if (item === undefined) throw new Error("the corpus has no dashed phone number");
    const [area, exchange, line] = item.value.split("-");
    expect(leaks(item, `call ${item.value}`)).toBe(true);
    expect(leaks(item, `call (${area}) ${exchange} ${line}`)).toBe(true);
    expect(leaks(item, `call <redacted-number>-${line}`)).toBe(true);
    expect(leaks(item, `call ${area}-<redacted-number>`)).toBe(false);
    expect(leaks(item, "call <redacted-phone>")).toBe(false);
  });

  const corpus = requestedCorpus();
  // A corpus asked for by hand may be far larger than the committed one.
  const timeout = corpus.texts.length > DEFAULT_TEXT_COUNT ? 600_000 : undefined;

  it("leaves no personal data in scrubbed messages and stacks", { timeout }, () => {
    const out = process.env.SCRIVANE_SCRUB_CORPUS_OUT;
    if (out !== undefined && out !== "") writeFileSync(out, `${JSON.stringify(corpus)}\n`);

    const tally = tallyLeaks(corpus, (text) => scrubForTier(text.channel, text.text));
    console.log(formatTally("application tier", corpus, tally));

    expect([...tally.examples]).toEqual([]);
    expect(tally.items).toBeGreaterThanOrEqual(corpus.texts.length);
  });
});
