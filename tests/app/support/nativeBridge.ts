// Puts the real native core behind `window.__SCRIVANE__` for a test: a fresh
// scrivane-ipc child with its own configuration directory, reached through the
// same invoke/listen surface the desktop window injects.
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import type { ScrivaneBridge } from "../../../app/platform/bridge";
import { DATABASE_URL } from "../../../app/data/connection";
import { IpcClient } from "../../support/ipcClient";

export interface NativeBridgeOptions {
  /** scrivane-ipc arguments, e.g. ["--no-preload"]. */
  args?: readonly string[];
  /** The configuration directory to use, given the test's temporary directory. */
  configDir?: (tempDir: string) => string;
  /** Extra environment of the child, or one made from the test's temporary directory. */
  env?: Readonly<Record<string, string>> | ((tempDir: string) => Readonly<Record<string, string>>);
  /** Runs in the fresh temporary directory before the child starts. */
  beforeStart?: (tempDir: string) => Promise<void>;
}

export interface NativeBridgeSession {
  readonly client: IpcClient;
  /** A fresh directory removed on dispose; free for the test's own files. */
  readonly tempDir: string;
  readonly configDir: string;
  /** Removes the bridge, closes the child and answers its exit code. */
  dispose(): Promise<number | null>;
}

type GlobalWithWindow = { window?: Window };

/** Puts `client` behind `window.__SCRIVANE__`; answers the function that takes it away again. */
export function installBridgeTo(client: IpcClient): () => void {
  // Node test files have no window; in a browser the window is the global object.
  const global = globalThis as GlobalWithWindow;
  const madeWindow = global.window === undefined;
  if (madeWindow) global.window = globalThis as unknown as Window;
  const bridge: ScrivaneBridge = {
    desktop: true,
    invoke: (op, args) => client.invoke(op, { ...args }),
    // scrivane-ipc pushes no events, so nothing is ever delivered here.
    listen: () => () => {},
  };
  window.__SCRIVANE__ = bridge;
  return () => {
    delete window.__SCRIVANE__;
    if (madeWindow) delete global.window;
  };
}

export async function installNativeBridge(options: NativeBridgeOptions = {}): Promise<NativeBridgeSession> {
  const tempDir = await mkdtemp(path.join(tmpdir(), "scrivane-test-"));
  const configDir = options.configDir?.(tempDir) ?? path.join(tempDir, "config");
  let client: IpcClient;
  try {
    await options.beforeStart?.(tempDir);
    const env = typeof options.env === "function" ? options.env(tempDir) : (options.env ?? {});
    client = new IpcClient({ configDir, args: options.args ?? [], env });
  } catch (error) {
    await rm(tempDir, { recursive: true, force: true });
    throw error;
  }

  const removeBridge = installBridgeTo(client);
  return {
    client,
    tempDir,
    configDir,
    async dispose() {
      removeBridge();
      try {
        return await client.close();
      } finally {
        await rm(tempDir, { recursive: true, force: true });
      }
    },
  };
}

/**
 * Runs `script` on the firm's database as the core's own statements run, past
 * the page's rules (test builds only): how a test plants what makes a later
 * write fail, such as a temporary trigger that raises an error.
 */
export async function runAsCore(script: string): Promise<void> {
  const bridge = window.__SCRIVANE__;
  if (bridge === undefined) throw new Error("No native bridge is installed.");
  await bridge.invoke("test:core_sql", { db: DATABASE_URL, script });
}
