// The queued usage events as they sit in the local table, before any upload.
import { useId } from "react";
import { Button } from "../shared/Button";
import { DIALOG_TIMINGS, useModalPresence } from "../shared/modalPresence";
import { ModalLayer } from "../shared/OverlayLayer";

export interface TelemetryQueuePreviewProps {
  open: boolean;
  /** The events as indented JSON text. */
  text: string;
  onClose: () => void;
}

export function TelemetryQueuePreview({ open, text, onClose }: TelemetryQueuePreviewProps) {
  const phase = useModalPresence(open, DIALOG_TIMINGS);
  const titleId = useId();
  if (phase === "closed") return null;
  return (
    <ModalLayer
      phase={phase}
      open={open}
      className="sv-telemetry-preview"
      onDismiss={onClose}
      initialFocusSelector='[data-initial-focus="close"]'
      label="Telemetry queue preview"
      backdropLabel="Close telemetry preview"
    >
      <div role="dialog" aria-modal="true" aria-labelledby={titleId}>
        <h3 className="modal-title" id={titleId}>
          Telemetry queue preview
        </h3>
        <p className="modal-message">
          Rows from local <code>telemetry_events</code> (not uploaded yet).
        </p>
        {/* Focusable, so the keyboard can scroll a long queue. */}
        <pre className="sv-telemetry-preview-json" tabIndex={0}>
          {text}
        </pre>
        <div className="modal-actions">
          <Button data-initial-focus="close" onClick={onClose}>
            Close
          </Button>
        </div>
      </div>
    </ModalLayer>
  );
}
