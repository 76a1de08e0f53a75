// Starting the release build as a person does, from the menu: a start that
// cannot open the firm's database shows a window saying why (a stopped
// server, a file altered outside Scrivane) and tries again when asked; a
// second start on the same configuration brings the open window forward and
// ends. The windows of a failed start are the toolkit's own, out of the page
// driver's reach, so the test finds and answers them with xdotool as a person
// would with the keyboard. Screenshots go to
// test-artifacts/real-window/start-failure/ and second-start/.
import { spawn, spawnSync, type ChildProcess } from "node:child_process";
import { createHash } from "node:crypto";
import { existsSync, readFileSync } from "node:fs";
import { chmod, mkdir, mkdtemp, readdir, rm, writeFile } from "node:fs/promises";
import { createConnection, createServer, type Server } from "node:net";
import { tmpdir } from "node:os";
import path from "node:path";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { IpcClient, REPO_ROOT } from "../support/ipcClient";
import { freshServerDatabase, onTestServer } from "../app/support/nativeBridge";
import { shownScreen } from "./support/desktopScreens";
import {
  eventually,
  pressIn,
  screenshotScreen,
  windowShown,
  windowsNamed,
  xdotool,
} from "./support/nativeWindows";
import { RELEASE_BINARY, RealWindow, expectStyled } from "./support/realWindow";

const SERVER_URL = process.env.SCRIVANE_TEST_POSTGRES_URL ?? "";
const START_FAILURE_TITLE = "^Scrivane could not start$";

interface Started {
  process: ChildProcess;
  stderr: () => string;
  exit: Promise<number | null>;
}

/** The release executable as the desktop entry starts it: no automation, no arguments. */
function startScrivane(env: NodeJS.ProcessEnv): Started {
  const child = spawn(RELEASE_BINARY, [], { env, stdio: ["ignore", "ignore", "pipe"] });
  const chunks: string[] = [];
  child.stderr?.on("data", (chunk: Buffer) => chunks.push(chunk.toString()));
  const exit = new Promise<number | null>((resolve) => child.once("exit", (code) => resolve(code)));
  return { process: child, stderr: () => chunks.join(""), exit };
}

function sha256(file: string): string {
  return createHash("sha256").update(readFileSync(file)).digest("hex");
}

