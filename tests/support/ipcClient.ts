// Node-side client of `scrivane-ipc`, the native core's dispatcher over
// stdin/stdout. Requests and replies are JSON lines:
//   → {"id":N,"op":"...","args":{...}}
//   ← {"id":N,"ok":true,"value":...} | {"id":N,"ok":false,"error":"text"}
// Replies may arrive out of order and are matched by id. Events the core
// pushes (update progress) come as lines of their own,
//   ← {"event":"updater:progress","payload":{...}}
// and are kept in `events`, in order. Closing stdin makes the tool finish its
// pending replies and exit.
//
// Used by the Vitest harness (which installs it as the page's bridge) and by
// browser tests (which expose it to the page), so it knows nothing of either.
import { spawn, type ChildProcessWithoutNullStreams } from "node:child_process";
import { appendFileSync, existsSync } from "node:fs";
import path from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";

// A string, not a URL object: under jsdom the global URL is not Node's.
export const REPO_ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");

/** $SCRIVANE_IPC_BIN (relative to the repository root), else build/test/scrivane-ipc. */
export function ipcBinaryPath(): string {
  const configured = process.env["SCRIVANE_IPC_BIN"];
  return path.resolve(
    REPO_ROOT,
    configured !== undefined && configured !== "" ? configured : "build/test/scrivane-ipc",
  );
}

export interface IpcRequest {
  id: number;
  op: string;
  args: Record<string, unknown>;
}

export interface IpcEvent {
  event: string;
  payload: unknown;
}

export interface IpcClientOptions {
  /** Becomes SCRIVANE_CONFIG_DIR: where the database file lives. */
  configDir: string;
  /** The executable to run; ipcBinaryPath() when not given. */
  binary?: string;
  /** Command-line arguments, e.g. ["--no-preload"]. */
  args?: readonly string[];
  /**
   * Further environment variables for the child. HOME, where the core leaves
   * crash records, defaults to "home" beside the configuration directory so
   * that no test writes into the real one.
   */
  env?: Readonly<Record<string, string>>;
}

/**
 * The SQL texts of a sql:* request, for scripts/capture-server-statements,
 * which keeps those the core ran as the statements the application sends.
 */
function statementsOf(op: string, args: Record<string, unknown>): string[] {
  if (op === "sql:execute" || op === "sql:select") return typeof args.query === "string" ? [args.query] : [];
  if (op !== "sql:transaction" || !Array.isArray(args.statements)) return [];
  return args.statements.flatMap((item: unknown) =>
    typeof item === "object" && item !== null && typeof (item as { query?: unknown }).query === "string"
      ? [(item as { query: string }).query]
      : [],
  );
}

interface Pending {
  resolve(value: unknown): void;
  reject(reason: unknown): void;
}

export class IpcClient {
  /** Every request sent, in order; tests count the ops the page issued. */
  readonly requests: IpcRequest[] = [];
  /** Every event the core pushed, in the order it pushed them. */
  readonly events: IpcEvent[] = [];
  private readonly child: ChildProcessWithoutNullStreams;
  private readonly pending = new Map<number, Pending>();
  private readonly exited: Promise<number | null>;
  private nextId = 1;
  private stderrText = "";
  private failure: Error | null = null;

  constructor(options: IpcClientOptions) {
    const binary = options.binary ?? ipcBinaryPath();
    if (!existsSync(binary)) {
      throw new Error(
        `scrivane-ipc not found at ${binary}. Build it first (cmake into build/test, e.g. ` +
          "`make build-test`) or point SCRIVANE_IPC_BIN at it.",
      );
    }
    this.child = spawn(binary, [...(options.args ?? [])], {
      env: {
        ...process.env,
        HOME: path.join(path.dirname(options.configDir), "home"),
        ...options.env,
        SCRIVANE_CONFIG_DIR: options.configDir,
      },
      stdio: ["pipe", "pipe", "pipe"],
    });
    this.child.stderr.setEncoding("utf8");
    this.child.stderr.on("data", (chunk: string) => {
      this.stderrText += chunk;
    });
    createInterface({ input: this.child.stdout }).on("line", (line) => this.receive(line));
    this.exited = new Promise((resolve) => {
      this.child.on("error", (error) => {
        this.fail(new Error(`scrivane-ipc could not run: ${error.message}`));
        resolve(null);
      });
      this.child.on("close", (code) => {
        this.fail(
          new Error(`scrivane-ipc exited (code ${String(code)}) before replying.${this.stderrSuffix()}`),
        );
        resolve(code);
      });
    });
  }

