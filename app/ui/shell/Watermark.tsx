// The firm's mark behind every screen. It dims when nobody is using the window
// so that a screen left open does not burn in, and it holds still for people
// who ask the system for less motion.
import { useEffect, useState } from "react";

export const WATERMARK_IDLE_CLASS = "watermark-idle";
export const WATERMARK_REDUCED_MOTION_CLASS = "watermark-reduced-motion";
export const WATERMARK_IDLE_AFTER_MS = 10_000;
const REDUCED_MOTION_QUERY = "(prefers-reduced-motion: reduce)";
const ACTIVITY_EVENTS = ["pointermove", "keydown", "focusin", "scroll"] as const;

/** Keeps the idle class on the root element while the window is unattended. */
export function useIdleDimming(root: HTMLElement = document.documentElement): void {
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const goIdle = (): void => {
      clearTimeout(timer);
      root.classList.add(WATERMARK_IDLE_CLASS);
    };
    const wake = (): void => {
      root.classList.remove(WATERMARK_IDLE_CLASS);
      clearTimeout(timer);
      timer = setTimeout(goIdle, WATERMARK_IDLE_AFTER_MS);
    };
    const onVisibility = (): void => {
      if (document.visibilityState === "hidden") goIdle();
      else wake();
    };

    for (const type of ACTIVITY_EVENTS) window.addEventListener(type, wake, { capture: true, passive: true });
    window.addEventListener("blur", goIdle);
    document.addEventListener("visibilitychange", onVisibility);
    wake();
    return () => {
      clearTimeout(timer);
      for (const type of ACTIVITY_EVENTS) window.removeEventListener(type, wake, { capture: true });
      window.removeEventListener("blur", goIdle);
      document.removeEventListener("visibilitychange", onVisibility);
      root.classList.remove(WATERMARK_IDLE_CLASS);
    };
  }, [root]);
}

/** Mirrors the system's reduced-motion preference as a class on the root element. */
export function useReducedMotionClass(root: HTMLElement = document.documentElement): void {
  useEffect(() => {
    if (typeof window.matchMedia !== "function") return;
    const query = window.matchMedia(REDUCED_MOTION_QUERY);
    const apply = (): void => {
      root.classList.toggle(WATERMARK_REDUCED_MOTION_CLASS, query.matches);
    };
    apply();
    query.addEventListener("change", apply);
    return () => {
      query.removeEventListener("change", apply);
      root.classList.remove(WATERMARK_REDUCED_MOTION_CLASS);
    };
  }, [root]);
}

/** How many still levels one 4-second breath passes through (their opacities are the stylesheet's). */
export const WATERMARK_BREATH_STEPS = 4;
export const WATERMARK_BREATH_STEP_MS = 1000;

/**
 * The mark's breath level, moved on once a second while the window is
 * used. A CSS animation would do the same at a cost: WebKit runs an endless
 * animation frame by frame even when its value changes in steps, and with
 * nothing else moving that kept a tenth of a core busy; a timer changes the
 * level only when it changes, one repaint a second. Unattended or with less
 * motion asked for, the mark holds its first level (the stylesheet's).
 */
export function useWatermarkBreath(root: HTMLElement = document.documentElement): number {
  const [step, setStep] = useState(0);
  useEffect(() => {
    const timer = setInterval(() => {
      const holding =
        root.classList.contains(WATERMARK_IDLE_CLASS) ||
        root.classList.contains(WATERMARK_REDUCED_MOTION_CLASS);
      setStep((current) => (holding ? 0 : (current + 1) % WATERMARK_BREATH_STEPS));
    }, WATERMARK_BREATH_STEP_MS);
    return () => clearInterval(timer);
  }, [root]);
  return step;
}

export interface WatermarkProps {
  /** The firm logo as an image address (usually a data URL); null shows the name. */
  logoUrl: string | null;
  /** Drawn in engraved letters when there is no logo. */
  name?: string;
}

export function Watermark({ logoUrl, name = "Scrivane" }: WatermarkProps) {
  useIdleDimming();
  useReducedMotionClass();
  const breath = useWatermarkBreath();
  return (
    <div className="watermark-layer" aria-hidden="true" data-testid="watermark">
      <div className="watermark" data-breath={breath}>
        {logoUrl !== null && logoUrl !== "" ? (
          <img className="watermark-image" src={logoUrl} alt="" draggable={false} />
        ) : (
          <span className="watermark-name">{name}</span>
        )}
      </div>
    </div>
  );
}
