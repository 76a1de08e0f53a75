// Answers that arrive after a screen or card has left the screen change nothing on it.
import { useEffect, useRef, type RefObject } from "react";

export function useStillShown(): RefObject<boolean> {
  const shown = useRef(true);
  useEffect(() => {
    shown.current = true;
    return () => {
      shown.current = false;
    };
  }, []);
  return shown;
}
