// A firm's whole history in the real window: 10,000 cases and 200,000 audit
// entries, each figure against a firm of one case and one entry measured in
// the same run. Times are taken inside the page (performance.now, and a frame
// painted after what is awaited); the web process's memory is read from
// /proc while an export runs.
//   - home painted (from the audit screen) and a keystroke in "Search cases";
//   - the audit screen painted with its entries;
//   - an audit filter: the event type chosen, and a key in the case search;
//   - the CSV and XLSX exports of 100,000 entries (one person's half of the
//     log): time to the file handed to the download, and the web process's
//     peak resident memory above what it held before.
//
//   SCRIVANE_APP_BIN=build/bench/scrivane \
//     scripts/run-under-xvfb npx --no-install vite-node bench/scale_window.bench.ts
import {
  AUDIT_READY,
  BenchWindow,
  HOME_LOADED,
  inPage,
  textOf,
  timeNavigation,
  type Firm,
} from "./support/benchWindow";
import { reportRatio, reportSeries } from "./support/figures";

const APP_BIN = process.env["SCRIVANE_APP_BIN"] ?? "";
if (APP_BIN === "") throw new Error("SCRIVANE_APP_BIN must name the program to measure");
const ROUNDS = 5;

const ONE: Firm = { label: "1 case, 1 audit entry", cases: 1, auditEntries: 1 };
const WHOLE: Firm = { label: "10,000 cases, 200,000 audit entries", cases: 10_000, auditEntries: 200_000 };
/** One of the two people in the bench firm's log: half its entries. */
const EXPORTED_PERSON = "Lee Park";

// ---- in the page -----------------------------------------------------------

/**
 * Changes the audit filter `selector` to `value` as a person would, and
 * answers the milliseconds until the frame painted with the screen showing
 * the answer (no longer busy) and every card in view filled in.
 */
async function timeAuditFilter(selector: string, value: string): Promise<number> {
  const field = document.querySelector(selector) as HTMLInputElement | HTMLSelectElement | null;
  if (field === null) throw new Error(`no field ${selector}`);
  const started = performance.now();
  const prototype =
    field instanceof HTMLSelectElement ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
  Object.getOwnPropertyDescriptor(prototype, "value")?.set?.call(field, value);
  field.dispatchEvent(new Event(field instanceof HTMLSelectElement ? "change" : "input", { bubbles: true }));
  return new Promise<number>((resolve, reject) => {
    const check = (): void => {
      setTimeout(() => {
        const settled =
          document.querySelector('main[data-screen="audit"][aria-busy="true"]') === null &&
          document.querySelector(".sv-audit-card--pending") === null;
        if (settled) resolve(performance.now() - started);
        else if (performance.now() - started > 25_000) reject(new Error("the audit screen stayed busy"));
        else requestAnimationFrame(check);
      }, 0);
    };
    requestAnimationFrame(check);
  });
}

/** Clicks the export `button` and answers the milliseconds until its file is handed to the download. */
async function timeExport(button: string): Promise<number> {
  const started = performance.now();
  const handed = new Promise<number>((resolve) => {
    const original = URL.createObjectURL.bind(URL);
    URL.createObjectURL = (blob: Blob | MediaSource): string => {
      URL.createObjectURL = original;
      resolve(performance.now() - started);
      return original(blob);
    };
  });
  const control = [...document.querySelectorAll("button")].find(
    (candidate) => candidate.textContent === button,
  );
  if (control === undefined) throw new Error(`no button ${button}`);
  control.click();
  return handed;
}

// ---- driving the window ----------------------------------------------------

interface ScaleRun {
  home: number[];
  keys: number[];
  audit: number[];
  eventType: number[];
  caseSearch: number[];
  exports: { format: string; ms: number; peakMb: number }[];
  counters: string[];
}

function webProcessRssMb(bench: BenchWindow): number {
  return bench
    .processes()
    .filter((entry) => entry.name.startsWith("WebKitWebProces"))
    .reduce((sum, entry) => sum + entry.rssKb / 1024, 0);
}

/** Runs `work` while reading the web process's memory every 50 ms; answers its result and the peak growth. */
async function withPeakMemory<T>(
  bench: BenchWindow,
  work: () => Promise<T>,
): Promise<{ value: T; peakMb: number }> {
  const before = webProcessRssMb(bench);
  let peak = before;
  const sampler = setInterval(() => {
    peak = Math.max(peak, webProcessRssMb(bench));
  }, 50);
  try {
    const value = await work();
    peak = Math.max(peak, webProcessRssMb(bench));
    return { value, peakMb: peak - before };
  } finally {
    clearInterval(sampler);
  }
}

