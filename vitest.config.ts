import { fileURLToPath } from "node:url";
import { defineConfig } from "vitest/config";
import { buildSettingsDefines, readBuildSettings } from "./build-settings";
import { docxShellsPlugin } from "./scripts/docx-shells";

// Date display is checked against fixed wall-clock text; workers inherit this.
process.env.TZ = "UTC";

const integrationTests = "tests/app/**/*.integration.test.{ts,tsx}";

export default defineConfig({
  root: fileURLToPath(new URL(".", import.meta.url)),
  define: buildSettingsDefines(readBuildSettings()),
  esbuild: { jsx: "automatic" },
  plugins: [docxShellsPlugin()],
  test: {
    environment: "node",
    env: { TZ: "UTC" },
    restoreMocks: true,
    unstubGlobals: true,
    projects: [
      {
        extends: true,
        test: {
          name: "unit",
          include: ["tests/app/**/*.test.{ts,tsx}"],
          exclude: [integrationTests],
        },
      },
      {
        // Each file spawns the real native core over stdin/stdout.
        extends: true,
        test: {
          name: "integration",
          include: [integrationTests],
          testTimeout: 20_000,
          hookTimeout: 20_000,
        },
      },
    ],
  },
});
