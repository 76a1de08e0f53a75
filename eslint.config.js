// Lint rules for the application tier and its tests.
import { readdirSync } from "node:fs";
import js from "@eslint/js";
import prettier from "eslint-config-prettier";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";
import tseslint from "typescript-eslint";

// Imports flow one way: platform → data → docgen → reliability → ui. Each layer
// names the layers it must not reach.
const layers = ["platform", "data", "docgen", "reliability", "ui"];
const layerRules = layers.map((layer, index) => ({
  files: [`app/${layer}/**/*.{ts,tsx}`],
  rules: {
    "no-restricted-imports": [
      "error",
      {
        patterns: layers.slice(index + 1).map((later) => ({
          group: [`**/${later}/*`, `**/${later}`],
          message: `app/${layer} must not import from app/${later}: imports flow platform → data → docgen → reliability → ui.`,
        })),
      },
    ],
  },
}));

// Inside the ui layer, every folder but these three is a feature owning its
// screen. Features and the shell build on shared and theme; those two never
// reach back, and theme builds on shared alone.
const uiFolders = readdirSync(new URL("./app/ui", import.meta.url), { withFileTypes: true })
  .filter((entry) => entry.isDirectory())
  .map((entry) => entry.name);
const uiBase = { shared: [], theme: ["shared"] };
const uiBaseRules = Object.entries(uiBase).map(([folder, allowed]) => ({
  files: [`app/ui/${folder}/**/*.{ts,tsx}`],
  rules: {
    "no-restricted-imports": [
      "error",
      {
        patterns: uiFolders
          .filter((other) => other !== folder && !allowed.includes(other))
          .map((other) => ({
            group: [`../${other}`, `../${other}/*`],
            message: `app/ui/${folder} must not import from app/ui/${other}: features and the shell build on shared and theme, never the other way.`,
          })),
      },
    ],
  },
}));

export default tseslint.config(
  {
    ignores: [
      "build/**",
      "node_modules/**",
      "app/dist/**",
      "test-artifacts/**",
      "src/**",
      "tools/**",
      "scripts/**",
      "cmake/**",
    ],
  },
  js.configs.recommended,
  ...tseslint.configs.strict,
  {
    files: ["**/*.{ts,tsx}"],
    languageOptions: { globals: { ...globals.browser } },
    rules: {
      "@typescript-eslint/no-explicit-any": "error",
      "@typescript-eslint/consistent-type-imports": ["error", { fixStyle: "inline-type-imports" }],
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_", varsIgnorePattern: "^_" }],
    },
  },
  {
    files: ["app/**/*.{ts,tsx}"],
    plugins: { "react-hooks": reactHooks },
    rules: {
      ...reactHooks.configs.recommended.rules,
      "no-restricted-syntax": [
        "error",
        {
          selector: "ExportDefaultDeclaration",
          message: "Use named exports; default exports are only for lazily loaded screens.",
        },
      ],
    },
  },
  ...layerRules,
  ...uiBaseRules,
  {
    files: ["tests/**/*.{ts,tsx}", "*.{ts,js}"],
    languageOptions: { globals: { ...globals.node } },
  },
  prettier,
);
