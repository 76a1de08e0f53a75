// Scrivane in its real WebKitGTK window, driven through WebKitWebDriver, each
// figure against a floor measured in the same run. Times are taken inside the
// page (performance.now, and a frame painted after what is awaited), so the
// driver's own round trips are not in them.
//   - bridge round trip: window.__SCRIVANE__.invoke through the window's
//     transport and back, (a) an op that does nothing and (b) a 100-row
//     select; floor: the bare WebKitGTK round trip (a page posting a script
//     message, answered by evaluating a call in it), with the message-with-
//     reply transport the bridge itself uses shown beside it, and that
//     transport carrying the very reply text the select gave (what WebKit
//     itself spends moving that much text between its processes).
//   - resident memory (PSS of the app and its WebKit processes) signed in with
//     10,000 cases on the home screen; floor: the bare window with an empty page.
//     Beside it, the CPU those processes use while the window sits idle, just
//     after sign-in and again once it has marked itself unattended.
//   - keystroke in "Search cases" to the list painted, 10,000 cases; floor: a
//     firm of one case.
//   - navigation to the audit screen painted with 2,000 entries; floor: one entry.
//
//   SCRIVANE_APP_BIN=build/bench/scrivane \
//   SCRIVANE_REFERENCE_BIN=build/bench/bench/bench_reference_window \
//     scripts/run-under-xvfb npx --no-install vite-node bench/real_window.bench.ts
import { spawn } from "node:child_process";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import {
  BenchWindow,
  inPage,
  processTree,
  timeInvokes,
  totalMb,
  type Firm,
  type ProcessMemory,
} from "./support/benchWindow";
import { median, reportRatio, reportSeries } from "./support/figures";
import { DATABASE } from "./support/firm";
import type { KeySample } from "./support/keystroke";

const APP_BIN = required("SCRIVANE_APP_BIN");
const REFERENCE_BIN = required("SCRIVANE_REFERENCE_BIN");
/** Windows started per firm size; their samples are pooled. */
const RUNS = Number(process.env["SCRIVANE_BENCH_WINDOW_RUNS"] ?? 2);
/** Round trips are timed in batches: WebKit coarsens performance.now below a millisecond. */
const BATCHES = 40;
const CALLS_PER_BATCH = 50;
const KEY_ROUNDS = 4;
const AUDIT_ROUNDS = 6;
/** What a window is left to settle (caches, collection) before its memory is read. */
const MEMORY_SETTLE_MS = 3000;
/** The window marks itself unattended after 10 s without input. */
const UNATTENDED_WAIT_MS = 20_000;
const UNATTENDED_FADE_MS = 2500;
/** Linux's USER_HZ, the unit of the CPU times in /proc/PID/stat. */
const CLOCK_TICKS = 100;

// No op is truly empty; acknowledging no crash files comes closest: it runs
// on the main thread and only works out the home folder before answering.
const NOTHING_OP = { op: "crash_ack_pending_rust_files", args: { fileNames: [] } } as const;
const SELECT_OP = {
  op: "sql:select",
  args: { db: DATABASE, query: "SELECT * FROM cases LIMIT 100", values: [] },
} as const;

const SMALL: Firm = { label: "1 case, 1 audit entry", cases: 1, auditEntries: 1 };
const LARGE: Firm = { label: "10,000 cases, 2,000 audit entries", cases: 10_000, auditEntries: 2_000 };

function required(name: string): string {
  const value = process.env[name];
  if (!value) throw new Error(`${name} must name the program to measure`);
  return value;
}

// ---- in the page -----------------------------------------------------------
// Functions below run in the window: they are sent as their source text, so
// each names nothing outside itself.

interface ChannelWindow {
  webkit: { messageHandlers: { scrivane: { postMessage(text: string): Promise<string> } } };
}

/** The reply envelope's text, as the window's transport carries it. */
function replyText(op: string, args: unknown): Promise<string> {
  const channel = (window as unknown as ChannelWindow).webkit.messageHandlers.scrivane;
  return channel.postMessage(JSON.stringify({ id: 1, op, args }));
}

// ---- driving the window ----------------------------------------------------

