// The routed screen's frame. On a path change the old screen fades out first
// and only then does the new one come in, so the two never overlap.
import { createContext, useContext, useEffect, useState, type ReactNode } from "react";
import { Outlet, Routes, useLocation, type Location } from "react-router";
import { paintsWithoutCompositor } from "../../platform/bridge";

export const PAGE_LEAVE_MS = 200;

interface TransitionState {
  leaving: boolean;
}

const TransitionContext = createContext<TransitionState>({ leaving: false });

/**
 * Screens change at once, without their fades, for people who ask the system
 * for less motion and where the window paints without a compositor: there
 * every frame of a fade is painted on the page's own thread, and the next
 * screen waits behind it.
 */
function pageFadesSkipped(): boolean {
  if (paintsWithoutCompositor()) return true;
  return (
    typeof window.matchMedia === "function" && window.matchMedia("(prefers-reduced-motion: reduce)").matches
  );
}

/**
 * `Routes` that keep showing the previous path while its screen leaves.
 * Same-path changes (a new search or state) go through at once.
 */
export function TransitionRoutes({ children }: { children: ReactNode }) {
  const location = useLocation();
  const [shown, setShown] = useState<Location>(location);
  const leaving = location.pathname !== shown.pathname;

  useEffect(() => {
    if (!leaving) return;
    const timer = setTimeout(() => setShown(location), pageFadesSkipped() ? 0 : PAGE_LEAVE_MS);
    return () => clearTimeout(timer);
  }, [leaving, location]);

  return (
    <TransitionContext.Provider value={{ leaving }}>
      <Routes location={leaving ? shown : location}>{children}</Routes>
    </TransitionContext.Provider>
  );
}

/** The element of the "/" route: the current screen, keyed on its path. */
export function PageTransitionHost() {
  const location = useLocation();
  const { leaving } = useContext(TransitionContext);
  // A screen on its way out is still drawn but takes no input: a press on it
  // would act on a screen the person has already left.
  return (
    <div
      key={location.pathname}
      className="page-transition"
      data-phase={leaving ? "leaving" : "entering"}
      data-motion={paintsWithoutCompositor() ? "still" : undefined}
      inert={leaving}
    >
      <Outlet />
    </div>
  );
}
