// Reads the stylesheet as text and works out the colours a theme really
// draws: custom properties resolved within their block, color-mix() in sRGB
// with premultiplied alpha, translucent colours laid over their background.

export interface Rgba {
  r: number;
  g: number;
  b: number;
  a: number;
}

export interface CssRule {
  selector: string;
  declarations: Map<string, string>;
}

/** Every innermost `selector { declarations }` block, at-rule wrappers dropped. */
export function parseRules(css: string): CssRule[] {
  const text = css.replace(/\/\*[\s\S]*?\*\//g, "");
  const rules: CssRule[] = [];
  for (const match of text.matchAll(/([^{}]+)\{([^{}]*)\}/g)) {
    // Statements such as @import end in ";" and run into the next selector.
    const selector = (match[1] ?? "").split(";").pop()?.trim() ?? "";
    const declarations = new Map<string, string>();
    for (const declaration of (match[2] ?? "").split(";")) {
      const colon = declaration.indexOf(":");
      if (colon < 0) continue;
      declarations.set(declaration.slice(0, colon).trim(), declaration.slice(colon + 1).trim());
    }
    rules.push({ selector, declarations });
  }
  return rules;
}

export function declarationOf(rules: readonly CssRule[], selector: string, property: string): string {
  const rule = rules.find((candidate) =>
    candidate.selector.split(",").some((part) => part.trim() === selector),
  );
  const value = rule?.declarations.get(property);
  if (value === undefined) throw new Error(`No ${property} in a rule for ${selector}`);
  return value;
}

function splitTopLevel(text: string, separator: string): string[] {
  const parts: string[] = [];
  let depth = 0;
  let start = 0;
  for (let index = 0; index < text.length; index += 1) {
    const char = text[index];
    if (char === "(") depth += 1;
    else if (char === ")") depth -= 1;
    else if (depth === 0 && text.startsWith(separator, index)) {
      parts.push(text.slice(start, index));
      start = index + separator.length;
    }
  }
  parts.push(text.slice(start));
  return parts.map((part) => part.trim()).filter((part) => part !== "");
}

const NAMED: Record<string, Rgba> = {
  transparent: { r: 0, g: 0, b: 0, a: 0 },
  white: { r: 255, g: 255, b: 255, a: 1 },
  black: { r: 0, g: 0, b: 0, a: 1 },
};

function parseHex(hex: string): Rgba {
  const digits = hex.slice(1);
  const full =
    digits.length === 3 || digits.length === 4
      ? digits
          .split("")
          .map((digit) => digit + digit)
          .join("")
      : digits;
  if (!/^[0-9a-f]{6}([0-9a-f]{2})?$/i.test(full)) throw new Error(`Bad hex colour ${hex}`);
  const channel = (at: number): number => Number.parseInt(full.slice(at, at + 2), 16);
  return { r: channel(0), g: channel(2), b: channel(4), a: full.length === 8 ? channel(6) / 255 : 1 };
}

function functionArguments(expression: string, name: string): string | null {
  const prefix = `${name}(`;
  if (!expression.startsWith(prefix) || !expression.endsWith(")")) return null;
  return expression.slice(prefix.length, -1);
}

function parsePercent(text: string): number {
  if (!text.endsWith("%")) throw new Error(`Expected a percentage, got ${text}`);
  return Number(text.slice(0, -1)) / 100;
}

function mix(first: Rgba, firstShare: number, second: Rgba, secondShare: number): Rgba {
  const total = firstShare + secondShare;
  const p = firstShare / total;
  const q = secondShare / total;
  const alpha = first.a * p + second.a * q;
  const channel = (key: "r" | "g" | "b"): number =>
    alpha === 0 ? 0 : (first[key] * first.a * p + second[key] * second.a * q) / alpha;
  // Shares adding up to less than 100 % leave the rest transparent.
  return { r: channel("r"), g: channel("g"), b: channel("b"), a: alpha * Math.min(1, total) };
}

/** The colour `expression` stands for, with `var()` looked up in `tokens`. */
export function resolveColor(expression: string, tokens: ReadonlyMap<string, string>, depth = 0): Rgba {
  if (depth > 20) throw new Error(`Custom properties refer to each other in a loop at ${expression}`);
  const value = expression.trim();
  const named = NAMED[value.toLowerCase()];
  if (named !== undefined) return named;
  if (value.startsWith("#")) return parseHex(value);

  const variable = functionArguments(value, "var");
  if (variable !== null) {
    const [name, fallback] = splitTopLevel(variable, ",");
    const raw = name === undefined ? undefined : tokens.get(name);
    if (raw !== undefined) return resolveColor(raw, tokens, depth + 1);
    if (fallback !== undefined) return resolveColor(fallback, tokens, depth + 1);
    throw new Error(`Undefined custom property ${name ?? variable}`);
  }

  const rgb = functionArguments(value, "rgba") ?? functionArguments(value, "rgb");
  if (rgb !== null) {
    const [r, g, b, a] = splitTopLevel(rgb, ",").map(Number);
    if (r === undefined || g === undefined || b === undefined) throw new Error(`Bad rgb() ${value}`);
    return { r, g, b, a: a ?? 1 };
  }

  const mixed = functionArguments(value, "color-mix");
  if (mixed !== null) {
    const [space, firstPart, secondPart] = splitTopLevel(mixed, ",");
    if (space !== "in srgb" || firstPart === undefined || secondPart === undefined) {
      throw new Error(`Only two-colour sRGB color-mix() is understood: ${value}`);
    }
    const share = (part: string): { color: string; share: number | null } => {
      const pieces = splitTopLevel(part, " ");
      const last = pieces[pieces.length - 1] ?? "";
      return last.endsWith("%")
        ? { color: pieces.slice(0, -1).join(" "), share: parsePercent(last) }
        : { color: part, share: null };
    };
    const first = share(firstPart);
    const second = share(secondPart);
    const firstShare = first.share ?? (second.share === null ? 0.5 : 1 - second.share);
    const secondShare = second.share ?? 1 - firstShare;
    return mix(
      resolveColor(first.color, tokens, depth + 1),
      firstShare,
      resolveColor(second.color, tokens, depth + 1),
      secondShare,
    );
  }
  throw new Error(`Not a colour: ${value}`);
}

/** `top` painted over the opaque `bottom`. */
export function composite(top: Rgba, bottom: Rgba): Rgba {
  const a = top.a;
  return {
    r: top.r * a + bottom.r * (1 - a),
    g: top.g * a + bottom.g * (1 - a),
    b: top.b * a + bottom.b * (1 - a),
    a: 1,
  };
}

function relativeLuminance(color: Rgba): number {
  const linear = (channel: number): number => {
    const c = channel / 255;
    return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * linear(color.r) + 0.7152 * linear(color.g) + 0.0722 * linear(color.b);
}

/** The WCAG contrast ratio of two opaque colours. */
export function contrastRatio(first: Rgba, second: Rgba): number {
  const a = relativeLuminance(first);
  const b = relativeLuminance(second);
  return (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
}

export function toHex(color: Rgba): string {
  const channel = (value: number): string =>
    Math.round(Math.min(255, Math.max(0, value)))
      .toString(16)
      .padStart(2, "0");
  return `#${channel(color.r)}${channel(color.g)}${channel(color.b)}`;
}
