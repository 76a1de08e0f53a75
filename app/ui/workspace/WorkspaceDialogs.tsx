// The workspace's own dialogs, which need more than the two buttons of the
// shared confirmation: the backfill question keeps its line breaks and holds
// its buttons while the record is written; "Unsaved case" offers three ways out.
import { useId } from "react";
import { Button } from "../shared/Button";
import { DIALOG_TIMINGS, useModalPresence } from "../shared/modalPresence";
import { ModalLayer } from "../shared/OverlayLayer";

export interface BackfillDialogProps {
  open: boolean;
  message: string;
  busy: boolean;
  onConfirm: () => void;
  onRevert: () => void;
}

export function BackfillDialog({ open, message, busy, onConfirm, onRevert }: BackfillDialogProps) {
  const phase = useModalPresence(open, DIALOG_TIMINGS);
  const titleId = useId();
  const messageId = useId();
  if (phase === "closed") return null;
  // Escape and the backdrop mean "Revert fields", but not while the answer is being written.
  const dismiss = busy ? () => undefined : onRevert;
  return (
    <ModalLayer
      phase={phase}
      open={open}
      className="sv-backfill-dialog"
      onDismiss={dismiss}
      initialFocusSelector='[data-initial-focus="confirm"]'
      label="Confirmation"
    >
      <div role="dialog" aria-modal="true" aria-labelledby={titleId} aria-describedby={messageId}>
        <h3 className="modal-title" id={titleId}>
          Update case record?
        </h3>
        <p className="modal-message sv-multiline" id={messageId}>
          {message}
        </p>
        <div className="modal-actions">
          <Button disabled={busy} onClick={onRevert}>
            Revert fields
          </Button>
          <Button variant="primary" data-initial-focus="confirm" loading={busy} onClick={onConfirm}>
            Update case and record document
          </Button>
        </div>
      </div>
    </ModalLayer>
  );
}

export interface UnsavedCaseDialogProps {
  open: boolean;
  canSave: boolean;
  saving: boolean;
  onCancel: () => void;
  onDiscard: () => void;
  onSave: () => void;
}

export function UnsavedCaseDialog({
  open,
  canSave,
  saving,
  onCancel,
  onDiscard,
  onSave,
}: UnsavedCaseDialogProps) {
  const phase = useModalPresence(open, DIALOG_TIMINGS);
  const titleId = useId();
  const messageId = useId();
  if (phase === "closed") return null;
  const dismiss = saving ? () => undefined : onCancel;
  return (
    <ModalLayer
      phase={phase}
      open={open}
      onDismiss={dismiss}
      initialFocusSelector='[data-initial-focus="cancel"]'
      label="Unsaved case"
    >
      <div role="dialog" aria-modal="true" aria-labelledby={titleId} aria-describedby={messageId}>
        <h3 className="modal-title" id={titleId}>
          Unsaved case
        </h3>
        <div className="modal-message" id={messageId}>
          <p className="sv-dialog-line">Save this case or discard?</p>
          {canSave ? null : (
            <p className="sv-dialog-line">Add at least one case detail before you can save.</p>
          )}
        </div>
        <div className="modal-actions">
          <Button data-initial-focus="cancel" disabled={saving} onClick={onCancel}>
            Cancel
          </Button>
          <Button danger disabled={saving} onClick={onDiscard}>
            Discard
          </Button>
          <Button variant="primary" disabled={saving || !canSave} onClick={onSave}>
            Save
          </Button>
        </div>
      </div>
    </ModalLayer>
  );
}
