// One served build and one Chromium for a whole browser test file: started
// before its first test, closed after its last.
import { mkdir } from "node:fs/promises";
import type { Browser } from "playwright-core";
import { afterAll, beforeAll } from "vitest";
import { launchChromium, serveApp } from "./browserApp";
import { ARTIFACTS } from "./screenFlows";

export interface BrowserApp {
  /** The Chromium the file's pages open in. */
  readonly browser: Browser;
  /** Where the built application is served. */
  readonly url: string;
}

/**
 * Registers the file's beforeAll/afterAll and returns getters that are
 * valid inside its tests (they throw when read before the hook has run).
 */
export function useBrowserApp(): BrowserApp {
  let browser: Browser | undefined;
  let server: Awaited<ReturnType<typeof serveApp>> | undefined;

  beforeAll(async () => {
    await mkdir(ARTIFACTS, { recursive: true });
    server = await serveApp();
    browser = await launchChromium();
  });

  afterAll(async () => {
    await browser?.close();
    await server?.close();
  });

  return {
    get browser() {
      if (browser === undefined) throw new Error("Chromium is started by beforeAll; read it inside a test");
      return browser;
    },
    get url() {
      if (server === undefined) throw new Error("the app is served by beforeAll; read its url inside a test");
      return server.url;
    },
  };
}
