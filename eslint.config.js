// Lint rules for the application tier and its tests.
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
  {
    files: ["tests/**/*.{ts,tsx}", "*.{ts,js}"],
    languageOptions: { globals: { ...globals.node } },
  },
  prettier,
);
