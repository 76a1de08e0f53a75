// Overlays (dialogs, the navigation drawer) live at the end of the document
// body rather than inside the screen that opens them. A fixed layer is laid
// out against its nearest transformed or filtered ancestor, not the window:
// inside an animated page or a lifted card it would cover only that box.
import type { ReactNode } from "react";
import { createPortal } from "react-dom";

export function OverlayLayer({ children }: { children: ReactNode }) {
  return createPortal(children, document.body);
}
