// The native bridge as a screen test watches it: how many requests the screen
// has made that the core has not answered yet, so a test can wait until every
// one is in; and statements a test names refused, as a full disk would
// (nothing in the core fails one insert on demand).
export interface WatchedBridge {
  /** Requests sent and not yet answered. */
  inFlight(): number;
  /** Refuses every request whose arguments match `statements`, until it is called with null. */
  refuse(statements: RegExp | null): void;
}

/** Wraps the installed bridge; call after installNativeBridge. */
export function watchBridge(): WatchedBridge {
  const core = window.__SCRIVANE__;
  if (core === undefined) throw new Error("No native bridge is installed.");
  let inFlight = 0;
  let refused: RegExp | null = null;
  window.__SCRIVANE__ = {
    ...core,
    invoke: (op, args) => {
      if (refused !== null && refused.test(JSON.stringify(args ?? {}))) {
        return Promise.reject("database or disk is full");
      }
      inFlight += 1;
      return core.invoke(op, args).finally(() => {
        inFlight -= 1;
      });
    },
  };
  return {
    inFlight: () => inFlight,
    refuse: (statements) => {
      refused = statements;
    },
  };
}
