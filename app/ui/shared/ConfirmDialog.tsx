import { useId } from "react";
import { Button } from "./Button";
import { DIALOG_TIMINGS, useModalPresence } from "./modalPresence";
import { ModalLayer } from "./OverlayLayer";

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
  /** The confirmed action is running: the confirm button takes no second press. */
  busy?: boolean;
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
  busy = false,
}: ConfirmDialogProps) {
  const phase = useModalPresence(open, DIALOG_TIMINGS);
  const titleId = useId();
  const messageId = useId();
  if (phase === "closed") return null;

  const danger = variant === "danger";
  // A destructive choice must not be one stray Enter away.
  const initialFocus = danger && !singleButton ? "cancel" : "confirm";
  const dismiss = singleButton ? onConfirm : onCancel;

  return (
    <ModalLayer
      phase={phase}
      open={open}
      onDismiss={dismiss}
      initialFocusSelector={`[data-initial-focus="${initialFocus}"]`}
      label="Confirmation"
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
          <Button
            variant="primary"
            danger={danger}
            data-initial-focus="confirm"
            disabled={busy}
            aria-busy={busy ? true : undefined}
            onClick={onConfirm}
          >
            {confirmLabel}
          </Button>
        </div>
      </div>
    </ModalLayer>
  );
}