/** Per-call milliseconds of each batch, after one warming batch; a batch per script keeps each short. */
async function roundTrips(bench: BenchWindow, call: { op: string; args: unknown }): Promise<number[]> {
  const samples: number[] = [];
  for (let batch = 0; batch <= BATCHES; batch += 1) {
    const perCall = await inPage(bench.session, timeInvokes, call.op, call.args, CALLS_PER_BATCH);
    if (batch > 0) samples.push(perCall);
  }
  return samples;
}

// ---- the bare window -------------------------------------------------------

interface ReferenceRoundTrips {
  evaluate: number[];
  reply: number[];
  replyFile: number[];
}

function runReference(
  args: string[],
  until: (line: string) => boolean,
): Promise<{ line: string; pid: number }> {
  return new Promise((resolve, reject) => {
    const child = spawn(REFERENCE_BIN, args, { stdio: ["ignore", "pipe", "inherit"] });
    let buffered = "";
    let found = false;
    child.stdout.on("data", (chunk: Buffer) => {
      buffered += chunk.toString();
      const lines = buffered.split("\n");
      buffered = lines.pop() ?? "";
      const line = lines.find(until);
      if (line !== undefined && !found && child.pid !== undefined) {
        found = true;
        resolve({ line, pid: child.pid });
      }
    });
    child.once("error", reject);
    child.once("exit", (code) => {
      if (!found) reject(new Error(`${REFERENCE_BIN} ${args.join(" ")} ended (${code}) before answering`));
    });
  });
}

/** `replyFile` holds the large reply the bare window answers its third kind of message with. */
async function referenceRoundTrips(replyFile: string): Promise<ReferenceRoundTrips> {
  const { line } = await runReference(
    ["round-trip", String(BATCHES), String(CALLS_PER_BATCH), replyFile],
    (text) => text.startsWith("round-trip-ms "),
  );
  return JSON.parse(line.slice("round-trip-ms ".length)) as ReferenceRoundTrips;
}

async function referenceMemory(): Promise<Settled> {
  const { pid } = await runReference(["idle"], (text) => text === "ready");
  try {
    return await settle(() => processTree(pid));
  } finally {
    process.kill(pid, "SIGTERM");
  }
}

// ---- memory ----------------------------------------------------------------

interface Settled {
  memory: ProcessMemory[];
  /** Share of one core the processes used while left alone to settle. */
  idleCpu: number;
}

/** Leaves the processes `tree` names alone for a while, then reads their memory and the CPU they used meanwhile. */
async function settle(tree: () => ProcessMemory[]): Promise<Settled> {
  const ticks = (processes: ProcessMemory[]) => processes.reduce((sum, entry) => sum + entry.cpuTicks, 0);
  const before = ticks(tree());
  const started = Date.now();
  await new Promise((resolve) => setTimeout(resolve, MEMORY_SETTLE_MS));
  const memory = tree();
  return { memory, idleCpu: (ticks(memory) - before) / CLOCK_TICKS / ((Date.now() - started) / 1000) };
}

/** PSS by process name, with its anonymous and file-backed parts, in MB. */
function byProcess(processes: readonly ProcessMemory[]): string {
  const byName = new Map<string, [number, number, number]>();
  for (const entry of processes) {
    const [pss, anon, file] = byName.get(entry.name) ?? [0, 0, 0];
    byName.set(entry.name, [pss + entry.pssKb, anon + entry.anonKb, file + entry.fileKb]);
  }
  const mb = (kb: number) => (kb / 1024).toFixed(0);
  return [...byName]
    .map(([name, [pss, anon, file]]) => `${name} ${mb(pss)} (anon ${mb(anon)}, file ${mb(file)})`)
    .join("; ");
}

// ---- the run -----------------------------------------------------------------

interface FirmRun {
  keys: KeySample[];
  audit: number[];
  auditCounter: string | null;
  settled?: Settled;
  /** The same, once the window has marked itself unattended (no input for a while). */
  unattended?: Settled;
  nothing?: number[];
  select?: number[];
  selectReply?: string;
}

