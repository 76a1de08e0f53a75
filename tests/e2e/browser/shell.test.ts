// The built interface in Chromium, signed in the way a person does it: the
// desktop bridge reaches a real scrivane-ipc and SQLite; without it the page
// behaves as a plain browser build.
import path from "node:path";
import type { Page } from "playwright-core";
import { beforeAll, describe, expect, it } from "vitest";
import { openDesktopPage } from "../support/browserApp";
import { useBrowserApp } from "../support/browserSession";
import { ARTIFACTS, SAMPLE_PIN } from "../support/screenFlows";

// Any four digits other than the sample PIN.
const WRONG_PIN = SAMPLE_PIN === "1111" ? "2222" : "1111";

beforeAll(() => {
  expect(SAMPLE_PIN).toMatch(/^\d{4}$/);
});

const app = useBrowserApp();

function profileSelect(page: Page) {
  return page.locator("select#login-profile");
}

function pinField(page: Page) {
  return page.locator("input#login-pin");
}

async function signIn(page: Page, optionText: string, pin: string): Promise<void> {
  const select = profileSelect(page);
  const value = await select.locator("option", { hasText: optionText }).first().getAttribute("value");
  await select.selectOption(value ?? "");
  await pinField(page).fill(pin);
  await page.getByRole("button", { name: "Sign in" }).click();
}

async function openUserMenuItem(page: Page, item: "Profile" | "Theme" | "Sign Out"): Promise<void> {
  await page.getByRole("button", { name: "User menu" }).click();
  await page.getByRole("menuitem", { name: item }).click();
}

async function waitForScreen(page: Page, screen: string): Promise<void> {
  await page.locator(`main[data-screen="${screen}"]`).waitFor();
  // Let the entering transition settle before anything is read or drawn.
  await page.waitForFunction(
    () => document.querySelector('.page-transition[data-phase="entering"]') !== null,
  );
  await page.waitForTimeout(350);
}

