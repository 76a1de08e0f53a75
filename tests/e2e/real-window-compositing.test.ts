// The window paints without WebKit's compositor where OpenGL is software
// (the choice itself is table-tested natively). Here both paths are forced,
// one window after the other: the painted screens must be the same but for
// the anti-aliasing of rounded corners (the processor blends an edge pixel a
// little differently from OpenGL: within a fifth of full scale), and without the compositor the screens change without their fades,
// since there every frame of a fade is painted on the page's own thread.
import { spawnSync } from "node:child_process";
import path from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { shownScreen, signIn, signInScreenReady } from "./support/desktopScreens";
import { RealWindow, SAMPLE_PIN, expectStyled } from "./support/realWindow";

// The animation the routed screen's frame runs as it comes in.
const SCREEN_ENTRY =
  "return getComputedStyle(document.querySelector('.page-transition[data-phase=entering]')).animationName;";

interface PathReading {
  screenEntry: string;
  screens: string[];
}

let open: RealWindow | null = null;

afterEach(async () => {
  await open?.end();
  open = null;
});

// Signs in and saves the sign-in and home screens once each has settled.
async function readPath(compositing: "on" | "off"): Promise<PathReading> {
  const desktop = await RealWindow.start(`compositing-${compositing}`, {
    env: { SCRIVANE_COMPOSITING: compositing },
  });
  open = desktop;
  const session = desktop.session;
  await signInScreenReady(session);
  expectStyled(await desktop.settledStyles());
  await desktop.screenshot("sign-in");
  await signIn(session, SAMPLE_PIN);
  await shownScreen(session, "home");
  const screenEntry = await session.execute<string>(SCREEN_ENTRY);
  expectStyled(await desktop.settledStyles());
  await desktop.screenshot("home");
  return {
    screenEntry,
    screens: ["01-sign-in.png", "02-home.png"].map((file) => path.join(desktop.artifacts, file)),
  };
}

// ImageMagick's count of pixels that differ by more than `fuzz` of full scale.
function differingPixels(first: string, second: string, fuzz: string): number {
  const run = spawnSync("compare", ["-metric", "AE", "-fuzz", fuzz, first, second, "null:"], {
    encoding: "utf8",
  });
  const count = Number(run.stderr.trim().split(/\s/)[0]);
  if (run.status === 2 || !Number.isFinite(count)) throw new Error(`compare failed: ${run.stderr}`);
  return count;
}

// 800 × 600 pixels, of which a screen's rounded corners take well under 0.5 %.
const EDGE_PIXELS = 0.005 * 800 * 600;

describe("the window with and without the compositor", () => {
  it("paints the same screens, and changes them without fades only without it", async () => {
    const composited = await readPath("on");
    await open?.end();
    open = null;
    const painted = await readPath("off");

    expect(composited.screenEntry).toBe("page-enter");
    expect(painted.screenEntry).toBe("none");
    for (const [at, screen] of composited.screens.entries()) {
      const other = painted.screens[at] ?? "";
      expect(differingPixels(screen, other, "25%"), path.basename(screen)).toBe(0);
      expect(differingPixels(screen, other, "2%"), path.basename(screen)).toBeLessThan(EDGE_PIXELS);
    }
  }, 240_000);
});
