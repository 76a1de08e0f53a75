// The real window as the benchmarks drive it: a fresh installation filled
// with a firm and signed in, the page functions they send into it, and the
// processes (app and WebKit) whose memory and CPU they read.
import { readdirSync, readFileSync } from "node:fs";
import { mkdir, mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { appBuildSettings, readBuildSettings } from "../../build-settings";
import { shownScreen, signIn, signInScreenReady } from "../../tests/e2e/support/desktopScreens";
import { DesktopSession } from "../../tests/e2e/support/webdriver";
import { DATABASE, auditEntryStatements, caseStatements, type Statement } from "./firm";
import {
  FILTER_KEYS,
  SEARCH_CASES_FIELD,
  watchNextKeystroke,
  type KeySample,
  type KeystrokeWindow,
} from "./keystroke";

const SAMPLE_PIN = appBuildSettings(readBuildSettings()).initialSamplePin;
const BACKSPACE = "\uE003";
export const HOME_LOADED = 'main[data-screen="home"][data-lists="loaded"]';
export const AUDIT_READY = 'main[data-screen="audit"][data-entries="ready"]';

export interface Firm {
  label: string;
  cases: number;
  auditEntries: number;
}

// ---- in the page -----------------------------------------------------------
// Functions below run in the window: they are sent as their source text, so
// each names nothing outside itself.

export interface BridgeWindow {
  __SCRIVANE__: { invoke(op: string, args: unknown): Promise<unknown> };
}

/** Per-call milliseconds of a batch of `perBatch` invokes. */
export async function timeInvokes(op: string, args: unknown, perBatch: number): Promise<number> {
  const bridge = (window as unknown as BridgeWindow).__SCRIVANE__;
  const started = performance.now();
  for (let call = 0; call < perBatch; call += 1) await bridge.invoke(op, args);
  return (performance.now() - started) / perBatch;
}

export async function runStatements(db: string, statements: Statement[]): Promise<void> {
  const bridge = (window as unknown as BridgeWindow).__SCRIVANE__;
  for (const statement of statements) await bridge.invoke("sql:execute", { db, ...statement });
}

/**
 * Moves the router to `to` as a history step would, and answers the
 * milliseconds until the first frame painted once `readySelector` matches.
 */
export async function timeNavigation(to: string, readySelector: string): Promise<number> {
  const started = performance.now();
  const painted = new Promise<number>((resolve) => {
    const observer = new MutationObserver(() => {
      if (document.querySelector(readySelector) === null) return;
      observer.disconnect();
      // The timer runs after the frame the animation callback went into.
      requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - started), 0));
    });
    observer.observe(document, { subtree: true, childList: true, attributes: true });
  });
  history.pushState(null, "", to);
  dispatchEvent(new PopStateEvent("popstate", { state: null }));
  return painted;
}

export function textOf(selector: string): string | null {
  return document.querySelector(selector)?.textContent ?? null;
}

/** A function sent to the page; its arguments arrive there as JSON. */
export type PageFunction<T> = (...args: never[]) => T | Promise<T>;

export async function inPage<T>(
  session: DesktopSession,
  fn: PageFunction<T>,
  ...args: unknown[]
): Promise<T> {
  const outcome = await session.executeAsync<{ value?: T; error?: string }>(
    `const done = arguments[arguments.length - 1];
     const args = Array.prototype.slice.call(arguments, 0, -1);
     Promise.resolve()
       .then(() => (${fn.toString()})(...args))
       .then((value) => done({ value }), (error) => done({ error: String(error) }));`,
    args,
  );
  if (outcome.error !== undefined) throw new Error(outcome.error);
  return outcome.value as T;
}

export interface ProcessMemory {
  pid: number;
  name: string;
  pssKb: number;
  /** Of the PSS: private and shared anonymous memory (heaps), and mapped files (code, fonts). */
  anonKb: number;
  fileKb: number;
  rssKb: number;
  /** Clock ticks spent so far, user and system. */
  cpuTicks: number;
}

function statusField(pid: number, field: string, file = "status"): number {
  const text = readFileSync(`/proc/${pid}/${file}`, "utf8");
  const match = new RegExp(`^${field}:\\s+(\\d+) kB`, "m").exec(text);
  return match ? Number(match[1]) : 0;
}

