// What the desktop tests do in the real window as a person would: wait for the
// sign-in screen, type a PIN, and wait for a routed screen to be shown.
import type { DesktopSession } from "./webdriver";

/** The sign-in screen's roster, once the page has reached the database (and seeded it on a first start). */
export async function signInScreenReady(session: DesktopSession): Promise<string[]> {
  return session.waitFor("the sign-in screen with the roster", async () => {
    const options = await session.execute<string[]>(
      "return Array.from(document.querySelectorAll('select#login-profile option'), (option) => option.textContent);",
    );
    return options.length > 0 ? options : undefined;
  });
}

/** Types the PIN for the selected profile and submits; React only sees a value that arrives with an input event. */
export async function signIn(session: DesktopSession, pin: string): Promise<void> {
  await session.execute(
    `const input = document.querySelector("input#login-pin");
     Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, arguments[0]);
     input.dispatchEvent(new Event("input", { bubbles: true }));
     document.querySelector(".login-form button[type=submit]").click();`,
    [pin],
  );
}

/** Waits until the routed screen named `screen` is the one shown. */
export async function shownScreen(session: DesktopSession, screen: string): Promise<string> {
  return session.waitFor(`the ${screen} screen`, async () => {
    const shown = await session.execute<string | null>(
      "const main = document.querySelector('main[data-screen]'); return main && main.dataset.screen;",
    );
    return shown === screen ? shown : undefined;
  });
}
