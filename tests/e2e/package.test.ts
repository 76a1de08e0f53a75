// The Debian package as a fresh Debian 12 machine gets it. dpkg installs it
// into a scratch root of its own (its own database, nothing of this machine's
// /usr touched); apt resolves its Depends as if nothing were installed yet,
// from this machine's Debian sources; the installed executable starts its
// window from the desktop entry's command; and removing the package leaves
// the user's database where it was.
import { spawnSync, type SpawnSyncOptions } from "node:child_process";
import { createHash } from "node:crypto";
import { existsSync, readFileSync, readdirSync, realpathSync } from "node:fs";
import { mkdir, mkdtemp, readdir, readlink, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { REPO_ROOT } from "../support/ipcClient";
import { signInScreenReady } from "./support/desktopScreens";
import { DesktopSession } from "./support/webdriver";

const deb = process.env["SCRIVANE_DEB"];
// The executable `make install-user` puts in place: the package must hold the same one.
const releaseBinary = process.env["SCRIVANE_RELEASE_BIN"] ?? path.join(REPO_ROOT, "build/release/scrivane");
const APP_ID = "com.tessor.scrivane";

let scratch: string;
let root: string;
let home: string;

function run(command: string, args: string[], options: SpawnSyncOptions = {}): string {
  const result = spawnSync(command, args, { encoding: "utf8", ...options });
  if (result.status !== 0) {
    throw new Error(`${command} ${args.join(" ")} failed (${result.status}): ${String(result.stderr)}`);
  }
  return String(result.stdout);
}

/** The tools CPack's DEB generator calls, as install-deps installs them. */
const PACKAGE_TOOLS = ["file", "dpkg-shlibdeps", "dpkg-deb", "fakeroot"];

function packagePath(): string {
  if (!deb || !existsSync(deb)) {
    const missing = PACKAGE_TOOLS.filter(
      (tool) => spawnSync("sh", ["-c", `command -v ${tool}`]).status !== 0,
    );
    throw new Error(
      missing.length > 0
        ? `The Debian package could not be made: ${missing.join(", ")} ${missing.length > 1 ? "are" : "is"} not installed (scripts/install-deps installs ${missing.length > 1 ? "them" : "it"}).`
        : `SCRIVANE_DEB names no package (${deb ?? "unset"}); the package step's output is in build/test/reports/cpack.txt.`,
    );
  }
  return deb;
}

// dpkg under fakeroot, so that it can set root ownership without being root.
function dpkg(...args: string[]): string {
  return run("fakeroot", [
    "dpkg",
    "--force-not-root",
    `--root=${root}`,
    `--log=${path.join(scratch, "dpkg.log")}`,
    ...args,
  ]);
}

function field(name: string): string {
  return run("dpkg-deb", ["--field", packagePath(), name]).trim();
}

// "libfoo1 (>= 1.2), libbar | libbaz" → ["libfoo1", "libbar", "libbaz"].
function dependsNames(depends: string): string[] {
  return depends
    .split(/[,|]/)
    .map((entry) => entry.trim().split(/[\s(:]/)[0] ?? "")
    .filter((name) => name !== "");
}

function projectVersion(): string {
  const cmake = readFileSync(path.join(REPO_ROOT, "CMakeLists.txt"), "utf8");
  const match = /project\(scrivane VERSION (\d+\.\d+\.\d+)/.exec(cmake);
  if (!match?.[1]) throw new Error("no project version in CMakeLists.txt");
  return match[1];
}

function sha256(file: string): string {
  return createHash("sha256").update(readFileSync(file)).digest("hex");
}

// Every file under `folder`, by relative path, with its contents' hash.
function snapshot(folder: string): [string, string][] {
  return readdirSync(folder, { recursive: true, withFileTypes: true })
    .filter((entry) => entry.isFile())
    .map((entry): [string, string] => {
      const file = path.join(entry.parentPath, entry.name);
      return [path.relative(folder, file), sha256(file)];
    })
    .sort(([a], [b]) => a.localeCompare(b));
}

// The driver's session ends before the window's process has closed its
// database (the last checkpoint folds the journal into the file), so whoever
// reads the folder next waits for every process of that executable to be gone.
async function processesGone(executable: string): Promise<void> {
  for (let attempt = 0; attempt < 200; attempt += 1) {
    const running: string[] = [];
    for (const entry of await readdir("/proc")) {
      if (!/^\d+$/.test(entry)) continue;
      const exe = await readlink(`/proc/${entry}/exe`).catch(() => "");
      if (exe === executable) running.push(entry);
    }
    if (running.length === 0) return;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error(`${executable} still runs 20 s after its window's session ended`);
}

function sourceIcons(): string[] {
  const hicolor = path.join(REPO_ROOT, "resources/icons/hicolor");
  return readdirSync(hicolor, { recursive: true, withFileTypes: true })
    .filter((entry) => entry.isFile())
    .map((entry) => path.relative(hicolor, path.join(entry.parentPath, entry.name)));
}

beforeAll(async () => {
  const file = packagePath();
  scratch = await mkdtemp(path.join(tmpdir(), "scrivane-package-"));
  root = path.join(scratch, "root");
  home = path.join(root, "home", "clerk");
  await mkdir(path.join(root, "var/lib/dpkg/info"), { recursive: true });
  await mkdir(path.join(root, "var/lib/dpkg/updates"));
  await writeFile(path.join(root, "var/lib/dpkg/status"), "");
  await mkdir(home, { recursive: true });
  // The scratch root holds none of the libraries; whether Depends resolves is
  // apt's part below, against the Debian archive.
  dpkg("--force-depends", "--install", file);
});

afterAll(async () => {
  if (scratch) await rm(scratch, { recursive: true, force: true });
});

describe("the Debian package", () => {
  it("holds the executable, the desktop entry, the icon set and the AppStream metadata, owned by root, and nothing else", () => {
    const entries = run("dpkg-deb", ["--contents", packagePath()])
      .trim()
      .split("\n")
      .map((line) => {
        const [mode = "", owner = "", , , , ...rest] = line.trim().split(/\s+/);
        return { mode, owner, path: rest.join(" ") };
      });
    expect(entries.length).toBeGreaterThan(0);
    expect(entries.filter((entry) => entry.owner !== "root/root")).toEqual([]);
    // Nothing outside /usr: no configuration file in /etc for dpkg to keep or
    // ask about, nothing in anyone's home folder.
    expect(entries.filter((entry) => !entry.path.startsWith("./usr/") && entry.path !== "./")).toEqual([]);
    const files = entries.filter((entry) => !entry.mode.startsWith("d"));
    const expected = [
      { mode: "-rwxr-xr-x", path: "./usr/bin/scrivane" },
      { mode: "-rw-r--r--", path: `./usr/share/applications/${APP_ID}.desktop` },
      ...sourceIcons().map((icon) => ({ mode: "-rw-r--r--", path: `./usr/share/icons/hicolor/${icon}` })),
      { mode: "-rw-r--r--", path: `./usr/share/metainfo/${APP_ID}.metainfo.xml` },
    ].sort((a, b) => a.path.localeCompare(b.path));
    expect(sourceIcons()).toContain(`256x256/apps/${APP_ID}.png`);
    expect(
      files
        .map(({ mode, path: file }) => ({ mode, path: file }))
        .sort((a, b) => a.path.localeCompare(b.path)),
    ).toEqual(expected);

    // What dpkg put in place is what the repository and the release build hold.
    expect(sha256(path.join(root, "usr/bin/scrivane"))).toBe(sha256(releaseBinary));
    const installed = (relative: string, source: string) =>
      expect(sha256(path.join(root, relative)), relative).toBe(sha256(path.join(REPO_ROOT, source)));
    installed(`usr/share/applications/${APP_ID}.desktop`, `resources/${APP_ID}.desktop`);
    installed(`usr/share/metainfo/${APP_ID}.metainfo.xml`, `resources/${APP_ID}.metainfo.xml`);
    for (const icon of sourceIcons()) {
      installed(`usr/share/icons/hicolor/${icon}`, `resources/icons/hicolor/${icon}`);
    }
  });

  it("is scrivane at the project's version for this machine's architecture, with no maintainer scripts", () => {
    expect(field("Package")).toBe("scrivane");
    expect(field("Version")).toBe(`${projectVersion()}-1`);
    expect(field("Architecture")).toBe(run("dpkg", ["--print-architecture"]).trim());
    expect(field("Maintainer")).toMatch(/^[^<>]+ <[^<>@\s]+@[^<>@\s]+>$/);
    expect(field("Description")).toMatch(/^Case records and court papers for a family-law practice\n /);
    // Without preinst/postinst/prerm/postrm there is nothing that could reach
    // into a user's configuration folder on removal.
    const control = path.join(scratch, "control");
    run("dpkg-deb", ["--control", packagePath(), control]);
    expect(readdirSync(control).sort()).toEqual(["control", "md5sums"]);
  });

  it("recommends LibreOffice Writer, which Save as PDF runs, without depending on it", () => {
    expect(field("Recommends")).toBe("libreoffice-writer-nogui | libreoffice-writer");
    expect(dependsNames(field("Depends")).filter((name) => name.startsWith("libreoffice"))).toEqual([]);
  });

  it("depends on the runtime libraries the executable links, the WebKitGTK runtime among them, and on no -dev package", () => {
    const depends = field("Depends");
    const names = dependsNames(depends);
    expect(names).toEqual(expect.arrayContaining(["libwebkit2gtk-4.1-0", "libgtk-3-0", "libc6"]));
    expect(names.filter((name) => name.endsWith("-dev"))).toEqual([]);

    // Every library the executable itself names, traced to the Debian package
    // that ships it here, is among them.
    const binary = path.join(root, "usr/bin/scrivane");
    const needed = [
      ...run("readelf", ["--dynamic", binary]).matchAll(/\(NEEDED\)\s+Shared library: \[(.+)\]/g),
    ].map((match) => match[1] as string);
    expect(needed).toContain("libwebkit2gtk-4.1.so.0");
    const linked = run("ldd", [binary]);
    const resolved = new Map([
      ...[...linked.matchAll(/^\s*(\S+) => (\/\S+)/gm)].map((match) => [match[1], match[2]]),
      // The dynamic loader, named when a linked library uses thread-local
      // storage, is listed by its path alone.
      ...[...linked.matchAll(/^\s*(\/\S*\/([^/\s]+)) \(0x/gm)].map((match) => [match[2], match[1]]),
    ]);
    const locations = needed.map((library) => {
      const location = resolved.get(library);
      if (!location) throw new Error(`ldd did not resolve ${library}`);
      // Debian 12 merges /lib into /usr/lib; dpkg knows each file under the path its package ships.
      return [location, location.startsWith("/usr/") ? location.slice(4) : `/usr${location}`];
    });
    // One query for all of them (it fails when any path is unknown, and most
    // are known under only one of their two spellings): "libfoo1:amd64: /usr/lib/….so.1".
    const shippedBy = new Map(
      [
        ...String(
          spawnSync("dpkg-query", ["--search", ...locations.flat()], { encoding: "utf8" }).stdout,
        ).matchAll(/^([^:,\s]+)(?::\S+)?: (\/\S+)$/gm),
      ].map((match) => [match[2], match[1]]),
    );
    const owners = needed.map((library, index) => ({
      library,
      owner: (locations[index] ?? []).map((location) => shippedBy.get(location)).find(Boolean),
    }));
    expect(owners.filter(({ owner }) => owner === undefined)).toEqual([]);
    expect(owners.filter(({ owner }) => !names.includes(owner ?? ""))).toEqual([]);
  });

  it("installs with apt on a Debian 12 machine that has none of its dependencies yet", async () => {
    // apt with an empty package status believes nothing is installed, so it
    // must find the whole dependency closure in this machine's Debian sources.
    const status = path.join(scratch, "empty-status");
    await writeFile(status, "");
    const simulated = spawnSync(
      "apt-get",
      ["install", "--simulate", "-o", `Dir::State::status=${status}`, path.resolve(packagePath())],
      { encoding: "utf8" },
    );
    expect(
      simulated.status,
      `${simulated.stderr}\n(apt's package lists may be missing: apt-get update)`,
    ).toBe(0);
    const installs = [...simulated.stdout.matchAll(/^Inst (\S+) \((\S+) (.+) \[\S+\]\)$/gm)].map((match) => ({
      name: match[1] as string,
      version: match[2] as string,
      origin: match[3] as string,
    }));
    expect(installs).toContainEqual({
      name: "scrivane",
      version: `${projectVersion()}-1`,
      origin: "local-deb",
    });
    const fromDebian = installs.filter((install) => install.name !== "scrivane");
    expect(fromDebian.map((install) => install.name)).toEqual(
      expect.arrayContaining(["libwebkit2gtk-4.1-0", "libgtk-3-0"]),
    );
    expect(fromDebian.filter((install) => !/^Debian(-Security)?:12/.test(install.origin))).toEqual([]);
    expect(fromDebian.filter((install) => install.name.endsWith("-dev"))).toEqual([]);
    expect(simulated.stdout).toMatch(/^Conf scrivane /m);
  });

  it("describes itself with a valid desktop entry and AppStream metadata", () => {
    const entry = path.join(root, `usr/share/applications/${APP_ID}.desktop`);
    run("desktop-file-validate", [entry]);
    run("appstreamcli", [
      "validate",
      "--no-net",
      path.join(root, `usr/share/metainfo/${APP_ID}.metainfo.xml`),
    ]);
    const metainfo = readFileSync(path.join(root, `usr/share/metainfo/${APP_ID}.metainfo.xml`), "utf8");
    expect(metainfo).toContain(`<launchable type="desktop-id">${APP_ID}.desktop</launchable>`);
    // The newest release it announces is this one.
    expect(/<release version="([^"]+)"/.exec(metainfo)?.[1]).toBe(projectVersion());
    expect(readFileSync(entry, "utf8")).toMatch(new RegExp(`^Icon=${APP_ID}$`, "m"));
  });
});

describe("the installed executable", () => {
  // The desktop entry's command, as a launcher runs it: a bare name is looked
  // up on PATH, where the installed /usr/bin lies.
  function desktopCommand(): string {
    const entry = readFileSync(path.join(root, `usr/share/applications/${APP_ID}.desktop`), "utf8");
    const exec = /^Exec=(.*)$/m.exec(entry)?.[1];
    if (!exec) throw new Error("the desktop entry has no Exec line");
    const words = exec.split(/\s+/).filter((word) => !/^%[fFuUik]$/.test(word));
    expect(words).toHaveLength(1);
    const command = words[0] as string;
    return command.startsWith("/") ? path.join(root, command) : path.join(root, "usr/bin", command);
  }

  function environment(): NodeJS.ProcessEnv {
    const env: NodeJS.ProcessEnv = {
      ...process.env,
      HOME: home,
      XDG_CONFIG_HOME: path.join(home, ".config"),
      PATH: `${path.join(root, "usr/bin")}:${process.env["PATH"] ?? "/usr/bin:/bin"}`,
    };
    delete env["SCRIVANE_CONFIG_DIR"];
    delete env["SCRIVANE_DOWNLOAD_DIR"];
    return env;
  }

  const database = () => path.join(home, ".config", APP_ID, "scrivane.db");

  it("is found by the shell on PATH and reports the package's version", () => {
    const shell = (command: string) => run("sh", ["-c", command], { env: environment() }).trim();
    expect(shell("command -v scrivane")).toBe(path.join(root, "usr/bin/scrivane"));
    expect(shell("scrivane --version")).toBe(`Scrivane ${projectVersion()}`);
  });

  it("starts its window from the desktop entry's command and keeps its database in the user's configuration folder", async () => {
    const binary = desktopCommand();
    expect(binary).toBe(path.join(root, "usr/bin/scrivane"));
    const session = await DesktopSession.start({ binary, env: environment() });
    try {
      const profiles = await signInScreenReady(session);
      expect(profiles.length).toBeGreaterThan(0);
      expect(await session.title()).toBe("Scrivane");
      expect(await session.url()).toMatch(/^scrivane:\/\/app\//);
    } finally {
      await session.end();
      await processesGone(realpathSync(binary));
    }
    expect(existsSync(database())).toBe(true);
  });

  it("is removed with the package, which leaves the user's database and settings alone", () => {
    const configFolder = path.join(home, ".config", APP_ID);
    const before = snapshot(configFolder);
    expect(before.map(([name]) => name)).toContain("scrivane.db");
    dpkg("--purge", "scrivane");
    expect(existsSync(path.join(root, "usr/bin/scrivane"))).toBe(false);
    expect(existsSync(path.join(root, `usr/share/applications/${APP_ID}.desktop`))).toBe(false);
    expect(snapshot(configFolder)).toEqual(before);
  });
});
