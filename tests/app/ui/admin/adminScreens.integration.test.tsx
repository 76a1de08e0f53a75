// @vitest-environment jsdom
// The admin overview and the templates screen over the real native core: the
// active roster as the core counts it, the links and the usage actions they
// record, and the templates as an administrator and as an attorney see them.
import { cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DataStore } from "../../../../app/data/dataStore";
import type { Profile } from "../../../../app/data/roster";
import type * as TelemetryModule from "../../../../app/reliability/telemetry";
import { installNativeBridge, type NativeBridgeSession } from "../../support/nativeBridge";
import { addRosterMember, mountWindow, settledScreen } from "../support/signedInHarness";

// The usage events the screens hand to the queue. The queue itself has its
// own tests; here it only must not write after a test's core has gone.
const queued = vi.hoisted((): unknown[] => []);
vi.mock("../../../../app/reliability/telemetry", async (importOriginal) => ({
  ...(await importOriginal<typeof TelemetryModule>()),
  recordTelemetryEvent: (event: unknown) => {
    queued.push(event);
    return Promise.resolve();
  },
}));

let bridge: NativeBridgeSession | undefined;
let administrator: Profile;
let attorney: Profile;

beforeEach(async () => {
  bridge = await installNativeBridge();
  administrator = await addRosterMember("Margaret Hollis", "paralegal", true, "1357");
  attorney = await addRosterMember("Ada Byrne", "attorney", false, "2468");
  queued.length = 0;
});

afterEach(async () => {
  cleanup();
  expect(await bridge?.dispose()).toBe(0);
  bridge = undefined;
});

async function expectQueued(event: Record<string, string>): Promise<void> {
  await waitFor(() => expect(queued).toContainEqual(event));
}

function trail(): { back: string | null; crumbs: string[] } {
  const crumbs = within(screen.getByRole("navigation", { name: "Breadcrumb" }))
    .getAllByRole("listitem")
    .map((item) => item.textContent ?? "");
  return { back: screen.getByRole("link", { name: "Go back" }).getAttribute("href"), crumbs };
}

describe("the admin overview", () => {
  it("states the active roster as the core counts it, under the practice profile", async () => {
    const leaver = await addRosterMember("Theo Marsh", "staff", false, "9753");
    await DataStore.deactivateRosterMember(leaver.id);
    mountWindow("/admin", administrator);
    await settledScreen("adminOverview");

    const header = screen.getByRole("region", { name: "Admin overview" });
    within(header).getByRole("heading", { level: 1, name: "Admin overview" });
    within(header).getByText("Firm: Family Law.");
    await screen.findByText("2 profiles are in use on the active roster.");
    expect(await DataStore.countActiveRosterMembers()).toBe(2);
    expect(trail()).toEqual({ back: "/", crumbs: ["Home", "Admin overview"] });
    screen.getByRole("heading", { name: "Quick links" });
    await expectQueued({ kind: "admin_page_opened", page: "overview" });
  });

  it.each([
    { button: "Manage roster", path: "/profiles", screen: "profiles", action: "admin_nav_profiles" },
    { button: "Firm settings", path: "/settings", screen: "settings", action: "admin_nav_settings" },
    { button: "Diagnostics", path: "/diagnostics", screen: "diagnostics", action: "admin_nav_diagnostics" },
    { button: "Audit log", path: "/audit", screen: "audit", action: "admin_nav_audit" },
  ])("opens $path from “$button” and records $action", async ({ button, path, screen: target, action }) => {
    mountWindow("/admin", administrator);
    await settledScreen("adminOverview");
    fireEvent.click(screen.getByRole("button", { name: button }));
    await settledScreen(target);
    expect(window.location.pathname).toBe(path);
    await expectQueued({ kind: "major_action_clicked", action });
  });
});

describe("the templates screen", () => {
  it("lists the five bundled templates in catalogue order with their version metadata", async () => {
    mountWindow("/admin/templates", attorney);
    await settledScreen("templates");

    const header = screen.getByRole("region", { name: "Templates" });
    expect(header.textContent).toContain(
      "Bundled petition templates — read-only. Clause-level detail lives in src/templates.",
    );
    expect(within(header).getByText("src/templates").tagName).toBe("CODE");
    expect(within(header).getByText("1.0.3").tagName).toBe("STRONG");
    expect(header.textContent).toContain(
      "App release 1.0.3 — templates ship with the desktop build. Remote template sync / “last update from Ostrelle” is not enabled in this channel yet; when Console delivery is wired, this page will show received-at timestamps per template.",
    );

    const cards = within(screen.getByRole("list", { name: "Bundled templates" })).getAllByRole("listitem");
    expect(cards.map((card) => card.getAttribute("data-template"))).toEqual([
      "noa",
      "withdrawal",
      "nsc",
      "petition",
      "wdletter",
    ]);
    const lines = (card: HTMLElement) =>
      Array.from(card.querySelectorAll("h2, p"), (line) => line.textContent);
    expect(lines(cards[0] as HTMLElement)).toEqual([
      "Notice of Appearance (NOA)",
      "Type: noa",
      "Version: 1.1.0",
      "Effective: 2026-12-16",
      "Reviewer: PENDING_INITIAL_REVIEW",
      "Service branches: all",
      "File an appearance on behalf of a client.",
    ]);
    for (const [index, card] of cards.entries()) {
      const letter = index === 4;
      expect(lines(card).slice(2, 6)).toEqual([
        letter ? "Version: 1.0.0" : "Version: 1.1.0",
        letter ? "Effective: 2026-04-30" : "Effective: 2026-12-16",
        "Reviewer: PENDING_INITIAL_REVIEW",
        "Service branches: all",
      ]);
    }
    expect(within(cards[4] as HTMLElement).getByText("(WD Letter)").className).toBe("sv-template-meta");
    await expectQueued({ kind: "admin_page_opened", page: "templates" });
  });

  it("leads an attorney back home, without the admin crumb or the diagnostics button", async () => {
    mountWindow("/admin/templates", attorney);
    await settledScreen("templates");
    expect(trail()).toEqual({ back: "/", crumbs: ["Home", "Templates"] });
    expect(screen.queryByRole("button", { name: "Open Diagnostics" })).toBeNull();
  });

  it("leads an administrator back to the admin overview and on to diagnostics", async () => {
    mountWindow("/admin/templates", administrator);
    await settledScreen("templates");
    expect(trail()).toEqual({ back: "/admin", crumbs: ["Home", "Admin", "Templates"] });
    expect(
      within(screen.getByRole("navigation", { name: "Breadcrumb" }))
        .getByRole("link", { name: "Admin" })
        .getAttribute("href"),
    ).toBe("/admin");

    fireEvent.click(screen.getByRole("button", { name: "Open Diagnostics" }));
    await settledScreen("diagnostics");
    expect(window.location.pathname).toBe("/diagnostics");
    await expectQueued({ kind: "major_action_clicked", action: "templates_open_diagnostics" });
  });
});
