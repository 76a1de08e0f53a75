import { useId } from "react";
import { Button } from "./Button";
import { FocusTrap } from "./FocusTrap";
import { DIALOG_TIMINGS, modalClassName, useModalPresence } from "./modalPresence";
import { OverlayLayer } from "./OverlayLayer";

export interface ConfirmDialogProps {
  open: boolean;
  title: string;
  message: string;
  confirmLabel?: string;
  cancelLabel?: string;
  /** Shows only the confirm button; Escape and the backdrop then confirm. */
  singleButton?: boolean;
  onConfirm: () => void;
  onCancel: () => void;
  variant?: "default" | "danger";
}

export function ConfirmDialog({
  open,
  title,
  message,
  confirmLabel = "Confirm",
  cancelLabel = "Cancel",
  singleButton = false,
  onConfirm,
  onCancel,
  variant = "default",
}: ConfirmDialogProps) {
  const phase = useModalPresence(open, DIALOG_TIMINGS);
  const titleId = useId();
  const messageId = useId();
  if (phase === "closed") return null;

  const danger = variant === "danger";
  // A destructive choice must not be one stray Enter away.
  const initialFocus = danger && !singleButton ? "cancel" : "confirm";
  const dismiss = singleButton ? onConfirm : onCancel;
  const leaving = phase === "exiting";

  return (
    <OverlayLayer>
      <div className={modalClassName("modal-root", phase)} inert={leaving}>
        <div
          className="modal-backdrop sv-modal-backdrop"
          aria-hidden="true"
          onClick={leaving ? undefined : dismiss}
        />
        <FocusTrap
          active={open}
          initialFocusSelector={`[data-initial-focus="${initialFocus}"]`}
          onEscape={dismiss}
          className="modal-frame"
        >
          <section
            className="modal-card marble-card marble-card--static sv-modal-card"
            aria-label="Confirmation"
          >
            <div role="dialog" aria-modal="true" aria-labelledby={titleId} aria-describedby={messageId}>
              <h3 className="modal-title" id={titleId}>
                {title}
              </h3>
              <p className="modal-message" id={messageId}>
                {message}
              </p>
              <div className="modal-actions">
                {singleButton ? null : (
                  <Button data-initial-focus="cancel" onClick={onCancel}>
                    {cancelLabel}
                  </Button>
                )}
                <Button variant="primary" danger={danger} data-initial-focus="confirm" onClick={onConfirm}>
                  {confirmLabel}
                </Button>
              </div>
            </div>
          </section>
        </FocusTrap>
      </div>
    </OverlayLayer>
  );
}
