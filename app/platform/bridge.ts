// The one door to the native core. Inside the desktop window the core injects
// `window.__SCRIVANE__` before any page script runs; in a plain browser it is
// absent and every caller must cope with that.

/** Arguments of a bridge operation: a JSON object, keyed by argument name. */
export type BridgeArguments = Readonly<Record<string, unknown>>;

/** Stops delivery of a channel's events to one listener. */
export type StopListening = () => void;

export interface ScrivaneBridge {
  readonly desktop: boolean;
  /** Resolves with the operation's value; rejects with the core's error text (a string). */
  invoke(op: string, args?: BridgeArguments): Promise<unknown>;
  /** Subscribes to events the core pushes on `channel` (for example download progress). */
  listen(channel: string, listener: (payload: unknown) => void): StopListening | undefined;
}

declare global {
  interface Window {
    __SCRIVANE__?: ScrivaneBridge;
    /** Set by the core, likewise before any page script, where the window paints without a compositor. */
    readonly __SCRIVANE_PAINT__?: "software";
  }
}

function nativeBridge(): ScrivaneBridge | undefined {
  return typeof window === "undefined" ? undefined : window.__SCRIVANE__;
}

export function isDesktopRuntime(): boolean {
  return nativeBridge()?.desktop === true;
}

/** Whether the desktop window paints on the processor without a compositor (a desk without a graphics card). */
export function paintsWithoutCompositor(): boolean {
  return typeof window !== "undefined" && window.__SCRIVANE_PAINT__ === "software";
}

export class NoDesktopBridgeError extends Error {
  constructor(op: string) {
    super(`The desktop bridge is not available for "${op}".`);
    this.name = "NoDesktopBridgeError";
  }
}

/**
 * Calls a native operation. The result is typed by the caller's wrapper, which
 * is the only place that knows the operation's contract; the core's value is
 * not checked here. A rejection carries the core's error text unchanged so
 * that screens can show it as it is.
 */
export function invoke<T>(op: string, args: BridgeArguments = {}): Promise<T> {
  const bridge = nativeBridge();
  if (bridge?.desktop !== true) return Promise.reject(new NoDesktopBridgeError(op));
  return bridge.invoke(op, args) as Promise<T>;
}

export function listen(channel: string, listener: (payload: unknown) => void): StopListening {
  const bridge = nativeBridge();
  if (bridge?.desktop !== true) return () => {};
  const stop = bridge.listen(channel, listener);
  return typeof stop === "function" ? stop : () => {};
}
