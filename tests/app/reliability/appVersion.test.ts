import { mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import {
  APP_VERSION_VARIABLE,
  NATIVE_PROJECT_FILE,
  appVersion,
  buildSettingsDefines,
  nativeProjectVersion,
} from "../../../build-settings";
import { APP_VERSION } from "../../../app/reliability/appVersion";

describe("the application tier's version", () => {
  let dir = "";
  beforeEach(async () => {
    dir = await mkdtemp(path.join(tmpdir(), "scrivane-version-"));
  });
  afterEach(async () => {
    await rm(dir, { recursive: true, force: true });
  });

  it("is the version the native project is built as", async () => {
    const native = nativeProjectVersion(await readFile(NATIVE_PROJECT_FILE, "utf8"));
    expect(native).toMatch(/^\d+\.\d+\.\d+$/);
    expect(APP_VERSION).toBe(native);
  });

  it.each([
    ["project(scrivane VERSION 2.4.0 LANGUAGES CXX)", "2.4.0"],
    ["cmake_minimum_required(VERSION 3.25)\nproject(scrivane\n  LANGUAGES CXX\n  VERSION 1.10.7)", "1.10.7"],
    ["  PROJECT ( scrivane VERSION 3.0.0 )", "3.0.0"],
    ["cmake_minimum_required(VERSION 3.25)\nproject(other VERSION 9.9.9)", null],
    ["project(scrivane LANGUAGES CXX)", null],
  ])("reads the project version from %j", (text, expected) => {
    expect(nativeProjectVersion(text)).toBe(expected);
  });

  it("follows a new project version, and the version the native build hands over wins", async () => {
    const projectFile = path.join(dir, "CMakeLists.txt");
    await writeFile(
      projectFile,
      "cmake_minimum_required(VERSION 3.25)\nproject(scrivane VERSION 1.1.0 LANGUAGES CXX)\n",
    );
    expect(appVersion({}, projectFile)).toBe("1.1.0");
    expect(appVersion({ [APP_VERSION_VARIABLE]: "" }, projectFile)).toBe("1.1.0");
    expect(appVersion({ [APP_VERSION_VARIABLE]: "1.2.0" }, projectFile)).toBe("1.2.0");
    expect(buildSettingsDefines(new Map(), appVersion({}, projectFile))["__SV_APP_VERSION__"]).toBe(
      '"1.1.0"',
    );
  });

  it("refuses to build without a project version rather than guess one", async () => {
    const projectFile = path.join(dir, "CMakeLists.txt");
    await writeFile(projectFile, "project(scrivane LANGUAGES CXX)\n");
    expect(() => appVersion({}, projectFile)).toThrow(/No project version/);
  });
});
