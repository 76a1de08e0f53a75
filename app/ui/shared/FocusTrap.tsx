// Keeps keyboard focus inside an open dialog and gives it back afterwards.
import { useEffect, useEffectEvent, useRef, type ReactNode, type RefObject } from "react";

export const FOCUSABLE_SELECTOR = "button, [href], input, select, textarea";
export const DEFAULT_INITIAL_FOCUS_SELECTOR = "[data-initial-focus]";

/** The elements of `container` that Tab can reach, in document order. */
export function focusableWithin(container: HTMLElement): HTMLElement[] {
  return Array.from(container.querySelectorAll<HTMLElement>(FOCUSABLE_SELECTOR)).filter(
    (element) => !element.hasAttribute("disabled") && element.tabIndex >= 0,
  );
}

// Dialogs can open over dialogs (the theme picker over a screen's own). Only
// the one opened last answers the keyboard.
const openTraps: symbol[] = [];

export interface FocusTrapOptions {
  active: boolean;
  initialFocusSelector?: string;
  onEscape?: () => void;
}

export function useFocusTrap(
  containerRef: RefObject<HTMLElement | null>,
  { active, initialFocusSelector = DEFAULT_INITIAL_FOCUS_SELECTOR, onEscape }: FocusTrapOptions,
): void {
  const escape = useEffectEvent(() => onEscape?.());
  const initialSelector = useEffectEvent(() => initialFocusSelector);

  useEffect(() => {
    if (!active) return;
    const token = Symbol("focus-trap");
    openTraps.push(token);
    const opener = document.activeElement instanceof HTMLElement ? document.activeElement : null;

    // The dialog's content is laid out by then, including anything its own
    // first render decided.
    const frame = requestAnimationFrame(() => {
      const container = containerRef.current;
      if (container === null) return;
      const chosen = container.querySelector<HTMLElement>(initialSelector());
      const target = chosen ?? focusableWithin(container)[0];
      target?.focus();
    });

    const onKeyDown = (event: KeyboardEvent): void => {
      if (openTraps[openTraps.length - 1] !== token) return;
      const container = containerRef.current;
      if (container === null) return;
      if (event.key === "Escape") {
        event.preventDefault();
        escape();
        return;
      }
      if (event.key !== "Tab") return;
      const focusable = focusableWithin(container);
      const first = focusable[0];
      const last = focusable[focusable.length - 1];
      if (first === undefined || last === undefined) {
        event.preventDefault();
        return;
      }
      const current = document.activeElement;
      const inside = current instanceof Node && container.contains(current);
      if (event.shiftKey) {
        if (!inside || current === first) {
          event.preventDefault();
          last.focus();
        }
      } else if (!inside || current === last) {
        event.preventDefault();
        first.focus();
      }
    };
    document.addEventListener("keydown", onKeyDown);

    return () => {
      cancelAnimationFrame(frame);
      document.removeEventListener("keydown", onKeyDown);
      const index = openTraps.indexOf(token);
      if (index >= 0) openTraps.splice(index, 1);
      if (opener !== null && opener.isConnected) opener.focus();
    };
  }, [active, containerRef]);
}

export interface FocusTrapProps extends FocusTrapOptions {
  children: ReactNode;
  className?: string;
}

/** A wrapper element whose content holds the focus while `active`. */
export function FocusTrap({ children, className, ...options }: FocusTrapProps) {
  const ref = useRef<HTMLDivElement>(null);
  useFocusTrap(ref, options);
  return (
    <div ref={ref} className={className}>
      {children}
    </div>
  );
}
