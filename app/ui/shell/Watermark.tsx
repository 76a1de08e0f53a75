// The firm's mark behind every screen. It dims when nobody is using the window
// so that a screen left open does not burn in, and it holds still for people
// who ask the system for less motion.
import { useEffect } from "react";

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

export interface WatermarkProps {
  /** The firm logo as an image address (usually a data URL); null shows the name. */
  logoUrl: string | null;
  /** Drawn in engraved letters when there is no logo. */
  name?: string;
}

export function Watermark({ logoUrl, name = "Scrivane" }: WatermarkProps) {
  useIdleDimming();
  useReducedMotionClass();
  return (
    <div className="watermark-layer" aria-hidden="true" data-testid="watermark">
      <div className="watermark">
        {logoUrl !== null && logoUrl !== "" ? (
          <img className="watermark-image" src={logoUrl} alt="" draggable={false} />
        ) : (
          <span className="watermark-name">{name}</span>
        )}
      </div>
    </div>
  );
}