describe("a start that cannot open the firm's database", () => {
  const artifacts = path.join(REPO_ROOT, "test-artifacts", "real-window", "start-failure");
  let root: string;
  let started: Started | undefined;
  let proxy: Server | undefined;

  beforeEach(async () => {
    root = await mkdtemp(path.join(tmpdir(), "scrivane-start-"));
    await mkdir(path.join(root, "home"));
  });
  afterEach(async () => {
    if (started && started.process.exitCode === null) {
      started.process.kill("SIGTERM");
      await started.exit;
    }
    started = undefined;
    await new Promise((resolve) => (proxy ? proxy.close(resolve) : resolve(undefined)));
    proxy = undefined;
    await rm(root, { recursive: true, force: true });
  });

  const environment = (extra: Record<string, string> = {}): NodeJS.ProcessEnv => ({
    ...process.env,
    HOME: path.join(root, "home"),
    XDG_CONFIG_HOME: path.join(root, "home", ".config"),
    XDG_DATA_HOME: path.join(root, "home", ".local", "share"),
    SCRIVANE_CONFIG_DIR: path.join(root, "config"),
    SCRIVANE_DOWNLOAD_DIR: path.join(root, "downloads"),
    ...extra,
  });

  it.runIf(SERVER_URL !== "")(
    "names the stopped server in a window of its own, and opens Scrivane on it once it is back and Try again is pressed",
    async () => {
      await rm(artifacts, { recursive: true, force: true });
      const server = await freshServerDatabase();
      try {
        // The server's socket as the desk reaches it, through a folder where
        // nothing listens until the test says the server is back.
        const [, socketFolder = "", port = ""] = /host=([^&]+)&port=(\d+)/.exec(server.url) ?? [];
        const away = path.join(root, "server-socket");
        await mkdir(away);
        const url = server.url.replace(`host=${socketFolder}`, `host=${encodeURIComponent(away)}`);
        const desk = startScrivane(environment({ SCRIVANE_DATABASE_URL: url }));
        started = desk;

        const window = await windowShown(START_FAILURE_TITLE, "the start-up failure window");
        expect(desk.stderr()).toMatch(
          /^Scrivane could not start: The firm's database server cannot be used/m,
        );
        expect(desk.stderr()).toContain("No such file or directory");
        await screenshotScreen(artifacts, "01-server-away");
        // No window of the application beside it: the start never fell back to a file.
        expect(windowsNamed("^Scrivane$")).toEqual([]);
        expect(existsSync(path.join(root, "config", "scrivane.db"))).toBe(false);

        // Still away: Try again (the default button) shows the window again, and standard error says so once more.
        pressIn(window, "Return");
        await eventually("the second failure on standard error", () =>
          desk.stderr().match(/^Scrivane could not start:/gm)?.length === 2 ? true : undefined,
        );
        const again = await windowShown(START_FAILURE_TITLE, "the failure window again");

        // The server is back.
        const back = createServer((client) => {
          const upstream = createConnection(path.join(decodeURIComponent(socketFolder), `.s.PGSQL.${port}`));
          client.pipe(upstream).pipe(client);
          client.on("error", () => upstream.destroy());
          upstream.on("error", () => client.destroy());
        });
        proxy = back;
        await new Promise<void>((resolve) => back.listen(path.join(away, `.s.PGSQL.${port}`), resolve));
        pressIn(again, "Return");
        await eventually("the application's window", () =>
          windowsNamed("^Scrivane$").length > 0 ? true : undefined,
        );
        expect(windowsNamed(START_FAILURE_TITLE)).toEqual([]);
        // Give the page its first paint before the picture.
        await new Promise((resolve) => setTimeout(resolve, 3000));
        await screenshotScreen(artifacts, "02-server-back");
        expect(desk.process.exitCode).toBeNull();
        // The page reached the server: its first start wrote the sample roster there.
        await expect
          .poll(async () =>
            Number((await onTestServer(`SELECT count(*) FROM ${server.schema}.roster`)).trim()),
          )
          .toBeGreaterThan(0);
      } finally {
        if (started && started.process.exitCode === null) {
          started.process.kill("SIGTERM");
          await started.exit;
        }
        await server.drop();
      }
    },
  );

  it("refuses a file altered outside Scrivane with the way back, shows where the copies are, and quits leaving the file as it was", async () => {
    const config = path.join(root, "config");
    const copies = path.join(root, "copies");
    await mkdir(copies);
    // A desk that made a copy of its file, as the settings screen does.
    const desk = new IpcClient({
      configDir: config,
      env: { SCRIVANE_IPC_SAVE_PATH: path.join(copies, "scrivane-copy.db") },
    });
    try {
      const dest = await desk.invoke<string>("dialog:save", {});
      await desk.invoke("copy_database_file", { src: path.join(config, "scrivane.db"), dest });
    } finally {
      expect(await desk.close()).toBe(0);
    }
    // Then someone planted a trigger in it with another tool.
    const file = path.join(config, "scrivane.db");
    const planted = spawnSync(
      "sqlite3",
      [file, "CREATE TRIGGER planted AFTER INSERT ON firm_config BEGIN SELECT 1; END;"],
      { encoding: "utf8" },
    );
    expect(planted.status, planted.stderr).toBe(0);
    const before = sha256(file);

    // Whatever opens a folder on this desktop: a stand-in that notes the address it was given.
    const opened = path.join(root, "opened-folder.txt");
    const applications = path.join(root, "home", ".local", "share", "applications");
    await mkdir(applications, { recursive: true });
    const opener = path.join(root, "open-folder.sh");
    await writeFile(opener, `#!/bin/sh\nprintf '%s' "$1" > '${opened}'\n`);
    await chmod(opener, 0o755);
    await writeFile(
      path.join(applications, "test-folder-opener.desktop"),
      `[Desktop Entry]\nType=Application\nName=Folder opener\nExec=${opener} %u\nMimeType=inode/directory;\nNoDisplay=true\n`,
    );
    await mkdir(path.join(root, "home", ".config"), { recursive: true });
    await writeFile(
      path.join(root, "home", ".config", "mimeapps.list"),
      "[Default Applications]\ninode/directory=test-folder-opener.desktop\n",
    );

    started = startScrivane(environment());
    const window = await windowShown(START_FAILURE_TITLE, "the start-up failure window");
    expect(started.stderr()).toContain(
      "Scrivane could not start: The database was altered outside Scrivane: it holds what Scrivane's schema does not define (trigger planted).",
    );
    expect(started.stderr()).toContain(
      'To recover, restore the last copy made with "Copy database to file…"',
    );
    await screenshotScreen(artifacts, "03-altered-file");

    pressIn(window, "alt+s");
    // The shell writes the file before it writes the address into it.
    const shown = await eventually("the copies folder opened", () =>
      existsSync(opened) && readFileSync(opened, "utf8") !== "" ? readFileSync(opened, "utf8") : undefined,
    );
    // GIO hands a local folder over as its path or as a file: address.
    expect(shown.startsWith("file:") ? decodeURIComponent(new URL(shown).pathname) : shown).toBe(copies);

    pressIn(window, "alt+q");
    expect(await started.exit).toBe(1);
    expect(sha256(file)).toBe(before);
    expect((await readdir(config)).filter((name) => name.endsWith(".db"))).toEqual(["scrivane.db"]);
  });
});

