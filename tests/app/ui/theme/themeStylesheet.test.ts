// The theme blocks of the stylesheet, read as text: a theme's own block sets
// only its base colours, every theme ends up with the same properties (the
// rest mixed once for all themes), keeps its defining colours, and draws its
// text legibly.
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import { THEMES } from "../../../../app/ui/theme/themes";
import {
  composite,
  contrastRatio,
  declarationOf,
  parseRules,
  resolveColor,
  toHex,
  type Rgba,
} from "../support/cssColors";

const css = readFileSync(fileURLToPath(new URL("../../../../app/ui/styles.css", import.meta.url)), "utf8");
const rules = parseRules(css);

const TOKEN_NAMES = [
  "color-scheme", "--surface", "--surface-vignette-center", "--engraving-fill", "--engraving-highlight",
  "--engraving-shadow", "--card-glass-bg", "--card-glass-border", "--text-primary", "--text-secondary",
  "--text-tertiary", "--text-on-card-primary", "--text-on-card-secondary", "--accent", "--accent-hover",
  "--accent-glow", "--accent-glow-strong", "--inset-glow", "--engrave-color", "--engrave-shadow", "--error",
  "--success", "--error-bg", "--success-bg", "--warn-banner-text", "--warn-banner-bg", "--danger-banner-text",
  "--danger-banner-bg", "--topbar-bg", "--topbar-text", "--modal-backdrop-scrim", "--bg", "--bg-secondary",
  "--text-on-page", "--text-on-page-sub", "--text-on-card", "--text-on-card-sub", "--text-muted", "--accent-light",
  "--accent-text", "--border", "--border-hover", "--card-border", "--card-text-bg", "--btn-bg", "--btn-text",
  "--btn-hover-text", "--btn-shadow", "--btn-hover-shadow", "--btn-active-shadow", "--btn-primary-bg",
  "--btn-primary-text", "--btn-primary-hover-text", "--btn-primary-hover-shadow", "--input-bg", "--input-border",
  "--tab-bg", "--tab-active-bg", "--page-bg-overlay", "--topbar-accent", "--pill-bg", "--pill-border", "--pill-text",
  "--template-card-bg", "--inset-engraved-1", "--inset-engraved-2", "--shadow-tint",
]; // prettier-ignore

/** What a theme's own block may set: its base colours; everything else is mixed from them once. */
const BASE_NAMES = [
  "--surface", "--text-primary", "--accent", "--success", "--shadow-tint", "--topbar-bg", "--topbar-text",
]; // prettier-ignore

// surface, text, accent, error, success
const DEFINING: Record<string, [string, string, string, string, string]> = {
  parchment: ["#f4efe6", "#1f1a14", "#b89456", "#b5453a", "#5c7a52"],
  heather: ["#e8e4ea", "#1c1820", "#b89456", "#b5453a", "#5c7a52"],
  mocha: ["#2a211b", "#f2ebe0", "#b89456", "#e07a6f", "#8fae82"],
  ink: ["#1a2030", "#e8ecf2", "#b89456", "#e07a6f", "#8fae82"],
  "ostrelle-paper": ["#f2ede2", "#1f3530", "#c8927c", "#b5453a", "#5a8a7e"],
  // 78 % #f2d8c8 with 22 % #f2ede2, worked out by hand.
  "ostrelle-blush": ["#f2ddce", "#2c221c", "#5a8a7e", "#b5453a", "#4d7356"],
  "ostrelle-mist": ["#e4e9f0", "#1e2f47", "#c8927c", "#b5453a", "#5a8a7e"],
  "ostrelle-deep": ["#1a2633", "#e8eef2", "#d4a38e", "#e07a6f", "#8fae9a"],
};

function ownBlock(id: string): Map<string, string> {
  const block = rules.find((rule) => rule.selector === `body[data-theme="${id}"]`);
  if (block === undefined) throw new Error(`No block for theme ${id}`);
  return block.declarations;
}

/**
 * A theme's properties as the cascade settles them on its body: the rules
 * shared by all themes or by a few (`:where(…)`, no specificity, so later
 * ones win) in the stylesheet's order, then the theme's own block over them.
 */
