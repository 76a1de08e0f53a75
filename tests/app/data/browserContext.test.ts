// @vitest-environment jsdom
// A plain browser: the page runs without the native core's bridge.
import { afterEach, describe, expect, it, vi } from "vitest";
import { freshDataLayer } from "../support/freshModules";

describe.each([
  ["no bridge at all", undefined],
  [
    "a bridge that is not the desktop's",
    { desktop: false, invoke: () => Promise.resolve("sqlite:scrivane.db"), listen: () => undefined },
  ],
])("outside the desktop app (%s)", (_label, bridge) => {
  afterEach(() => {
    delete window.__SCRIVANE__;
  });

  async function plainBrowser() {
    if (bridge !== undefined) window.__SCRIVANE__ = { ...bridge, invoke: vi.fn(bridge.invoke) };
    return freshDataLayer();
  }

  it("has no database and answers reads with empty values", async () => {
    const { openDatabase, withDatabaseOr, withDatabaseOrSkip, DataStore } = await plainBrowser();
    expect(await openDatabase()).toBeNull();
    expect(await DataStore.ping()).toBe(false);
    expect(await DataStore.getDatabaseFootprintBytes()).toBeNull();
    expect(await DataStore.getSqliteMainDatabasePath()).toBeNull();

    const read = vi.fn(() => Promise.resolve(["row"]));
    expect(await withDatabaseOr([], read)).toEqual([]);
    const write = vi.fn(() => Promise.resolve());
    await expect(withDatabaseOrSkip(write)).resolves.toBeUndefined();
    expect(read).not.toHaveBeenCalled();
    expect(write).not.toHaveBeenCalled();
    if (window.__SCRIVANE__) expect(window.__SCRIVANE__.invoke).not.toHaveBeenCalled();
  });

  it("refuses record writes with the desktop-only error", async () => {
    const { requireDatabase, DesktopOnlyError } = await plainBrowser();
    const refusal = requireDatabase();
    await expect(refusal).rejects.toBeInstanceOf(DesktopOnlyError);
    await expect(refusal).rejects.toThrow("The database is only available in the desktop app.");
  });

  it("answers an export with its own sentence instead of raising", async () => {
    const { DataStore } = await plainBrowser();
    expect(await DataStore.exportSqliteDatabaseCopy("/tmp/scrivane-backup.db")).toEqual({
      ok: false,
      error: "Export is only available in the desktop app.",
    });
  });
});
