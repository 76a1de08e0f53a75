// @vitest-environment jsdom
// The route guards as the signed-in person's rights decide them, with the
// roster in the real database.
import { cleanup } from "@testing-library/react";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import type { Profile } from "../../../../app/data/roster";
import { installNativeBridge, type NativeBridgeSession } from "../../support/nativeBridge";
import { addRosterMember, mountWindow, settledScreen } from "../support/signedInHarness";

let bridge: NativeBridgeSession;
const people: Record<string, Profile | "guest"> = { guest: "guest" };

beforeAll(async () => {
  bridge = await installNativeBridge();
  people["attorney"] = await addRosterMember("Ada Byrne", "attorney", false, "1357");
  people["paralegal"] = await addRosterMember("Paul Reyes", "paralegal", false, "2468");
  people["administrator paralegal"] = await addRosterMember("Nora Quinn", "paralegal", true, "9753");
});

afterEach(cleanup);

afterAll(async () => {
  expect(await bridge.dispose()).toBe(0);
});

describe("routes for the signed-in person", () => {
  it.each([
    { person: "guest", path: "/admin", lands: "/", screen: "home" },
    { person: "guest", path: "/audit", lands: "/", screen: "home" },
    { person: "guest", path: "/profiles", lands: "/profiles", screen: "profiles" },
    { person: "attorney", path: "/admin/templates", lands: "/admin/templates", screen: "templates" },
    { person: "attorney", path: "/settings", lands: "/", screen: "home" },
    { person: "paralegal", path: "/audit", lands: "/audit", screen: "audit" },
    { person: "paralegal", path: "/admin/templates", lands: "/", screen: "home" },
    { person: "administrator paralegal", path: "/diagnostics", lands: "/diagnostics", screen: "diagnostics" },
    {
      person: "administrator paralegal",
      path: "/admin/templates",
      lands: "/admin/templates",
      screen: "templates",
    },
    { person: "attorney", path: "/nowhere/at/all", lands: "/", screen: "home" },
  ])("takes the $person from $path to $lands", async ({ person, path, lands, screen }) => {
    const signedIn = people[person];
    if (signedIn === undefined) throw new Error(`no such person: ${person}`);
    const historyLength = window.history.length;
    mountWindow(path, signedIn);
    await settledScreen(screen);
    expect(window.location.pathname).toBe(lands);
    // A refusal replaces the entry: Back must not lead to the refused screen again.
    expect(window.history.length).toBe(historyLength);
  });
});