describe("a second start on the same configuration", () => {
  let desktop: RealWindow | undefined;
  afterEach(async () => {
    await desktop?.end();
    desktop = undefined;
  });

  it("brings the open window forward and ends with status 0, and the first keeps what was typed", async () => {
    desktop = await RealWindow.start("second-start");
    await desktop.signInAsSampleAttorney();
    const { session } = desktop;
    await session.navigate("scrivane://app/case/new");
    await shownScreen(session, "newCase");
    const petitioner = "#case-ws-field-petitioner";
    await desktop.waitUntilShown(petitioner);
    await session.fill(petitioner, "Lena Marsh");

    // The keyboard elsewhere, as when the window is behind another.
    const rootWindow = /Window id: (0x[0-9a-f]+)/.exec(
      spawnSync("xwininfo", ["-root"], { encoding: "utf8" }).stdout,
    )?.[1];
    expect(rootWindow).toBeDefined();
    xdotool("windowfocus", "--sync", String(Number(rootWindow)));
    const [scrivaneWindow] = windowsNamed("^Scrivane$");
    expect(scrivaneWindow).toBeDefined();
    expect(xdotool("getwindowfocus")).not.toBe(scrivaneWindow);

    const second = spawnSync(RELEASE_BINARY, [], {
      env: {
        ...process.env,
        HOME: desktop.home,
        SCRIVANE_CONFIG_DIR: desktop.config,
      },
      encoding: "utf8",
      timeout: 60_000,
    });
    expect(second.status, second.stderr).toBe(0);
    expect(second.stderr).toBe(
      `Scrivane is already running with this configuration folder (${desktop.config}). Its window was brought forward.\n`,
    );
    expect(xdotool("getwindowfocus")).toBe(scrivaneWindow);
    // One window still, the same page, with what was typed.
    expect(windowsNamed("^Scrivane$")).toEqual([scrivaneWindow]);
    expect(await session.execute<string>(`return document.querySelector('${petitioner}').value;`)).toBe(
      "Lena Marsh",
    );
    expectStyled(await desktop.settledStyles());
    await desktop.screenshot("after-the-second-start");
  });
});