async function measureFirm(firm: Firm, env: Readonly<Record<string, string>> = {}): Promise<FirmRun> {
  const bench = await BenchWindow.open(APP_BIN, firm, env);
  try {
    const run: FirmRun = { keys: [], audit: [], auditCounter: null };
    run.settled = await settle(() => bench.processes());
    await bench.session.waitFor(
      "the window to mark itself unattended",
      async () =>
        (await bench.session.execute<boolean>(
          'return document.documentElement.classList.contains("watermark-idle");',
        ))
          ? true
          : undefined,
      UNATTENDED_WAIT_MS,
    );
    // The watermark fades out over 2 s when the window goes unattended.
    await new Promise((resolve) => setTimeout(resolve, UNATTENDED_FADE_MS));
    run.unattended = await settle(() => bench.processes());
    run.keys = await bench.keystrokes(KEY_ROUNDS);
    const audit = await bench.auditNavigations(AUDIT_ROUNDS);
    run.audit = audit.samples;
    run.auditCounter = audit.counter;
    if (firm === LARGE) {
      run.selectReply = await inPage(bench.session, replyText, SELECT_OP.op, SELECT_OP.args);
      const rows = (JSON.parse(run.selectReply) as { value: unknown[] }).value.length;
      if (rows !== 100) throw new Error(`the select answered ${rows} rows`);
      run.nothing = await roundTrips(bench, NOTHING_OP);
      run.select = await roundTrips(bench, SELECT_OP);
    }
    return run;
  } finally {
    await bench.close();
  }
}