/** `root` and every process below it, with proportional (PSS) and resident (RSS) memory. */
export function processTree(root: number): ProcessMemory[] {
  const parents = new Map<number, number>();
  const names = new Map<number, string>();
  const cpu = new Map<number, number>();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      // "pid (name) state ppid …": the name may hold spaces and parentheses.
      const close = stat.lastIndexOf(")");
      names.set(Number(entry), stat.slice(stat.indexOf("(") + 1, close));
      const fields = stat.slice(close + 2).split(" ");
      parents.set(Number(entry), Number(fields[1]));
      // utime and stime, the 14th and 15th fields of the whole line.
      cpu.set(Number(entry), Number(fields[11]) + Number(fields[12]));
    } catch {
      // gone meanwhile
    }
  }
  const tree = [root];
  for (let index = 0; index < tree.length; index += 1)
    for (const [pid, parent] of parents) if (parent === tree[index]) tree.push(pid);
  return tree.map((pid) => ({
    pid,
    name: names.get(pid) ?? "?",
    pssKb: statusField(pid, "Pss", "smaps_rollup"),
    anonKb: statusField(pid, "Pss_Anon", "smaps_rollup"),
    fileKb: statusField(pid, "Pss_File", "smaps_rollup"),
    rssKb: statusField(pid, "VmRSS"),
    cpuTicks: cpu.get(pid) ?? 0,
  }));
}

export function totalMb(processes: readonly ProcessMemory[], field: "pssKb" | "rssKb"): number {
  return processes.reduce((sum, entry) => sum + entry[field], 0) / 1024;
}

export async function keyPainted(): Promise<KeySample | null> {
  return (await (window as unknown as KeystrokeWindow).__keyPainted) ?? null;
}

// ---- the window -------------------------------------------------------------

export class BenchWindow {
  private constructor(
    readonly session: DesktopSession,
    private readonly root: string,
  ) {}

  /**
   * A fresh installation filled with `firm`, signed in as the sample attorney,
   * on the home screen; `env` adds to the window's environment.
   */
  static async open(
    appBin: string,
    firm: Firm,
    env: Readonly<Record<string, string>> = {},
  ): Promise<BenchWindow> {
    const root = await mkdtemp(path.join(tmpdir(), "scrivane-bench-window-"));
    await mkdir(path.join(root, "home"));
    await mkdir(path.join(root, "downloads"));
    const session = await DesktopSession.start({
      binary: appBin,
      env: {
        ...process.env,
        HOME: path.join(root, "home"),
        SCRIVANE_CONFIG_DIR: path.join(root, "config"),
        SCRIVANE_DOWNLOAD_DIR: path.join(root, "downloads"),
        ...env,
      },
    });
    const opened = new BenchWindow(session, root);
    try {
      await signInScreenReady(session);
      const statements = [
        ...caseStatements(firm.cases),
        ...auditEntryStatements(firm.auditEntries, firm.cases),
      ];
      await inPage(session, runStatements, DATABASE, statements);
      await signIn(session, SAMPLE_PIN);
      await shownScreen(session, "home");
      await session.waitFor("the home screen's lists", async () =>
        (await session.execute<boolean>("return document.querySelector(arguments[0]) !== null;", [
          HOME_LOADED,
        ]))
          ? true
          : undefined,
      );
      const shown = await inPage(session, textOf, ".sv-home-count");
      if (shown !== `Showing ${firm.cases} matters`) throw new Error(`the home screen shows "${shown}"`);
      return opened;
    } catch (error) {
      await opened.close();
      throw error;
    }
  }

  async close(): Promise<void> {
    try {
      await this.session.end();
    } finally {
      await rm(this.root, { recursive: true, force: true });
    }
  }

  /** The app and its WebKit processes: everything the driver started. */
  processes(): ProcessMemory[] {
    const driver = this.session.driverPid;
    if (driver === undefined) throw new Error("the driver has no process id");
    return processTree(driver).filter((entry) => entry.pid !== driver);
  }

  /** Keys in "Search cases" to the list painted, `rounds` rounds after a warming one. */
  async keystrokes(rounds = 4): Promise<KeySample[]> {
    const samples: KeySample[] = [];
    for (let round = 0; round <= rounds; round += 1) {
      for (const key of FILTER_KEYS) {
        await inPage(this.session, watchNextKeystroke, SEARCH_CASES_FIELD);
        await this.session.type(SEARCH_CASES_FIELD, key === "Backspace" ? BACKSPACE : key);
        const sample = await inPage(this.session, keyPainted);
        if (sample === null) throw new Error("the key watcher was not installed");
        if (round > 0) samples.push(sample);
      }
    }
    return samples;
  }

  /** Home to the audit screen painted with its entries, and back, `rounds` times after a warming one. */
  async auditNavigations(rounds = 6): Promise<{ samples: number[]; counter: string | null }> {
    const samples: number[] = [];
    let counter: string | null = null;
    for (let round = 0; round <= rounds; round += 1) {
      const elapsed = await inPage(this.session, timeNavigation, "/audit", AUDIT_READY);
      counter = await inPage(this.session, textOf, ".sv-audit-counter");
      await inPage(this.session, timeNavigation, "/", HOME_LOADED);
      if (round > 0) samples.push(elapsed);
    }
    return { samples, counter };
  }
}