describe("signing in on the desktop", () => {
  it("seeds the sample profiles on a first start and signs in with the sample PIN", async () => {
    const desktop = await openDesktopPage(app.browser, app.url);
    const { page } = desktop;
    try {
      await expect.poll(() => profileSelect(page).locator("option").allTextContents()).toHaveLength(2);
      const options = await profileSelect(page).locator("option").allTextContents();
      expect(options[0]).toMatch(/ \(Attorney\)$/);
      expect(options[1]).toMatch(/ \(Staff\)$/);
      expect(await page.locator(".login-lead").textContent()).toBe(
        "Sign in with your firm profile and PIN. PINs are stored hashed locally until server auth is enabled.",
      );
      // The sample PIN is a secret of the installation, never printed on screen.
      expect(await page.locator("body").innerText()).not.toContain(SAMPLE_PIN);
      await page.screenshot({ path: path.join(ARTIFACTS, "sign-in.png") });

      // A wrong PIN keeps the chosen profile and empties the field.
      const staffValue = await profileSelect(page).locator("option").nth(1).getAttribute("value");
      await signIn(page, options[1] as string, WRONG_PIN);
      await expect.poll(() => page.getByRole("alert").textContent()).toBe("PIN does not match this profile.");
      expect(await pinField(page).inputValue()).toBe("");
      expect(await profileSelect(page).inputValue()).toBe(staffValue);

      // The sample PIN with blanks around it is the sample PIN.
      await signIn(page, options[0] as string, ` ${SAMPLE_PIN} `);
      await waitForScreen(page, "home");
      const attorneyName = (options[0] as string).replace(/ \(Attorney\)$/, "");
      expect(await page.getByRole("button", { name: "User menu" }).textContent()).toContain(attorneyName);
      expect(await page.evaluate(() => document.body.dataset["theme"])).toBe("ostrelle-paper");
      await page.screenshot({ path: path.join(ARTIFACTS, "home-ostrelle-paper.png") });

      // A theme chosen in the picker applies at once and is kept on the device.
      await openUserMenuItem(page, "Theme");
      await page.getByRole("radio", { name: /^Ink/ }).click();
      expect(await page.evaluate(() => document.body.dataset["theme"])).toBe("ink");
      await page.getByRole("button", { name: "Close" }).click();
      await page.getByRole("dialog").waitFor({ state: "detached" });
      await page.screenshot({ path: path.join(ARTIFACTS, "home-ink.png") });

      // A reload restores both the session and the theme.
      await page.reload();
      await waitForScreen(page, "home");
      expect(await page.evaluate(() => document.body.dataset["theme"])).toBe("ink");
      expect(await page.evaluate(() => localStorage.getItem("scrivane-theme"))).toBe("ink");

      // Signing out returns to the sign-in screen with the first profile chosen and no PIN.
      await openUserMenuItem(page, "Sign Out");
      await pinField(page).waitFor();
      expect(await pinField(page).inputValue()).toBe("");
      expect(await profileSelect(page).locator("option:checked").textContent()).toBe(options[0]);
      expect(await page.evaluate(() => localStorage.getItem("scrivane-session-v1"))).toBeNull();
    } finally {
      await desktop.close();
    }
  });

  it("lets an administrator add a profile who can then sign in, and keeps routes to their rights", async () => {
    const desktop = await openDesktopPage(app.browser, app.url);
    const { page } = desktop;
    try {
      await expect.poll(() => profileSelect(page).locator("option").count()).toBe(2);
      const administrator = (await profileSelect(page).locator("option").first().textContent()) as string;
      await signIn(page, administrator, SAMPLE_PIN);
      await waitForScreen(page, "home");

      await openUserMenuItem(page, "Profile");
      await waitForScreen(page, "profiles");
      expect(await page.getByRole("heading", { level: 1 }).textContent()).toBe("Profile Management");
      expect(await page.locator(".profile-roster-count").textContent()).toBe("2 people");

      await page.getByRole("button", { name: "Add profile" }).click();
      await page.getByLabel("Full name").fill("Rosa Delgado");
      await page.getByLabel("Role").selectOption("paralegal");
      await page.getByLabel("Email").fill("rosa@hollisreyes.example");
      await page.getByLabel("Initials").fill("rdx1z");
      expect(await page.getByLabel("Initials").inputValue()).toBe("RDX1");
      await page.getByLabel("PIN (required)").fill("4826");
      await page.getByLabel("Confirm PIN").fill("4862");
      await page.getByRole("button", { name: "Save" }).click();
      await expect.poll(() => page.getByRole("alert").textContent()).toBe("PIN confirmation does not match.");

      await page.getByLabel("Confirm PIN").fill("4826");
      await page.getByRole("button", { name: "Save" }).click();
      await expect.poll(() => page.locator(".profile-roster-count").textContent()).toBe("3 people");
      await page.getByRole("button", { name: "Edit Rosa Delgado" }).waitFor();
      expect(await page.getByRole("heading", { name: "Select a profile" }).count()).toBe(1);
      // The new card fades in after the others.
      await page.waitForTimeout(500);
      await page.screenshot({ path: path.join(ARTIFACTS, "profiles-administrator.png") });

      await page.getByRole("button", { name: "Sign out" }).click();
      await signIn(page, "Rosa Delgado (Paralegal)", "4826");
      // The router reopens the screen she was signed out from.
      await waitForScreen(page, "profiles");
      expect(await page.getByRole("heading", { level: 1 }).textContent()).toBe("Your profile");
      expect(await page.getByLabel("Full name").inputValue()).toBe("Rosa Delgado");
      expect(await page.getByRole("button", { name: "User menu" }).textContent()).toContain("RDX1");

      // A paralegal may read the audit log but not open the administration.
      await page.evaluate(() => {
        history.pushState({}, "", "/admin");
        dispatchEvent(new PopStateEvent("popstate"));
      });
      await expect.poll(() => page.evaluate(() => location.pathname)).toBe("/");
      await page.getByRole("button", { name: "Open menu" }).click();
      const drawer = page.getByRole("navigation", { name: "Main menu" });
      expect(await drawer.getByRole("link").allTextContents()).toEqual([
        "Home",
        "New Case",
        "Profiles",
        "Audit Log",
      ]);
      await drawer.getByRole("link", { name: "Audit Log" }).click();
      await waitForScreen(page, "audit");
    } finally {
      await desktop.close();
    }
  });
});

describe("a plain browser without the desktop app", () => {
  it("offers only guest mode, and the guest reaches no administration", async () => {
    const page = await app.browser.newPage({ viewport: { width: 1100, height: 760 } });
    try {
      await page.goto(`${app.url}/admin`);
      await page.getByRole("button", { name: "Continue without signing in" }).waitFor();
      expect(await page.locator(".login-lead").textContent()).toBe(
        "No firm profiles are on this device yet. That is normal in the browser build (no local database) or before the desktop app has created its first roster.",
      );
      expect(await page.locator(".login-first-run strong").allTextContents()).toEqual([
        "continue in guest mode",
        "desktop app",
      ]);
      await page.getByRole("button", { name: "Continue without signing in" }).click();
      // The guest carries the administrator flag, yet /admin sends them home.
      await waitForScreen(page, "home");
      expect(await page.evaluate(() => location.pathname)).toBe("/");
      expect(await page.getByRole("button", { name: "User menu" }).textContent()).toBe("GSGuest▾");

      await openUserMenuItem(page, "Profile");
      await waitForScreen(page, "profiles");
      expect(await page.getByRole("status").filter({ hasText: "signed in as a guest" }).count()).toBe(1);
      expect(await page.getByRole("button", { name: "Add profile" }).count()).toBe(0);
    } finally {
      await page.close();
    }
  });
});