function themeTokens(id: string): Map<string, string> {
  const shared = rules.filter(
    (rule) =>
      rule.selector.startsWith(":where(") &&
      (rule.selector === ":where(body[data-theme])" || rule.selector.includes(`body[data-theme="${id}"]`)),
  );
  return new Map([...shared.flatMap((rule) => [...rule.declarations]), ...ownBlock(id)]);
}

const rootTokens = rules.find((rule) => rule.selector === ":root")?.declarations ?? new Map<string, string>();

// Text is checked against each background it is drawn on: the page's vignette
// runs from its centre colour to the surface, cards sit on the page.
interface Pair {
  what: string;
  text: string;
  on: string;
  minimum: number;
}

const AA_TEXT = 4.5;
const AA_COMPONENT = 3;
const formErrorColor = declarationOf(rules, ".form-error-text", "color");
const loginErrorColor = declarationOf(rules, ".login-error", "color");

const PAGE = ["var(--surface)", "var(--surface-vignette-center)"];
const CARD = "var(--card-glass-bg)";

const PAIRS: Pair[] = [
  ...[
    "--text-primary",
    "--text-secondary",
    "--text-tertiary",
    "--text-on-page",
    "--text-on-page-sub",
    "--text-muted",
  ]
    .concat(["--accent-text", "--engrave-color"])
    .flatMap((token) =>
      PAGE.map((on) => ({ what: `${token} on the page`, text: `var(${token})`, on, minimum: AA_TEXT })),
    ),
  ...[
    "--text-on-card-primary",
    "--text-on-card-secondary",
    "--text-on-card",
    "--text-on-card-sub",
    "--text-muted",
  ]
    .concat(["--accent-text", "--engrave-color"])
    .map((token) => ({ what: `${token} on a card`, text: `var(${token})`, on: CARD, minimum: AA_TEXT })),
  { what: "field error line on a card", text: formErrorColor, on: CARD, minimum: AA_TEXT },
  { what: "sign-in error line on a card", text: loginErrorColor, on: CARD, minimum: AA_TEXT },
  { what: "top bar text", text: "var(--topbar-text)", on: "var(--topbar-bg)", minimum: AA_TEXT },
  { what: "button text", text: "var(--btn-text)", on: "var(--btn-bg)", minimum: AA_TEXT },
  { what: "button hover text", text: "var(--btn-hover-text)", on: "var(--btn-bg)", minimum: AA_TEXT },
  {
    what: "primary button text",
    text: "var(--btn-primary-text)",
    on: "var(--btn-primary-bg)",
    minimum: AA_TEXT,
  },
  {
    what: "primary hover text",
    text: "var(--btn-primary-hover-text)",
    on: "var(--btn-primary-bg)",
    minimum: AA_TEXT,
  },
  { what: "danger button text", text: "var(--btn-primary-text)", on: "var(--error)", minimum: AA_TEXT },
  { what: "input text", text: "var(--text-primary)", on: "var(--input-bg)", minimum: AA_TEXT },
  { what: "badge text", text: "var(--pill-text)", on: "var(--pill-bg)", minimum: AA_TEXT },
  { what: "active badge text", text: "var(--text-primary)", on: "var(--success-bg)", minimum: AA_TEXT },
  { what: "archived badge text", text: "var(--text-secondary)", on: "var(--bg-secondary)", minimum: AA_TEXT },
  { what: "warning banner", text: "var(--warn-banner-text)", on: "var(--warn-banner-bg)", minimum: AA_TEXT },
  {
    what: "danger banner",
    text: "var(--danger-banner-text)",
    on: "var(--danger-banner-bg)",
    minimum: AA_TEXT,
  },
  {
    what: "highlighted option text",
    text: "var(--text-on-card)",
    on: "var(--accent-light)",
    minimum: AA_TEXT,
  },
  {
    what: "highlighted option note",
    text: "var(--text-on-card-sub)",
    on: "var(--accent-light)",
    minimum: AA_TEXT,
  },
  { what: "current drawer link", text: "var(--accent-text)", on: "var(--accent-light)", minimum: AA_TEXT },
  { what: "field border against a card", text: "var(--input-border)", on: CARD, minimum: AA_COMPONENT },
];

