// Overlays (dialogs, the navigation drawer) live at the end of the document
// body rather than inside the screen that opens them. A fixed layer is laid
// out against its nearest transformed or filtered ancestor, not the window:
// inside an animated page or a lifted card it would cover only that box.
import type { ReactNode } from "react";
import { createPortal } from "react-dom";
import { FocusTrap } from "./FocusTrap";
import { modalClassName, type ModalPhase } from "./modalPresence";

export function OverlayLayer({ children }: { children: ReactNode }) {
  return createPortal(children, document.body);
}

export interface ModalLayerProps {
  phase: Exclude<ModalPhase, "closed">;
  open: boolean;
  /** A class of the dialog's own beside "modal-root". */
  className?: string;
  /** What Escape and a press on the backdrop do. */
  onDismiss: () => void;
  initialFocusSelector: string;
  /** The card's accessible name. */
  label: string;
  /**
   * Given, the backdrop is itself a button of this name, so Enter and Space on
   * it dismiss as a click does; otherwise it is hidden from assistive technology.
   */
  backdropLabel?: string;
  children: ReactNode;
}

/** The frame of an animated dialog: backdrop, focus trap and card, over the window. */
export function ModalLayer({
  phase,
  open,
  className,
  onDismiss,
  initialFocusSelector,
  label,
  backdropLabel,
  children,
}: ModalLayerProps) {
  const leaving = phase === "exiting";
  const rootClass = className === undefined ? "modal-root" : `modal-root ${className}`;
  return (
    <OverlayLayer>
      <div className={modalClassName(rootClass, phase)} inert={leaving}>
        {backdropLabel === undefined ? (
          <div
            className="modal-backdrop sv-modal-backdrop"
            aria-hidden="true"
            onClick={leaving ? undefined : onDismiss}
          />
        ) : (
          <button
            type="button"
            className="modal-backdrop modal-backdrop--button sv-modal-backdrop"
            aria-label={backdropLabel}
            onClick={leaving ? undefined : onDismiss}
          />
        )}
        <FocusTrap
          active={open}
          initialFocusSelector={initialFocusSelector}
          onEscape={onDismiss}
          className="modal-frame"
        >
          <section className="modal-card marble-card marble-card--static sv-modal-card" aria-label={label}>
            {children}
          </section>
        </FocusTrap>
      </div>
    </OverlayLayer>
  );
}
