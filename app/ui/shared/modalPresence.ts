// Enter and exit states of the animated dialogs. The stylesheet animates the
// `sv-modal` class family; the element stays mounted until its exit is over.
import { useEffect, useState } from "react";

export type ModalPhase = "closed" | "entering" | "open" | "exiting";

export interface ModalTimings {
  enterMs: number;
  exitMs: number;
}

export const DIALOG_TIMINGS: ModalTimings = { enterMs: 260, exitMs: 220 };
export const PICKER_LIST_TIMINGS: ModalTimings = { enterMs: 240, exitMs: 180 };

export function useModalPresence(open: boolean, timings: ModalTimings = DIALOG_TIMINGS): ModalPhase {
  const [phase, setPhase] = useState<ModalPhase>(open ? "entering" : "closed");
  const [wasOpen, setWasOpen] = useState(open);
  if (open !== wasOpen) {
    setWasOpen(open);
    setPhase(open ? "entering" : "exiting");
  }

  const { enterMs, exitMs } = timings;
  useEffect(() => {
    if (phase !== "entering" && phase !== "exiting") return;
    const timer = setTimeout(
      () => setPhase(phase === "entering" ? "open" : "closed"),
      phase === "entering" ? enterMs : exitMs,
    );
    return () => clearTimeout(timer);
  }, [phase, enterMs, exitMs]);

  return phase;
}

/** The class list of a dialog's root element in the given phase. */
export function modalClassName(base: string, phase: ModalPhase): string {
  return `${base} sv-modal sv-modal--${phase}`;
}