function opaqueBackground(expression: string, tokens: ReadonlyMap<string, string>): Rgba {
  const surface = resolveColor("var(--surface)", tokens);
  const color = resolveColor(expression, tokens);
  if (expression !== CARD) return composite(color, surface);
  // The text block inside a card may tint it further.
  return composite(resolveColor("var(--card-text-bg)", tokens), composite(color, surface));
}

describe("theme blocks", () => {
  it("set only their base colours, and give every theme the same properties", () => {
    for (const theme of THEMES) {
      expect(
        [...ownBlock(theme.id).keys()].filter((name) => !BASE_NAMES.includes(name)),
        theme.id,
      ).toEqual([]);
      expect([...themeTokens(theme.id).keys()].sort(), theme.id).toEqual([...TOKEN_NAMES].sort());
      expect(themeTokens(theme.id).get("color-scheme"), theme.id).toBe(theme.colorScheme);
    }
    expect(TOKEN_NAMES).toHaveLength(67);
  });

  it("keep the defining colours of each theme", () => {
    for (const theme of THEMES) {
      const tokens = themeTokens(theme.id);
      const actual = ["--surface", "--text-primary", "--accent", "--error", "--success"].map((token) =>
        toHex(resolveColor(`var(${token})`, tokens)),
      );
      expect(actual, theme.id).toEqual(DEFINING[theme.id]);
    }
  });

  it("draw the top bar darker than the page in every theme", () => {
    for (const theme of THEMES) {
      const tokens = themeTokens(theme.id);
      const bar = composite(resolveColor("var(--topbar-bg)", tokens), resolveColor("var(--surface)", tokens));
      const surface = resolveColor("var(--surface)", tokens);
      const black: Rgba = { r: 0, g: 0, b: 0, a: 1 };
      expect(contrastRatio(bar, black), theme.id).toBeLessThan(contrastRatio(surface, black));
    }
  });

  it("refer outside the theme blocks only to the theme's properties and the root's", () => {
    const known = new Set([...TOKEN_NAMES, ...rootTokens.keys()]);
    const unknown = new Set<string>();
    for (const rule of rules) {
      for (const value of rule.declarations.values()) {
        for (const match of value.matchAll(/var\((--[a-z0-9-]+)/g)) {
          if (!known.has(match[1] ?? "")) unknown.add(`${rule.selector}: ${match[1]}`);
        }
      }
    }
    expect([...unknown]).toEqual([]);
    expect(rootTokens.get("--watermark-top-offset")).toBe("84px");
  });

  it("give text and controls WCAG AA contrast against what they are drawn on, in every theme", () => {
    const failures: string[] = [];
    for (const theme of THEMES) {
      const tokens = new Map([...rootTokens, ...themeTokens(theme.id)]);
      for (const pair of PAIRS) {
        const background = opaqueBackground(pair.on, tokens);
        const text = composite(resolveColor(pair.text, tokens), background);
        const ratio = contrastRatio(text, background);
        if (ratio < pair.minimum) {
          failures.push(
            `${theme.id}: ${pair.what} ${toHex(text)} on ${toHex(background)} (${pair.on}) is ${ratio.toFixed(2)}`,
          );
        }
      }
    }
    expect(failures).toEqual([]);
  });

  it("bundle both faces with the stylesheet instead of fetching them", () => {
    expect(css).toMatch(/@import "@fontsource\/cormorant-garamond\/[^"]+\.css";/);
    expect(css).toMatch(/@import "@fontsource\/dm-sans\/[^"]+\.css";/);
    expect(css).not.toMatch(/https?:\/\//);
  });
});

describe("the colour evaluator behind these checks", () => {
  it("mixes, composites and rates colours as browsers do", () => {
    const tokens = new Map([["--a", "#ff0000"]]);
    expect(toHex(resolveColor("color-mix(in srgb, var(--a) 25%, #0000ff)", tokens))).toBe("#4000bf");
    expect(resolveColor("color-mix(in srgb, var(--a) 30%, transparent)", tokens)).toMatchObject({
      r: 255,
      a: 0.3,
    });
    expect(contrastRatio(resolveColor("#000", tokens), resolveColor("white", tokens))).toBeCloseTo(21, 5);
    expect(() => resolveColor("var(--missing)", tokens)).toThrow(/--missing/);
  });
});
