// A release channel of the test's own for the updater: a host on the loopback
// address serving routes the test sets, minisign keys made for the run, and
// packages packed with the release script's own packing. Only test builds of
// the core accept plain HTTP on loopback, named through the environment.
import { execFileSync } from "node:child_process";
import { readFile } from "node:fs/promises";
import { createServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";
import path from "node:path";
import { REPO_ROOT } from "./ipcClient";

/** The manifest's name for this machine's packages. */
export const UPDATE_PLATFORM = process.arch === "arm64" ? "linux-aarch64" : "linux-x86_64";
/** The file that makes a folder a per-user installation the updater may replace. */
export const INSTALL_MARKER = "scrivane-install.json";

export type Handler = (request: IncomingMessage, response: ServerResponse) => void;

/** The release host: a route table the tests change, and a count of what was asked. */
export class ReleaseHost {
  readonly routes = new Map<string, Handler>();
  readonly hits = new Map<string, number>();
  private readonly server: Server;

  constructor() {
    this.server = createServer((request, response) => {
      const route = request.url ?? "";
      this.hits.set(route, (this.hits.get(route) ?? 0) + 1);
      const handler = this.routes.get(route);
      if (handler === undefined) {
        response.writeHead(404).end("Not Found");
        return;
      }
      handler(request, response);
    });
  }

  async start(): Promise<void> {
    await new Promise<void>((resolve) => this.server.listen(0, "127.0.0.1", resolve));
  }

  url(route: string): string {
    const { port } = this.server.address() as AddressInfo;
    return `http://127.0.0.1:${port}${route}`;
  }

  reset(): void {
    this.routes.clear();
    this.hits.clear();
  }

  async stop(): Promise<void> {
    this.server.closeAllConnections();
    await new Promise<void>((resolve) => this.server.close(() => resolve()));
  }
}

export function run(command: string, args: string[], cwd?: string): string {
  return execFileSync(command, args, { cwd, encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] });
}

export function serveBytes(bytes: Buffer): Handler {
  return (_request, response) => {
    response.writeHead(200, { "Content-Type": "application/gzip", "Content-Length": bytes.length });
    response.end(bytes);
  };
}

export function serveJson(value: unknown): Handler {
  const text = typeof value === "string" ? value : JSON.stringify(value);
  return (_request, response) => {
    response.writeHead(200, { "Content-Type": "application/json" });
    response.end(text);
  };
}

/** Makes an unencrypted minisign key pair `{name}.key` / `{name}.pub` in `folder`; answers the public key setting (base64 of the .pub file). */
export async function makeSigningKey(folder: string, name: string): Promise<string> {
  const publicKey = path.join(folder, `${name}.pub`);
  run("minisign", ["-G", "-W", "-p", publicKey, "-s", path.join(folder, `${name}.key`)]);
  return (await readFile(publicKey)).toString("base64");
}

/** Packs `folder`'s contents into `archive` as a release does (fastest compression: test builds are large). */
export function packInstallFolder(folder: string, archive: string): void {
  run(
    "bash",
    ["-c", 'source scripts/install-folder.sh && pack_install_folder "$1" "$2" 1', "pack", folder, archive],
    REPO_ROOT,
  );
}

/** Signs `file` with the key `{name}.key` in `keys`; answers the signature as the manifest carries it (base64 of the .minisig file). */
export async function signFile(
  file: string,
  keys: string,
  name: string,
  trustedComment: string,
): Promise<string> {
  const signature = `${file}.${name}.minisig`;
  run("minisign", [
    "-S",
    "-s",
    path.join(keys, `${name}.key`),
    "-m",
    file,
    "-x",
    signature,
    "-t",
    trustedComment,
  ]);
  return (await readFile(signature)).toString("base64");
}