  /** Resolves with the op's value; rejects with the core's error text, a plain string. */
  invoke(op: string, args: Record<string, unknown> = {}): Promise<unknown> {
    if (this.failure !== null) return Promise.reject(this.failure);
    const request: IpcRequest = { id: this.nextId++, op, args };
    this.requests.push(request);
    const reply = new Promise((resolve, reject) => {
      this.pending.set(request.id, { resolve, reject });
      this.child.stdin.write(`${JSON.stringify(request)}\n`);
    });
    const capture = process.env["SCRIVANE_CAPTURE_STATEMENTS"];
    if (capture === undefined || capture === "") return reply;
    return reply.then((value) => {
      for (const query of statementsOf(op, args)) appendFileSync(capture, `${JSON.stringify(query)}\n`);
      return value;
    });
  }

  /** How many requests named `op` were sent. */
  countRequests(op: string): number {
    return this.requests.filter((request) => request.op === op).length;
  }

  get stderr(): string {
    return this.stderrText;
  }

  /** The tool's process id (undefined if it never started): tests read its memory use from /proc. */
  get pid(): number | undefined {
    return this.child.pid;
  }

  /** Closes stdin and waits for the tool to exit; kills it after `timeoutMs`. Answers the exit code. */
  async close(timeoutMs = 10_000): Promise<number | null> {
    this.child.stdin.end();
    let timer: NodeJS.Timeout | undefined;
    const timedOut = new Promise<"timeout">((resolve) => {
      timer = setTimeout(() => resolve("timeout"), timeoutMs);
    });
    const outcome = await Promise.race([this.exited, timedOut]);
    clearTimeout(timer);
    if (outcome === "timeout") {
      this.child.kill("SIGKILL");
      await this.exited;
      throw new Error(
        `scrivane-ipc did not exit within ${timeoutMs} ms of its input closing.${this.stderrSuffix()}`,
      );
    }
    return outcome;
  }

  /** Kills the tool with SIGKILL, as a power cut would stop it, and answers once it is gone. */
  async kill(): Promise<void> {
    this.child.kill("SIGKILL");
    await this.exited;
  }

  private receive(line: string): void {
    if (line.trim() === "") return;
    let reply: unknown;
    try {
      reply = JSON.parse(line);
    } catch {
      this.fail(new Error(`scrivane-ipc wrote a line that is not JSON: ${line}`));
      return;
    }
    if (typeof reply === "object" && reply !== null && !("id" in reply) && "event" in reply) {
      const { event, payload } = reply as { event: unknown; payload?: unknown };
      if (typeof event === "string") {
        this.events.push({ event, payload: payload ?? null });
        return;
      }
    }
    if (typeof reply !== "object" || reply === null || !("id" in reply)) {
      this.fail(new Error(`scrivane-ipc wrote a line that is not a reply: ${line}`));
      return;
    }
    const { id, ok, value, error } = reply as { id: unknown; ok?: unknown; value?: unknown; error?: unknown };
    const waiting = typeof id === "number" ? this.pending.get(id) : undefined;
    if (waiting === undefined) {
      this.fail(new Error(`scrivane-ipc replied to no pending request: ${line}`));
      return;
    }
    this.pending.delete(id as number);
    if (ok === true) waiting.resolve(value ?? null);
    else waiting.reject(typeof error === "string" ? error : JSON.stringify(error));
  }

  private fail(error: Error): void {
    this.failure ??= error;
    for (const waiting of this.pending.values()) waiting.reject(error);
    this.pending.clear();
  }

  private stderrSuffix(): string {
    const text = this.stderrText.trim();
    return text === "" ? "" : `\nstderr: ${text}`;
  }
}
