// The page is built with the version the native build hands it, not one of
// its own: built with another project version, no trace of the old one is
// left in the page's scripts.
import { spawnSync } from "node:child_process";
import { readdirSync, readFileSync } from "node:fs";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { APP_VERSION_VARIABLE, NATIVE_PROJECT_FILE, nativeProjectVersion } from "../../build-settings";
import { REPO_ROOT } from "../support/ipcClient";

const HANDED_OVER = "7.13.21";
let outDir: string;

beforeAll(async () => {
  outDir = await mkdtemp(path.join(tmpdir(), "scrivane-app-version-"));
  const build = spawnSync(
    "npx",
    ["vite", "build", "--outDir", outDir, "--emptyOutDir", "--logLevel", "error"],
    {
      cwd: REPO_ROOT,
      encoding: "utf8",
      // Vitest sets NODE_ENV to "test", which would make Vite build for development.
      env: { ...process.env, NODE_ENV: "production", [APP_VERSION_VARIABLE]: HANDED_OVER },
    },
  );
  if (build.status !== 0) throw new Error(`vite build failed: ${build.stderr}`);
}, 300_000);

afterAll(async () => {
  await rm(outDir, { recursive: true, force: true });
});

describe("the page's version in a build", () => {
  it("is the project version the native build hands over", () => {
    const current = nativeProjectVersion(readFileSync(NATIVE_PROJECT_FILE, "utf8"));
    expect(current).not.toBe(HANDED_OVER);
    const scripts = readdirSync(path.join(outDir, "assets"))
      .filter((name) => name.endsWith(".js"))
      .map((name) => readFileSync(path.join(outDir, "assets", name), "utf8"))
      .join("\n");
    // Plain booleans: a failure would otherwise print every script of the page.
    expect(scripts.includes(JSON.stringify(HANDED_OVER)), `the scripts hold "${HANDED_OVER}"`).toBe(true);
    expect(scripts.includes(JSON.stringify(current)), `the scripts hold "${current}"`).toBe(false);
  });
});
