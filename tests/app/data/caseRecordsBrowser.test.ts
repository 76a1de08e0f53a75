// @vitest-environment jsdom
// The case, draft, branch and firm stores in a plain browser, where there is no database.
import { afterEach, describe, expect, it, vi } from "vitest";
import { freshDataLayer } from "../support/freshModules";

async function plainBrowser() {
  const layer = await freshDataLayer();
  const cases = await import("../../../app/data/cases");
  const firm = await import("../../../app/data/firm");
  return { ...layer, cases, firm };
}

const desktopOnly = "The database is only available in the desktop app.";
const version = { expectedCaseUpdatedAt: "2025-03-04T16:05:09.123Z", actorId: null, actorName: "Guest" };

describe("without a database", () => {
  it("reads empty values and skips settings writes", async () => {
    const { DataStore } = await plainBrowser();
    expect(await DataStore.listCaseSummaries()).toEqual([]);
    expect(await DataStore.listWorkspaceDrafts()).toEqual([]);
    expect(await DataStore.getCaseWorkspace("any")).toBeNull();
    expect(await DataStore.listCaseServiceTransitions("any")).toEqual([]);
    expect(await DataStore.listFirmConfig()).toEqual({});
    expect(await DataStore.loadFirmWorkspaceDefaults()).toEqual({});
    expect(await DataStore.getFirmDefaultTheme()).toBeNull();
    expect(await DataStore.hasStoredFirmLogo()).toBe(false);
    expect(await DataStore.getAppPreference("telemetry_consent_v1")).toBeNull();
    await expect(DataStore.setFirmConfig("fd.default_county", "Pima")).resolves.toBeUndefined();
    await expect(DataStore.setAppPreference("k", "v")).resolves.toBeUndefined();
    await expect(DataStore.insertSampleCases()).resolves.toBeUndefined();
    await expect(DataStore.assertCaseVersion("any", "stale")).resolves.toBeUndefined();
  });

  it("refuses record writes with the desktop-only error and firm writes with their own sentence", async () => {
    const { DataStore, DesktopOnlyError } = await plainBrowser();
    for (const write of [
      DataStore.createCaseWithWorkspace({}, null),
      DataStore.saveCaseWorkspace("any", {}, null, version),
      DataStore.setCaseStatus("any", "archived", version),
      DataStore.deleteCase("any", version),
      DataStore.deleteWorkspaceDraft("any", { id: null, name: "Guest" }),
    ]) {
      await expect(write).rejects.toBeInstanceOf(DesktopOnlyError);
    }
    expect(
      await DataStore.setCaseServiceBranch("any", {
        toBranch: "self_serve",
        actor: { id: null, name: "Guest" },
      }),
    ).toEqual({
      ok: false,
      error: desktopOnly,
    });
    expect(
      await DataStore.uploadFirmLogoFromDataUrl({
        dataUrl: "data:image/png;base64,AAAA",
        fileName: "a.png",
        uploadedBy: null,
        personName: "Guest",
      }),
    ).toEqual({ ok: false, error: "Firm logo upload is only available in the desktop app." });
    expect(await DataStore.removeFirmLogo({ id: null, name: "Guest" })).toEqual({
      ok: false,
      error: "Firm logo removal is only available in the desktop app.",
    });
  });
});

// No server answers the page's own /assets address in a test run, so the
// fallback request is answered by a stand-in for fetch.
describe("the logo fallback request", () => {
  afterEach(() => {
    vi.unstubAllGlobals();
  });

  it.each([
    [
      "a JSON reply with a url",
      new Response('{"url":"/static/logo.svg"}', {
        headers: { "content-type": "application/json; charset=utf-8" },
      }),
      "/static/logo.svg",
    ],
    [
      "a JSON reply without a url",
      new Response('{"name":"logo"}', { headers: { "content-type": "application/json" } }),
      null,
    ],
    ["an unsuccessful reply", new Response("missing", { status: 404 }), null],
    ["a failed request", new TypeError("network down"), null],
  ])("answers %s", async (_label, reply, expected) => {
    const fetch = vi.fn(() => (reply instanceof Error ? Promise.reject(reply) : Promise.resolve(reply)));
    vi.stubGlobal("fetch", fetch);
    const { firm } = await plainBrowser();
    expect(await firm.getFirmLogo()).toBe(expected);
    expect(fetch).toHaveBeenCalledWith("/assets?type=logo", { headers: { Accept: "image/*" } });
  });

  it("answers a local object address for image bytes", async () => {
    vi.stubGlobal(
      "fetch",
      vi.fn(() =>
        Promise.resolve(
          new Response(new Uint8Array([137, 80, 78, 71]), { headers: { "content-type": "image/png" } }),
        ),
      ),
    );
    const createObjectURL = vi.fn(() => "blob:local/1");
    vi.stubGlobal(
      "URL",
      class extends URL {
        static override createObjectURL = createObjectURL;
      },
    );
    const { firm } = await plainBrowser();
    expect(await firm.getFirmLogo()).toBe("blob:local/1");
    expect(createObjectURL).toHaveBeenCalledTimes(1);
  });
});
