// The arrow-key model every roving list of this interface shares (the case
// form's tabs, the theme picker's options): arrows step and wrap around the
// ends, Home and End jump to them.

/** The index a key press moves to from `index` among `count` items, or null when the key does not move. */
export function indexAfterArrowKey(key: string, index: number, count: number): number | null {
  if (count <= 0) return null;
  switch (key) {
    case "ArrowRight":
    case "ArrowDown":
      return (index + 1) % count;
    case "ArrowLeft":
    case "ArrowUp":
      return (index - 1 + count) % count;
    case "Home":
      return 0;
    case "End":
      return count - 1;
    default:
      return null;
  }
}
