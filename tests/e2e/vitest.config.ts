import { defineConfig } from "vitest/config";

// Browser and desktop tests: real Chromium and the real Scrivane window.
// They start processes and wait on them, so they run one file at a time.
export default defineConfig({
  test: {
    root: new URL("../..", import.meta.url).pathname,
    include: ["tests/e2e/**/*.test.ts"],
    environment: "node",
    testTimeout: 90_000,
    hookTimeout: 90_000,
    fileParallelism: false,
    // A page waiting on the real core (sanitizer build, a busy machine) can
    // take far longer than a second to show what a poll waits for.
    expect: { poll: { timeout: 15_000 } },
  },
});
