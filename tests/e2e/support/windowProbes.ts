// Readings taken inside the real window: is the page styled as the user should
// see it, and does an overlay cover the whole window. Each is the body of a
// WebDriver async script; it answers by calling its last argument.

/** What a screen's styles look like from inside the page. */
export interface StyleReading {
  /** Rule counts of the page's stylesheets; -1 for a sheet the page may not read. */
  sheetRules: number[];
  /** Font families the page has loaded (not merely declared). */
  loadedFamilies: string[];
  bodyFont: string;
  headingFont: string | null;
  bodyBackground: string;
  bodyBackgroundImage: string;
  /** The theme's surface colour as rgb(), from its custom property. */
  themeSurface: string;
  theme: string | undefined;
  /** Text of leaf elements still saying "Loading…". */
  loadingLines: string[];
  /** How far the page reaches past the window's right edge, in CSS pixels, and the widest culprits. */
  sidewaysOverflow: number;
  widestElements: string[];
}

export const READ_STYLES = `
const done = arguments[arguments.length - 1];
(async () => {
  await document.fonts.ready;
  const body = getComputedStyle(document.body);
  // The custom property holds the colour as written; a probe element resolves it.
  const probe = document.createElement("span");
  probe.style.color = "var(--surface)";
  document.body.append(probe);
  const themeSurface = getComputedStyle(probe).color;
  probe.remove();
  const heading = document.querySelector("h1");
  return {
    sheetRules: Array.from(document.styleSheets, (sheet) => {
      try { return sheet.cssRules.length; } catch { return -1; }
    }),
    loadedFamilies: Array.from(
      new Set(Array.from(document.fonts).filter((face) => face.status === "loaded").map((face) => face.family.replace(/["']/g, ""))),
    ),
    bodyFont: body.fontFamily,
    headingFont: heading && getComputedStyle(heading).fontFamily,
    bodyBackground: body.backgroundColor,
    bodyBackgroundImage: body.backgroundImage,
    themeSurface,
    theme: document.body.dataset.theme,
    loadingLines: Array.from(document.querySelectorAll("body *"))
      .filter((element) => element.children.length === 0 && /Loading/.test(element.textContent || ""))
      .map((element) => element.textContent),
    sidewaysOverflow: document.documentElement.scrollWidth - document.documentElement.clientWidth,
    widestElements: Array.from(document.querySelectorAll("body *"))
      .filter((element) => element.getBoundingClientRect().right > document.documentElement.clientWidth + 0.5)
      .slice(0, 5)
      .map((element) => element.tagName.toLowerCase() + "." + String(element.className).split(" ").join(".")),
  };
})().then(done, (error) => done({ error: String(error) }));`;

/** Waits until every finite animation on the page has run out (the watermark breathes for ever). */
export const SETTLE_ANIMATIONS = `
const done = arguments[arguments.length - 1];
const finite = document.getAnimations().filter((animation) => {
  const end = animation.effect && animation.effect.getComputedTiming().endTime;
  return typeof end === "number" && Number.isFinite(end);
});
Promise.all(finite.map((animation) => animation.finished.catch(() => undefined)))
  // Two frames: the one that lays out the settled state and the one that paints it.
  .then(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve(undefined)))))
  .then(() => done(finite.length), (error) => done(String(error)));`;

export interface CoverageReading {
  found: boolean;
  viewport: { width: number; height: number };
  layer: { x: number; y: number; width: number; height: number };
  /** Window corners and centre whose topmost element is not part of the overlay. */
  uncoveredPoints: string[];
  /** Items of the overlay (links, buttons) cut off by the window or hidden beneath something. */
  hiddenItems: string[];
  scrollY: number;
}

/**
 * Whether the overlay whose root matches arguments[0] covers the window:
 * its root spans the viewport, the topmost element at each corner and at the
 * centre belongs to it, and every link and button inside it can be seen and hit.
 */
export const READ_COVERAGE = `
const done = arguments[arguments.length - 1];
const root = document.querySelector(arguments[0]);
const width = window.innerWidth;
const height = window.innerHeight;
if (root === null) {
  done({ found: false, viewport: { width, height }, layer: { x: 0, y: 0, width: 0, height: 0 }, uncoveredPoints: [], hiddenItems: [], scrollY: window.scrollY });
} else {
  const rect = root.getBoundingClientRect();
  const points = { "top left": [1, 1], "top right": [width - 2, 1], "bottom left": [1, height - 2], "bottom right": [width - 2, height - 2], centre: [width / 2, height / 2] };
  const uncoveredPoints = Object.entries(points)
    .filter(([, [x, y]]) => !root.contains(document.elementFromPoint(x, y)))
    .map(([name]) => name);
  const hiddenItems = Array.from(root.querySelectorAll("a, button"))
    .filter((item) => {
      const box = item.getBoundingClientRect();
      if (box.width === 0 || box.height === 0) return true;
      if (box.top < 0 || box.left < 0 || box.bottom > height || box.right > width) return true;
      const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
      return !item.contains(hit);
    })
    .map((item) => item.textContent.trim());
  done({
    found: true,
    viewport: { width, height },
    layer: { x: rect.x, y: rect.y, width: rect.width, height: rect.height },
    uncoveredPoints,
    hiddenItems,
    scrollY: window.scrollY,
  });
}`;

/** Makes the shown screen far taller than the window and scrolls to its end. */
export const MAKE_SCREEN_LONG_AND_SCROLL = `
const main = document.querySelector("main[data-screen]");
const filler = document.createElement("div");
filler.id = "real-window-filler";
filler.style.height = "3000px";
main.append(filler);
window.scrollTo({ top: document.documentElement.scrollHeight, behavior: "instant" });
return window.scrollY;`;

export const MAKE_SCREEN_SHORT_AGAIN = `
document.getElementById("real-window-filler")?.remove();
window.scrollTo({ top: 0, behavior: "instant" });`;
