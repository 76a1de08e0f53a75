// Every custom property the stylesheet declares, as each theme resolves it in
// Chromium, against the capture in tests/fixtures/theme-tokens.json. Colours
// are compared as the colour they come to (an rgb written as a colour mix
// reads the same), shadows and gradients as Chromium computes them.
//
// A change that means to alter a theme's look, or that adds a token, rewrites
// the capture, and the JSON's diff is what the change did to every theme:
//   SCRIVANE_UPDATE_THEME_TOKENS=1 npx vitest run --config tests/e2e/vitest.config.ts \
//     tests/e2e/browser/theme-tokens.test.ts
import { readFile, writeFile } from "node:fs/promises";
import path from "node:path";
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { THEME_STORAGE_KEY, THEMES } from "../../../app/ui/theme/themes";
import { REPO_ROOT } from "../../support/ipcClient";
import { useBrowserApp } from "../support/browserSession";

const FIXTURE = path.join(REPO_ROOT, "tests/fixtures/theme-tokens.json");
const UPDATE = process.env["SCRIVANE_UPDATE_THEME_TOKENS"] === "1";

type Tokens = Record<string, string>;

const app = useBrowserApp();

const byte = (unit: number) =>
  Math.min(255, Math.max(0, Math.round(unit * 255)))
    .toString(16)
    .padStart(2, "0");
/** #rrggbb, or #rrggbbaa when not opaque. */
const hex = ([r, g, b, a]: readonly [number, number, number, number]) =>
  `#${byte(r)}${byte(g)}${byte(b)}${byte(a) === "ff" ? "" : byte(a)}`;
const NUMBER = String.raw`(-?[\d.]+(?:e-?\d+)?)`;
const SRGB = new RegExp(String.raw`color\(srgb ${NUMBER} ${NUMBER} ${NUMBER}(?: / ${NUMBER})?\)`, "g");
const RGB = new RegExp(String.raw`rgba?\(${NUMBER}, ${NUMBER}, ${NUMBER}(?:, ${NUMBER})?\)`, "g");

/**
 * Every colour in a computed value as #rrggbb(aa), channels and alpha to the
 * eight bits a screen shows: Chromium writes a mixed colour as color(srgb …)
 * and a plain one as rgb(…), though both may be the same colour.
 */
function normaliseColours(value: string): string {
  return value
    .replace(SRGB, (_all, r: string, g: string, b: string, a: string | undefined) =>
      hex([Number(r), Number(g), Number(b), a === undefined ? 1 : Number(a)]),
    )
    .replace(RGB, (_all, r: string, g: string, b: string, a: string | undefined) =>
      hex([Number(r) / 255, Number(g) / 255, Number(b) / 255, a === undefined ? 1 : Number(a)]),
    );
}

/** The theme's custom properties as the page resolves them on <body>, where themes apply. */
async function resolvedTokens(page: Page): Promise<Tokens> {
  const computed = await page.evaluate(() => {
    const names = new Set<string>();
    const visit = (rules: CSSRuleList) => {
      for (const rule of Array.from(rules)) {
        if (rule instanceof CSSStyleRule) {
          for (const property of Array.from(rule.style)) if (property.startsWith("--")) names.add(property);
        }
        if (rule instanceof CSSImportRule && rule.styleSheet !== null) visit(rule.styleSheet.cssRules);
        if ("cssRules" in rule) visit(rule.cssRules as CSSRuleList);
      }
    };
    for (const sheet of Array.from(document.styleSheets)) visit(sheet.cssRules);

    // The probe inherits from <body>; a value it accepts as a colour, shadow
    // or image is read back as Chromium computes that property.
    const probe = document.createElement("div");
    document.body.append(probe);
    const out: Record<string, string> = {};
    for (const name of [...names].sort()) {
      const raw = getComputedStyle(document.body).getPropertyValue(name).trim().replace(/\s+/g, " ");
      out[name] = raw;
      for (const property of ["color", "box-shadow", "background-image"]) {
        if (raw === "" || !CSS.supports(property, raw)) continue;
        probe.style.setProperty(property, `var(${name})`);
        out[name] = getComputedStyle(probe).getPropertyValue(property);
        probe.style.removeProperty(property);
        break;
      }
    }
    out["color-scheme"] = getComputedStyle(document.body).colorScheme;
    probe.remove();
    return out;
  });
  return Object.fromEntries(Object.entries(computed).map(([name, value]) => [name, normaliseColours(value)]));
}

describe("theme tokens", () => {
  it("reads a colour the same however it was written", () => {
    expect(normaliseColours("rgba(30, 22, 12, 0.24)")).toBe(
      normaliseColours("color(srgb 0.117647 0.0862745 0.0470588 / 0.24)"),
    );
    expect(normaliseColours("0px 1px 2px rgba(0, 0, 0, 0.4), rgb(255, 255, 255) 0px 0px 0px 3px")).toBe(
      "0px 1px 2px #00000066, #ffffff 0px 0px 0px 3px",
    );
    expect(normaliseColours("color(srgb 0.5 0.25 1)")).toBe("#8040ff");
    expect(normaliseColours('"DM Sans", system-ui')).toBe('"DM Sans", system-ui');
  });

  it("every theme resolves every custom property as captured", async () => {
    const page = await app.browser.newPage({ viewport: { width: 1100, height: 760 } });
    try {
      await page.goto(app.url);
      const themes: Record<string, Tokens> = {};
      for (const theme of THEMES) {
        // Chosen the way the app itself remembers a choice: the device's storage.
        await page.evaluate(({ key, id }) => localStorage.setItem(key, id), {
          key: THEME_STORAGE_KEY,
          id: theme.id,
        });
        await page.reload();
        await page.locator(`body[data-theme="${theme.id}"]`).waitFor({ state: "attached" });
        const tokens = await resolvedTokens(page);
        // A token whose base the theme leaves unset resolves to nothing.
        expect(Object.entries(tokens).filter(([, value]) => value === "")).toEqual([]);
        expect(tokens["color-scheme"]).toBe(theme.colorScheme);
        themes[theme.id] = tokens;
      }
      if (UPDATE) await writeFile(FIXTURE, JSON.stringify(themes, null, 2) + "\n");
      const captured = JSON.parse(await readFile(FIXTURE, "utf8")) as Record<string, Tokens>;
      // A token added since the capture is not compared (it changes nothing
      // already drawn); every captured one must still resolve as it did.
      const compared = Object.fromEntries(
        Object.entries(captured).map(([id, tokens]) => [
          id,
          Object.fromEntries(Object.keys(tokens).map((name) => [name, themes[id]?.[name]])),
        ]),
      );
      expect(Object.keys(themes)).toEqual(Object.keys(captured));
      expect(compared).toStrictEqual(captured);
    } finally {
      await page.close();
    }
  });
});
