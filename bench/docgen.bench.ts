// Document generation throughput: for each template, the whole build of one
// document (generation model, builder, package assembly) against the floor of
// only re-zipping the same shell with the same ZIP library (inflate every
// entry, deflate it again at the shell's level), measured in the same run.
// The petition uses the longest draft (children, community waste, former
// name), the largest body the builders write.
//
//   npx vite-node bench/docgen.bench.ts
import { unzipSync, zipSync, type Zippable } from "fflate";
import { getTemplate } from "../app/docgen/catalogue";
import { buildDocument, type GenerationInput } from "../app/docgen/generate";
import { LONGEST_PETITION_DRAFT, ROSTER, form } from "../tests/app/docgen/fixtures";

// The shared document fixture, with the longest petition draft the tests use.
const FORM = form({ petitionDraftJson: JSON.stringify(LONGEST_PETITION_DRAFT) });

const CASES: { label: string; input: GenerationInput }[] = [
  { label: "noa", input: { templateType: "noa", form: FORM, roster: ROSTER } },
  { label: "nsc", input: { templateType: "nsc", form: FORM, roster: ROSTER } },
  { label: "withdrawal", input: { templateType: "withdrawal", form: FORM, roster: ROSTER } },
  { label: "petition (longest)", input: { templateType: "petition", form: FORM, roster: ROSTER } },
  {
    label: "wdletter (letterhead)",
    input: {
      templateType: "wdletter",
      form: FORM,
      roster: ROSTER,
      letterFields: { letterDate: "2026-05-04" },
    },
  },
];

function shellBytes(type: string): Uint8Array {
  return Uint8Array.from(atob(getTemplate(type)?.templateB64 ?? ""), (char) => char.charCodeAt(0));
}

/** The floor: the same shell through the same library, nothing built. */
function rezip(shell: Uint8Array): Uint8Array {
  const stored = new Set<string>();
  const entries = unzipSync(shell, {
    filter: (file) => {
      if (file.compression === 0) stored.add(file.name);
      return true;
    },
  });
  const files: Zippable = {};
  for (const [name, data] of Object.entries(entries))
    files[name] = [data, { level: stored.has(name) ? 0 : 6 }];
  return zipSync(files);
}

/** Milliseconds per call of one timed round of about 200 ms. */
function round(work: () => unknown): number {
  let count = 0;
  const start = performance.now();
  let elapsed = 0;
  while (elapsed < 200) {
    work();
    count += 1;
    elapsed = performance.now() - start;
  }
  return elapsed / count;
}

const median = (values: number[]) =>
  [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)] ?? Number.NaN;

/**
 * Median milliseconds per call of both workloads. Their rounds alternate, so
 * a slow stretch of a shared machine falls on both alike.
 */
function measurePair(build: () => unknown, floor: () => unknown): [number, number] {
  round(build);
  round(floor);
  const builds: number[] = [];
  const floors: number[] = [];
  for (let index = 0; index < 7; index += 1) {
    builds.push(round(build));
    floors.push(round(floor));
  }
  return [median(builds), median(floors)];
}

const pad = (text: string, width: number) => text.padEnd(width);
const num = (value: number, digits: number) => value.toFixed(digits).padStart(9);

console.log(
  `${pad("template", 24)}${"build ms".padStart(9)}${"docs/s".padStart(9)}${"floor ms".padStart(9)}${"floor/s".padStart(9)}${"ratio".padStart(9)}  size`,
);
for (const { label, input } of CASES) {
  const shell = shellBytes(String(input.templateType));
  const bytes = buildDocument(input).bytes.length;
  const [build, floor] = measurePair(
    () => buildDocument(input),
    () => rezip(shell),
  );
  console.log(
    `${pad(label, 24)}${num(build, 3)}${num(1000 / build, 0)}${num(floor, 3)}${num(1000 / floor, 0)}${num(build / floor, 2)}  ${bytes} B`,
  );
}
console.log(
  "ratio = build and package time / re-zip-only time of the same shell (1.00 = generation adds nothing)",
);
