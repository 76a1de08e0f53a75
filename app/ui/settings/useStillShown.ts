// Answers that arrive after a card has left the screen are dropped.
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
