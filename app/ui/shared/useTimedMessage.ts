// A screen's transient message: a new one replaces the one showing, and each
// clears itself when its own time runs out (or stays, shown without a time).
import { useCallback, useEffect, useRef, useState } from "react";

export function useTimedMessage<Message>(
  none: Message,
): [Message, (message: Message, durationMs?: number) => void] {
  const [message, setMessage] = useState<Message>(none);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  // The value meaning "nothing shown" is fixed by the first render.
  const [empty] = useState<Message>(none);

  const show = useCallback(
    (next: Message, durationMs?: number) => {
      if (timer.current !== null) clearTimeout(timer.current);
      timer.current = null;
      setMessage(next);
      if (durationMs === undefined || next === empty) return;
      timer.current = setTimeout(() => {
        timer.current = null;
        setMessage(empty);
      }, durationMs);
    },
    [empty],
  );

  useEffect(
    () => () => {
      if (timer.current !== null) clearTimeout(timer.current);
    },
    [],
  );

  return [message, show];
}