async function auditFilterRounds(
  bench: BenchWindow,
  selector: string,
  values: readonly string[],
): Promise<number[]> {
  const samples: number[] = [];
  for (let round = 0; round <= ROUNDS; round += 1) {
    for (const value of values) {
      const elapsed = await inPage(bench.session, timeAuditFilter, selector, value);
      if (round > 0) samples.push(elapsed);
    }
  }
  return samples;
}

async function measure(firm: Firm): Promise<ScaleRun> {
  const bench = await BenchWindow.open(APP_BIN, firm);
  try {
    const run: ScaleRun = {
      home: [],
      keys: [],
      audit: [],
      eventType: [],
      caseSearch: [],
      exports: [],
      counters: [],
    };
    run.keys = (await bench.keystrokes(ROUNDS)).map((sample) => sample.list);
    const audit = await bench.auditNavigations(ROUNDS);
    run.audit = audit.samples;
    for (let round = 0; round <= ROUNDS; round += 1) {
      await inPage(bench.session, timeNavigation, "/audit", AUDIT_READY);
      const home = await inPage(bench.session, timeNavigation, "/", HOME_LOADED);
      if (round > 0) run.home.push(home);
    }
    await inPage(bench.session, timeNavigation, "/audit", AUDIT_READY);
    run.eventType = await auditFilterRounds(bench, "#sv-audit-event", ["document_generated", ""]);
    // A case's title, narrowed by a key and widened again.
    run.caseSearch = await auditFilterRounds(bench, "#sv-audit-case", [
      "petitioner 4",
      "petitioner 42",
      "petitioner 4",
    ]);
    await inPage(bench.session, timeAuditFilter, "#sv-audit-case", "");
    if (firm === WHOLE) await inPage(bench.session, timeAuditFilter, "#sv-audit-person", EXPORTED_PERSON);
    run.counters.push((await inPage(bench.session, textOf, ".sv-audit-counter")) ?? "?");
    for (const [format, button] of [
      ["csv", "Export CSV"],
      ["xlsx", "Export Excel"],
    ] as const) {
      const { value, peakMb } = await withPeakMemory(bench, () => inPage(bench.session, timeExport, button));
      run.exports.push({ format, ms: value, peakMb });
    }
    return run;
  } finally {
    await bench.close();
  }
}

async function main(): Promise<void> {
  const one = await measure(ONE);
  const whole = await measure(WHOLE);
  const figures: [string, (run: ScaleRun) => number[]][] = [
    ["home painted (coming back from the audit screen)", (run) => run.home],
    ['keystroke in "Search cases" to the list painted', (run) => run.keys],
    ["home to the audit screen painted with its entries", (run) => run.audit],
    ["audit filter: an event type chosen (and all again) to the list painted", (run) => run.eventType],
    [
      'audit filter: a key in the case search ("petitioner 4" to "…42" and back) to the list painted',
      (run) => run.caseSearch,
    ],
  ];
  for (const [name, samples] of figures) {
    reportRatio(
      name,
      { label: ONE.label, samples: samples(one) },
      { label: WHOLE.label, samples: samples(whole) },
    );
  }
  for (const format of ["csv", "xlsx"]) {
    const of = (run: ScaleRun) => run.exports.filter((entry) => entry.format === format);
    reportRatio(
      `${format.toUpperCase()} export to the file handed to the download`,
      { label: `${ONE.label} (1 exported)`, samples: of(one).map((entry) => entry.ms) },
      { label: `${WHOLE.label} (100,000 exported)`, samples: of(whole).map((entry) => entry.ms) },
    );
    reportSeries(
      `${format.toUpperCase()} export: web process's peak resident memory above its level before`,
      "MB",
      [
        { label: `${ONE.label} (1 exported)`, samples: of(one).map((entry) => entry.peakMb) },
        { label: `${WHOLE.label} (100,000 exported)`, samples: of(whole).map((entry) => entry.peakMb) },
      ],
    );
  }
  console.log(`\n  screens read: "${one.counters.join('", "')}", "${whole.counters.join('", "')}"`);
  console.log(
    `  (medians of ${ROUNDS} rounds after a warming one, one window per firm; each export made once)`,
  );
}

await main();
