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
  },
});
