// The one transient status line of a screen: a new message replaces the one
// showing, and each clears itself when its own time runs out.
import { useCallback, useEffect, useRef, useState } from "react";

export type StatusTone = "success" | "error";

export interface StatusMessage {
  text: string;
  tone: StatusTone;
}

export function useStatusMessage(): {
  status: StatusMessage | null;
  showStatus: (text: string, tone: StatusTone, durationMs: number) => void;
} {
  const [status, setStatus] = useState<StatusMessage | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const showStatus = useCallback((text: string, tone: StatusTone, durationMs: number) => {
    if (timer.current !== null) clearTimeout(timer.current);
    setStatus({ text, tone });
    timer.current = setTimeout(() => {
      timer.current = null;
      setStatus(null);
    }, durationMs);
  }, []);

  useEffect(
    () => () => {
      if (timer.current !== null) clearTimeout(timer.current);
    },
    [],
  );

  return { status, showStatus };
}
