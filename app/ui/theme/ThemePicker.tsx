import { useId, useRef, type KeyboardEvent } from "react";
import { Button } from "../shared/Button";
import { indexAfterArrowKey } from "../shared/keyboardNavigation";
import { DIALOG_TIMINGS, useModalPresence } from "../shared/modalPresence";
import { ModalLayer } from "../shared/OverlayLayer";
import { THEMES, type ThemeId } from "./themes";
import { useTheme } from "./ThemeProvider";

export function ThemePicker({ open, onClose }: { open: boolean; onClose: () => void }) {
  const { theme, setTheme } = useTheme();
  const phase = useModalPresence(open, DIALOG_TIMINGS);
  const titleId = useId();
  const options = useRef<(HTMLButtonElement | null)[]>([]);
  if (phase === "closed") return null;

  const found = THEMES.findIndex((entry) => entry.id === theme);
  const selectedIndex = found < 0 ? 0 : found;

  const choose = (index: number): void => {
    const next = THEMES[index];
    if (next === undefined) return;
    setTheme(next.id as ThemeId);
    options.current[index]?.focus();
  };

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>): void => {
    const focused = options.current.findIndex((option) => option === document.activeElement);
    const from = focused < 0 ? selectedIndex : focused;
    if (event.key === " " || event.key === "Enter") {
      event.preventDefault();
      choose(from);
      return;
    }
    const next = indexAfterArrowKey(event.key, from, THEMES.length);
    if (next === null) return;
    event.preventDefault();
    choose(next);
  };

  return (
    <ModalLayer
      phase={phase}
      open={open}
      className="theme-picker"
      onDismiss={onClose}
      initialFocusSelector='[data-initial-focus="theme-option"]'
      label="Theme selection"
    >
      <div role="dialog" aria-modal="true" aria-labelledby={titleId}>
        <h3 className="modal-title" id={titleId}>
          Choose Theme
        </h3>
        <div className="theme-options" role="radiogroup" aria-label="Choose theme" onKeyDown={onKeyDown}>
          {THEMES.map((entry, index) => {
            const selected = index === selectedIndex;
            return (
              <button
                key={entry.id}
                ref={(element) => {
                  options.current[index] = element;
                }}
                type="button"
                role="radio"
                aria-checked={selected}
                tabIndex={selected ? 0 : -1}
                data-initial-focus={selected ? "theme-option" : undefined}
                data-theme-option={entry.id}
                className={selected ? "theme-option theme-option--selected" : "theme-option"}
                onClick={() => choose(index)}
              >
                <span className="theme-option-text">
                  <span className="theme-option-label">{entry.label}</span>
                  <span className="theme-option-description">{entry.description}</span>
                </span>
              </button>
            );
          })}
        </div>
        <div className="modal-actions">
          <Button onClick={onClose}>Close</Button>
        </div>
      </div>
    </ModalLayer>
  );
}
