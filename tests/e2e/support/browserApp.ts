// The built application tier in Debian's Chromium (headless), driven by
// playwright-core. With `desktop: true` the page gets the very bridge script
// the native window injects, carried to a real scrivane-ipc child through an
// exposed binding, so screens reach real SQLite as they do on the desktop.
import { mkdtemp, readFile, rm } from "node:fs/promises";
import { createServer, type Server } from "node:http";
import { tmpdir } from "node:os";
import path from "node:path";
import { chromium, type Browser, type Page } from "playwright-core";
import { IpcClient, REPO_ROOT } from "../../support/ipcClient";

const CONTENT_TYPES: Record<string, string> = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".png": "image/png",
  ".jpg": "image/jpeg",
  ".svg": "image/svg+xml",
  ".woff2": "font/woff2",
  ".woff": "font/woff",
};

/** The Vite output the native test build embeds (build/test/app-dist), or $SCRIVANE_APP_DIST. */
export function appDistDir(): string {
  return path.resolve(REPO_ROOT, process.env["SCRIVANE_APP_DIST"] ?? "build/test/app-dist");
}

/** Serves the built files as the desktop does: unknown routes get index.html. */
export async function serveApp(root = appDistDir()): Promise<{ url: string; close(): Promise<void> }> {
  const server: Server = createServer(async (request, response) => {
    const pathname = decodeURIComponent(new URL(request.url ?? "/", "http://local").pathname);
    const relative = pathname === "/" ? "index.html" : pathname.slice(1);
    const isRoute =
      !path.basename(relative).includes(".") && relative !== "assets" && !relative.startsWith("assets/");
    const file = path.join(root, isRoute ? "index.html" : relative);
    if (!file.startsWith(root + path.sep)) {
      response.writeHead(404).end();
      return;
    }
    try {
      const body = await readFile(file);
      response.writeHead(200, {
        "content-type": CONTENT_TYPES[path.extname(file)] ?? "application/octet-stream",
      });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const address = server.address();
  const port = typeof address === "object" && address ? address.port : 0;
  return {
    url: `http://127.0.0.1:${port}`,
    close: () => new Promise((resolve) => server.close(() => resolve())),
  };
}

export async function launchChromium(): Promise<Browser> {
  return chromium.launch({
    executablePath: process.env["CHROMIUM_BIN"] ?? "/usr/bin/chromium",
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
}

export interface DesktopPage {
  page: Page;
  client: IpcClient;
  configDir: string;
  close(): Promise<void>;
}

export interface DesktopPageOptions {
  configDir?: string;
  /**
   * What the save dialog answers, as if the person picked this path. The
   * browser has no native dialog, so scrivane-ipc answers `dialog:save` with
   * it; without it every save dialog reads as cancelled.
   */
  saveDialogPath?: string;
  /** More environment for the scrivane-ipc child (a test build reads its update channel from it). */
  env?: Readonly<Record<string, string>>;
  /** The scrivane-ipc to start, when not the build's own (a per-user installation of it, say). */
  binary?: string;
}

/** A page whose bridge reaches a fresh scrivane-ipc (its own config dir unless given). */
export async function openDesktopPage(
  browser: Browser,
  url: string,
  options: DesktopPageOptions = {},
): Promise<DesktopPage> {
  const tempDir =
    options.configDir === undefined ? await mkdtemp(path.join(tmpdir(), "scrivane-browser-")) : null;
  const configDir = options.configDir ?? path.join(tempDir as string, "config");
  const client = new IpcClient({
    configDir,
    ...(options.binary === undefined ? {} : { binary: options.binary }),
    env: {
      ...options.env,
      ...(options.saveDialogPath === undefined ? {} : { SCRIVANE_IPC_SAVE_PATH: options.saveDialogPath }),
    },
  });
  const context = await browser.newContext({ viewport: { width: 1100, height: 760 } });
  // The envelope text goes in and out unchanged, as over the window's message channel.
  await context.exposeBinding("__scrivaneIpc", async (_source, requestText: string) => {
    const request = JSON.parse(requestText) as { id: number; op: string; args: Record<string, unknown> };
    try {
      return JSON.stringify({
        id: request.id,
        ok: true,
        value: await client.invoke(request.op, request.args),
      });
    } catch (error) {
      return JSON.stringify({ id: request.id, ok: false, error: String(error) });
    }
  });
  await context.addInitScript(() => {
    const binding = (window as unknown as { __scrivaneIpc(text: string): Promise<string> }).__scrivaneIpc;
    Object.defineProperty(window, "webkit", {
      value: { messageHandlers: { scrivane: { postMessage: (text: string) => binding(text) } } },
    });
  });
  await context.addInitScript({ path: path.join(REPO_ROOT, "src/shell/bridge.js") });
  const page = await context.newPage();
  await page.goto(url);
  return {
    page,
    client,
    configDir,
    async close() {
      await context.close();
      await client.close();
      if (tempDir !== null) await rm(tempDir, { recursive: true, force: true });
    },
  };
}
