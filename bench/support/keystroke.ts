// Keystroke to painted, timed inside the page so that whatever delivers the
// key (Playwright, WebDriver) is not in the figure.

/** The keys of one round: narrow the list three times, widen it back three times. */
export const FILTER_KEYS = ["1", "2", "3", "Backspace", "Backspace", "Backspace"] as const;

export interface KeySample {
  /** Key down to the first frame painted after it: the field shows the key. */
  field: number;
  /** Key down to the first frame painted with the list following the new search. */
  list: number;
}

export interface KeystrokeWindow {
  __keyPainted?: Promise<KeySample>;
}

/**
 * Runs in the page (serialised, so it names nothing outside itself): arms
 * window.__keyPainted for the next key pressed in the field `selector`.
 */
export function watchNextKeystroke(selector: string): void {
  const input = document.querySelector(selector);
  if (!(input instanceof HTMLInputElement)) throw new Error(`no text field ${selector}`);
  (window as unknown as KeystrokeWindow).__keyPainted = new Promise<KeySample>((resolve) => {
    input.addEventListener(
      "keydown",
      () => {
        const pressed = performance.now();
        let field: number | undefined;
        // The cases list says it is busy while it still shows the search before this key.
        const listFollows = (): boolean => document.querySelector('.sv-home-list[aria-busy="true"]') === null;
        const onFrame = (): void => {
          // The timer runs after the frame the animation callback went into.
          setTimeout(() => {
            const now = performance.now() - pressed;
            field ??= now;
            if (listFollows()) resolve({ field, list: now });
            else requestAnimationFrame(onFrame);
          }, 0);
        };
        requestAnimationFrame(onFrame);
      },
      { once: true, capture: true },
    );
  });
}

/** The home screen's search field. */
export const SEARCH_CASES_FIELD = ".sv-home-search input";