async function main(): Promise<void> {
  const reference: ReferenceRoundTrips = { evaluate: [], reply: [], replyFile: [] };
  const referenceSettled: Settled[] = [];
  const small: FirmRun[] = [];
  const large: FirmRun[] = [];
  // The window as on a desk with a graphics card: WebKit's compositor on,
  // whatever OpenGL is under it. Without a card (llvmpipe, as under Xvfb) the
  // window turns it off by itself; this is the path it no longer takes.
  const composited: FirmRun[] = [];
  const scratch = await mkdtemp(path.join(tmpdir(), "scrivane-bench-reply-"));
  const replyFile = path.join(scratch, "select-reply.json");
  try {
    // Alternating, so that drift on the machine affects floor and figure alike.
    for (let run = 0; run < RUNS; run += 1) {
      small.push(await measureFirm(SMALL));
      const measured = await measureFirm(LARGE);
      large.push(measured);
      composited.push(await measureFirm(LARGE, { SCRIVANE_COMPOSITING: "on" }));
      await writeFile(replyFile, measured.selectReply ?? "");
      const trips = await referenceRoundTrips(replyFile);
      reference.evaluate.push(...trips.evaluate);
      reference.reply.push(...trips.reply);
      reference.replyFile.push(...trips.replyFile);
      referenceSettled.push(await referenceMemory());
    }
  } finally {
    await rm(scratch, { recursive: true, force: true });
  }
  const pooled = <T>(runs: FirmRun[], pick: (run: FirmRun) => T[] | undefined): T[] =>
    runs.flatMap((run) => pick(run) ?? []);

  // Each against the bare window doing the same carrying: a short answer for
  // the empty op, an answer of the very same text for the select.
  reportRatio(
    `bridge round trip, an op that does nothing (${NOTHING_OP.op} with no files), per call`,
    { label: "bare WebKitGTK (message + evaluate)", samples: reference.evaluate },
    { label: "bare WebKitGTK (message with reply)", samples: reference.reply },
    { label: "Scrivane invoke", samples: pooled(large, (run) => run.nothing) },
  );
  const replyKb = ((large[0]?.selectReply ?? "").length / 1024).toFixed(0);
  reportRatio(
    `bridge round trip, 100-row select (${SELECT_OP.args.query}; ${replyKb} KB reply), per call`,
    { label: `bare WebKitGTK (reply of the same ${replyKb} KB)`, samples: reference.replyFile },
    { label: "Scrivane invoke", samples: pooled(large, (run) => run.select) },
  );
  console.log(`  (${BATCHES} batches of ${CALLS_PER_BATCH} calls per window; ${RUNS} windows each)`);

  const referenceMemories = referenceSettled.map((settled) => settled.memory);
  const settledOf = (runs: FirmRun[]) => runs.flatMap((run) => (run.settled ? [run.settled] : []));
  const scrivaneSettled = settledOf(large);
  const scrivaneMemories = scrivaneSettled.map((settled) => settled.memory);
  const smallMemories = settledOf(small).map((settled) => settled.memory);
  const pss = (memories: ProcessMemory[][]) => memories.map((memory) => totalMb(memory, "pssKb"));
  const rss = (memories: ProcessMemory[][]) => memories.map((memory) => totalMb(memory, "rssKb"));
  reportSeries("resident memory, app and its WebKit processes", "MB", [
    { label: "bare window, empty page (PSS)", samples: pss(referenceMemories) },
    { label: "Scrivane, 1 case on home (PSS)", samples: pss(smallMemories) },
    { label: "Scrivane, 10,000 cases on home (PSS)", samples: pss(scrivaneMemories) },
    { label: "bare window, empty page (RSS)", samples: rss(referenceMemories) },
    { label: "Scrivane, 10,000 cases on home (RSS)", samples: rss(scrivaneMemories) },
  ]);
  console.log(
    `  ratio (PSS) ${(median(pss(scrivaneMemories)) / median(pss(referenceMemories))).toFixed(2)}x`,
  );
  console.log(
    `  ratio (RSS) ${(median(rss(scrivaneMemories)) / median(rss(referenceMemories))).toFixed(2)}x`,
  );
  console.log(`  PSS by process, MB: bare window      ${byProcess(referenceMemories[0] ?? [])}`);
  console.log(`                      Scrivane, 1 case  ${byProcess(smallMemories[0] ?? [])}`);
  console.log(`                      Scrivane, 10,000  ${byProcess(scrivaneMemories[0] ?? [])}`);
  const percent = (settled: Settled[]) => settled.map((entry) => entry.idleCpu * 100);
  reportSeries(
    `CPU while left idle for ${MEMORY_SETTLE_MS / 1000} s (app and its WebKit processes)`,
    "% of a core",
    [
      { label: "bare window, empty page", samples: percent(referenceSettled) },
      { label: "Scrivane, 1 case on home", samples: percent(settledOf(small)) },
      { label: "Scrivane, 10,000 cases on home", samples: percent(scrivaneSettled) },
      { label: "Scrivane, 10,000 cases, compositing forced on", samples: percent(settledOf(composited)) },
    ],
  );
  reportSeries("resident memory with the compositor forced on, 10,000 cases (PSS)", "MB", [
    { label: "as chosen (off under a software OpenGL)", samples: pss(scrivaneMemories) },
    { label: "compositing forced on", samples: pss(settledOf(composited).map((settled) => settled.memory)) },
  ]);
  const unattendedOf = (runs: FirmRun[]) => runs.flatMap((run) => (run.unattended ? [run.unattended] : []));
  reportSeries(
    `CPU over ${MEMORY_SETTLE_MS / 1000} s once the window is unattended (10 s without input) and has dimmed`,
    "% of a core",
    [
      { label: "bare window, empty page", samples: percent(referenceSettled) },
      { label: "Scrivane, 1 case on home", samples: percent(unattendedOf(small)) },
      { label: "Scrivane, 10,000 cases on home", samples: percent(unattendedOf(large)) },
    ],
  );

  const keysOf = (runs: FirmRun[], part: keyof KeySample) =>
    pooled(runs, (run) => run.keys.map((key) => key[part]));
  reportRatio(
    `keystroke in "Search cases" to the field painted`,
    { label: SMALL.label, samples: keysOf(small, "field") },
    { label: LARGE.label, samples: keysOf(large, "field") },
  );
  reportRatio(
    `keystroke in "Search cases" to the list painted`,
    { label: SMALL.label, samples: keysOf(small, "list") },
    { label: LARGE.label, samples: keysOf(large, "list") },
  );
  reportRatio(
    `keystroke in "Search cases" to the list painted, 10,000 cases, compositing as chosen vs forced on`,
    { label: "compositing forced on", samples: keysOf(composited, "list") },
    { label: "as chosen", samples: keysOf(large, "list") },
  );
  reportRatio(
    "home to the audit screen painted with its entries",
    { label: SMALL.label, samples: pooled(small, (run) => run.audit) },
    { label: LARGE.label, samples: pooled(large, (run) => run.audit) },
  );
  console.log(`  screens read: "${small[0]?.auditCounter ?? "?"}", "${large[0]?.auditCounter ?? "?"}"`);
  reportRatio(
    "home to the audit screen painted, 10,000 cases, compositing as chosen vs forced on",
    { label: "compositing forced on", samples: pooled(composited, (run) => run.audit) },
    { label: "as chosen", samples: pooled(large, (run) => run.audit) },
  );
}

await main();
