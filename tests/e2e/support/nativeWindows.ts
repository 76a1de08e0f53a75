// The toolkit's own windows (a failed start's window, a confirmation, a save
// dialog) are out of the page driver's reach: tests find them by title and
// answer them with the keyboard, as a person would, through xdotool. No window
// manager runs under Xvfb, so the keyboard is given to a window directly.
import { spawnSync } from "node:child_process";
import { mkdir } from "node:fs/promises";
import path from "node:path";

export function xdotool(...args: string[]): string {
  const run = spawnSync("xdotool", args, { encoding: "utf8" });
  if (run.status !== 0) throw new Error(`xdotool ${args.join(" ")} failed: ${run.stderr}`);
  return run.stdout.trim();
}

/** The ids of the visible windows whose title matches the pattern `title`. */
export function windowsNamed(title: string): string[] {
  const found = spawnSync("xdotool", ["search", "--onlyvisible", "--name", title], { encoding: "utf8" });
  return found.status === 0
    ? found.stdout
        .trim()
        .split("\n")
        .filter((id) => id !== "")
    : [];
}

/** Polls `probe` until it answers something. */
export async function eventually<T>(
  what: string,
  probe: () => T | undefined,
  timeoutMs = 30_000,
): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = probe();
    if (value !== undefined) return value;
    if (Date.now() > deadline) throw new Error(`Timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
}

/** The first visible window titled `title`, once there is one. */
export async function windowShown(title: string, what: string): Promise<string> {
  return eventually(what, () => windowsNamed(title)[0]);
}

/** Gives the keyboard to `window` and presses `keys` there, one after the other. */
export function pressIn(window: string, ...keys: string[]): void {
  xdotool("windowfocus", "--sync", window);
  for (const key of keys) xdotool("key", "--clearmodifiers", key);
}

/** The whole virtual screen as `folder/name.png`: every window on it, the toolkit's included. */
export async function screenshotScreen(folder: string, name: string): Promise<void> {
  await mkdir(folder, { recursive: true });
  const run = spawnSync("import", ["-window", "root", path.join(folder, `${name}.png`)], {
    encoding: "utf8",
  });
  if (run.status !== 0) throw new Error(`import failed: ${run.stderr}`);
}
