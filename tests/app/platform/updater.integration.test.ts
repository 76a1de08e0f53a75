// The signed self-update end to end: a copy of the test build's scrivane-ipc
// is installed per user (a folder with the marker), a release channel of the
// test's own serves a manifest and a package on the loopback address, and
// the package is signed with a minisign key made for this run. The package
// holds scrivane-ipc-next, the same tool built as version 9.9.9.
//
// Every refusal must leave the installed version in place and startable,
// with nothing left beside its folder.
import { existsSync } from "node:fs";
import { chmod, copyFile, mkdir, mkdtemp, readFile, readdir, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { IpcClient, ipcBinaryPath, type IpcEvent } from "../../support/ipcClient";
import {
  INSTALL_MARKER,
  makeSigningKey,
  packInstallFolder,
  ReleaseHost,
  run,
  serveBytes,
  serveJson,
  signFile,
  UPDATE_PLATFORM,
  type Handler,
} from "../../support/releaseChannel";

const BINARY = "scrivane-ipc";
const CHECK_TIMEOUT_MS = 20_000;
// Packing and signing a sanitizer build of the tool takes a few seconds.
const SETUP_TIMEOUT_MS = 120_000;
const PLATFORM = UPDATE_PLATFORM;
const MARKER = INSTALL_MARKER;

async function rejectionOf(pending: Promise<unknown>): Promise<string> {
  return pending.then(
    (value) => `resolved with ${JSON.stringify(value)}`,
    (reason: unknown) => (typeof reason === "string" ? reason : String(reason)),
  );
}

interface Release {
  package: Buffer;
  signature: string; // base64 of the .minisig file
  otherKeySignature: string;
  publicKey: string; // base64 of the .pub file
}

describe("signed self-update through scrivane-ipc", () => {
  let root: string;
  let release: Release;
  const host = new ReleaseHost();
  let caseNumber = 0;
  let clients: IpcClient[] = [];

  /** Packs `folder`'s contents with the release script's own packing, and signs it with both keys. */
  async function packAndSign(folder: string, keys: string): Promise<Omit<Release, "publicKey">> {
    const archive = path.join(root, "scrivane-9.9.9.tar.gz");
    packInstallFolder(folder, archive);
    return {
      package: await readFile(archive),
      signature: await signFile(archive, keys, "release", "scrivane 9.9.9"),
      otherKeySignature: await signFile(archive, keys, "other", "scrivane 9.9.9"),
    };
  }

  beforeAll(async () => {
    const nextBinary = path.join(path.dirname(ipcBinaryPath()), "scrivane-ipc-next");
    if (!existsSync(nextBinary)) {
      throw new Error(`${nextBinary} is missing: it is built by the test build (SCRIVANE_TEST_COMMANDS=ON).`);
    }
    root = await mkdtemp(path.join(tmpdir(), "scrivane-updater-"));
    const keys = path.join(root, "keys");
    await mkdir(keys);
    const publicKey = await makeSigningKey(keys, "release");
    await makeSigningKey(keys, "other");
    const next = path.join(root, "next");
    await mkdir(next);
    await copyFile(nextBinary, path.join(next, BINARY));
    await chmod(path.join(next, BINARY), 0o755);
    await writeFile(path.join(next, MARKER), JSON.stringify({ product: "Scrivane", version: "9.9.9" }));
    release = {
      ...(await packAndSign(next, keys)),
      publicKey,
    };
    await host.start();
  }, SETUP_TIMEOUT_MS);

  afterEach(async () => {
    // Exit status 0: no sanitizer finding, no leak, in any path taken.
    for (const client of clients) expect(await client.close(), client.stderr).toBe(0);
    clients = [];
    host.reset();
  });

  afterAll(async () => {
    await host.stop();
    if (root !== undefined) await rm(root, { recursive: true, force: true });
  });

  interface Manifest {
    version: string;
    notes?: string;
    pub_date?: string;
    platforms: Record<string, { url: string; signature: string; size: number }>;
  }

  function manifest(overrides: { version?: string; signature?: string; size?: number } = {}): Manifest {
    return {
      version: overrides.version ?? "9.9.9",
      notes: "Letters to the client carry the firm's new address.",
      pub_date: "2026-12-01T00:00:00Z",
      platforms: {
        [PLATFORM]: {
          url: host.url("/download/scrivane-9.9.9.tar.gz"),
          signature: overrides.signature ?? release.signature,
          size: overrides.size ?? release.package.length,
        },
      },
    };
  }

  /** Serves `latest` (a manifest, or raw text) and the package, unless replaced. */
  function publish(latest: unknown, packageHandler: Handler = serveBytes(release.package)): void {
    host.routes.set("/latest.json", serveJson(latest));
    host.routes.set("/download/scrivane-9.9.9.tar.gz", packageHandler);
  }

  function packageRequests(): number {
    return host.hits.get("/download/scrivane-9.9.9.tar.gz") ?? 0;
  }

  interface Installed {
    lib: string;
    folder: string;
    binary: string;
    client: IpcClient;
  }

  /** A per-user installation of the running test build, 1.0.3, and the core started from it. */
  async function installed(options: { marker?: boolean; publicKey?: string } = {}): Promise<Installed> {
    const caseRoot = path.join(root, `case-${++caseNumber}`);
    const lib = path.join(caseRoot, "lib");
    const folder = path.join(lib, "scrivane");
    await mkdir(folder, { recursive: true });
    const binary = path.join(folder, BINARY);
    await copyFile(ipcBinaryPath(), binary);
    await chmod(binary, 0o755);
    if (options.marker ?? true) {
      await writeFile(path.join(folder, MARKER), JSON.stringify({ product: "Scrivane", version: "1.0.3" }));
    }
    const client = new IpcClient({
      configDir: path.join(caseRoot, "config"),
      binary,
      args: ["--no-preload"],
      env: {
        SCRIVANE_UPDATE_MANIFEST_URL: host.url("/latest.json"),
        SCRIVANE_UPDATE_PUBKEY: options.publicKey ?? release.publicKey,
      },
    });
    clients.push(client);
    return { lib, folder, binary, client };
  }

  function versionOf(binary: string): string {
    return run(binary, ["--version"]).trim();
  }

  /** Still 1.0.3, still starting, alone in its parent folder. */
  async function expectUntouched(install: Installed): Promise<void> {
    expect(versionOf(install.binary)).toBe("scrivane-ipc 1.0.3");
    expect(JSON.parse(await readFile(path.join(install.folder, MARKER), "utf8"))).toEqual({
      product: "Scrivane",
      version: "1.0.3",
    });
    expect((await readdir(install.folder)).sort()).toEqual([BINARY, MARKER].sort());
    expect(await readdir(install.lib)).toEqual(["scrivane"]);
  }

  function progressOf(events: readonly IpcEvent[]): Record<string, unknown>[] {
    return events
      .filter((e) => e.event === "updater:progress")
      .map((e) => e.payload as Record<string, unknown>);
  }

  it("offers a newer version, downloads it with progress and swaps the folder", async () => {
    publish(manifest());
    const install = await installed();

    expect(await install.client.invoke("updater:check", { timeoutMs: CHECK_TIMEOUT_MS })).toEqual({
      version: "9.9.9",
      body: "Letters to the client carry the firm's new address.",
      date: "2026-12-01T00:00:00Z",
      currentVersion: "1.0.3",
      installBlocker: null,
    });
    expect(await install.client.invoke("updater:download_and_install", {})).toBeNull();

    const size = release.package.length;
    const progress = progressOf(install.client.events);
    expect(progress[0]).toEqual({ event: "Started", contentLength: size });
    expect(progress.at(-1)).toEqual({ event: "Finished" });
    const steps = progress.slice(1, -1);
    expect(steps.length).toBeGreaterThan(0);
    expect(steps.length).toBeLessThanOrEqual(101);
    let downloaded = 0;
    for (const step of steps) {
      expect(step).toMatchObject({ event: "Progress", contentLength: size });
      downloaded += step["chunkLength"] as number;
      expect(step["downloaded"]).toBe(downloaded);
    }
    expect(downloaded).toBe(size);

    // The running copy is the old one until it restarts.
    expect(versionOf(install.binary)).toBe("scrivane-ipc 9.9.9");
    expect(JSON.parse(await readFile(path.join(install.folder, MARKER), "utf8"))).toMatchObject({
      version: "9.9.9",
    });
    expect(await readdir(install.lib)).toEqual(["scrivane"]);
    expect(await rejectionOf(install.client.invoke("updater:download_and_install", {}))).toBe(
      "An update has already been installed; restart Scrivane to use it.",
    );
  });

  // A package that arrives whole is verified after "Finished"; one that does
  // not never reaches it.
  const refusals: {
    name: string;
    publish: () => void;
    error: RegExp;
    downloaded: boolean;
  }[] = [
    {
      name: "a package changed after signing",
      publish: () => {
        const tampered = Buffer.from(release.package);
        const middle = Math.floor(tampered.length / 2);
        tampered.writeUInt8(tampered.readUInt8(middle) ^ 0xff, middle);
        publish(manifest(), serveBytes(tampered));
      },
      error:
        /^The update package failed signature verification: the signature does not match the package's contents\. Nothing was installed\.$/,
      downloaded: true,
    },
    {
      name: "a package signed with another key",
      publish: () => publish(manifest({ signature: release.otherKeySignature })),
      error:
        /^The update package failed signature verification: it was signed with another key \(key id [0-9A-F]{16}, expected [0-9A-F]{16}\)\. Nothing was installed\.$/,
      downloaded: true,
    },
    {
      name: "a download the server cuts short",
      publish: () =>
        publish(manifest(), (_request, response) => {
          response.writeHead(200, { "Content-Length": release.package.length });
          response.write(release.package.subarray(0, 100_000), () => response.destroy());
        }),
      error: /^The update download was cut short: \d+ of \d+ bytes arrived \(.+\)\.$/,
      downloaded: false,
    },
    {
      name: "an unannounced length short of the manifest's",
      publish: () =>
        publish(manifest({ size: release.package.length + 1 }), (_request, response) => {
          response.writeHead(200, { "Transfer-Encoding": "chunked" });
          response.end(release.package);
        }),
      error: /^The update download was cut short: \d+ of \d+ bytes arrived\.$/,
      downloaded: false,
    },
    {
      name: "an announced length short of the manifest's",
      publish: () => publish(manifest({ size: release.package.length + 1 })),
      error: /^The update package's length differs from the manifest's \(\d+ bytes\)\.$/,
      downloaded: false,
    },
    {
      name: "an announced length over the manifest's",
      publish: () => publish(manifest({ size: release.package.length - 1 })),
      error: /^The update package is larger than the manifest announced \(\d+ bytes\)\.$/,
      downloaded: false,
    },
    {
      name: "an unannounced length over the manifest's",
      publish: () =>
        publish(manifest({ size: release.package.length - 1 }), (_request, response) => {
          response.writeHead(200, { "Transfer-Encoding": "chunked" });
          response.end(release.package);
        }),
      error: /^The update package is larger than the manifest announced \(\d+ bytes\)\.$/,
      downloaded: false,
    },
    {
      name: "a package the host does not have",
      publish: () => publish(manifest(), (_request, response) => response.writeHead(404).end()),
      error: /^Could not download the update: the server answered with status 404\.$/,
      downloaded: false,
    },
  ];

  it.each(refusals)(
    "refuses $name and keeps the installed version",
    async ({ publish: serve, error, downloaded }) => {
      serve();
      const install = await installed();
      expect(await install.client.invoke("updater:check", { timeoutMs: CHECK_TIMEOUT_MS })).toMatchObject({
        version: "9.9.9",
      });
      expect(await rejectionOf(install.client.invoke("updater:download_and_install", {}))).toMatch(error);
      expect(progressOf(install.client.events).some((p) => p["event"] === "Finished")).toBe(downloaded);
      await expectUntouched(install);
    },
  );

  it("refuses an invalid manifest on check and on install", async () => {
    const install = await installed();
    const cases: [unknown, string][] = [
      ["<html>Service Unavailable</html>", "The update manifest is invalid: it is not JSON."],
      [
        { ...manifest(), version: "9.9" },
        'The update manifest is invalid: "version" 9.9 is not a semantic version',
      ],
      [
        { ...manifest(), platforms: {} },
        `The update manifest is invalid: it offers no package for ${PLATFORM}.`,
      ],
    ];
    for (const [latest, error] of cases) {
      publish(latest);
      const checked = await rejectionOf(
        install.client.invoke("updater:check", { timeoutMs: CHECK_TIMEOUT_MS }),
      );
      expect(checked.startsWith(error), checked).toBe(true);
      const refused = await rejectionOf(install.client.invoke("updater:download_and_install", {}));
      expect(refused.startsWith(error), refused).toBe(true);
    }
    expect(packageRequests()).toBe(0);
    await expectUntouched(install);
  });

  it("offers no version that is not newer, and will not install one", async () => {
    const install = await installed();
    for (const version of ["1.0.3", "1.0.3+rebuild.2", "1.0.2", "1.0.3-rc.1"]) {
      publish(manifest({ version }));
      expect(
        await install.client.invoke("updater:check", { timeoutMs: CHECK_TIMEOUT_MS }),
        version,
      ).toBeNull();
      expect(await rejectionOf(install.client.invoke("updater:download_and_install", {}))).toBe(
        `The update channel offers version ${version}, which is not newer than this version (1.0.3); nothing was installed.`,
      );
    }
    expect(packageRequests()).toBe(0);
    await expectUntouched(install);
  });

  it("gives up on a host that never answers, with a readable reason", async () => {
    host.routes.set("/latest.json", () => {
      // Holds the request open until the server closes.
    });
    const install = await installed();
    expect(await rejectionOf(install.client.invoke("updater:check", { timeoutMs: 300 }))).toBe(
      "Could not reach the update channel: Timeout was reached",
    );
    await expectUntouched(install);
  });

  it("bounds the time-out the page asks for", async () => {
    publish(manifest());
    const install = await installed();
    expect(await install.client.invoke("updater:check", { timeoutMs: 1e300 })).toMatchObject({
      version: "9.9.9",
    });
    for (const timeoutMs of [0, -5, 0.5]) {
      expect(await rejectionOf(install.client.invoke("updater:check", { timeoutMs }))).toBe(
        "The update check needs a time-out of at least one millisecond.",
      );
    }
  });

  it("refuses before downloading when this copy is not a per-user installation", async () => {
    publish(manifest());
    const install = await installed({ marker: false });
    expect(await install.client.invoke("updater:check", { timeoutMs: CHECK_TIMEOUT_MS })).toMatchObject({
      version: "9.9.9",
      installBlocker: "not_per_user_installation",
    });
    expect(await rejectionOf(install.client.invoke("updater:download_and_install", {}))).toBe(
      `This copy of Scrivane runs from ${install.folder}, which is not a per-user installation (it holds no ${MARKER}); ` +
        "update it the way it was installed, for example with the package manager, or install Scrivane with `make install-user`.",
    );
    expect(packageRequests()).toBe(0);
    expect(install.client.events).toEqual([]);
    expect(versionOf(install.binary)).toBe("scrivane-ipc 1.0.3");
    expect(await readdir(install.lib)).toEqual(["scrivane"]);
  });

  it("checks but never installs without an update-signing key", async () => {
    publish(manifest());
    const install = await installed({ publicKey: "" });
    expect(await install.client.invoke("updater:check", { timeoutMs: CHECK_TIMEOUT_MS })).toMatchObject({
      version: "9.9.9",
      installBlocker: "no_signing_key",
    });
    expect(await rejectionOf(install.client.invoke("updater:download_and_install", {}))).toBe(
      "This build of Scrivane has no update-signing key, so it cannot verify or install updates.",
    );
    expect(packageRequests()).toBe(0);
    await expectUntouched(install);
  });
});
