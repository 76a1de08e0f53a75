/**
 * The letters in the top bar's user circle: the profile's own initials when it
 * has any (at most four, upper case), otherwise made from the display name.
 */
export function userInitialsFor(
  initials: string | null | undefined,
  displayName: string | null | undefined,
): string {
  const given = (initials ?? "").trim();
  if (given !== "") return Array.from(given.toUpperCase()).slice(0, 4).join("");
  const words = (displayName ?? "").split(/\s+/).filter((word) => word !== "");
  const first = words[0];
  const last = words[words.length - 1];
  if (first === undefined || last === undefined) return "?";
  if (words.length === 1) return Array.from(first).slice(0, 2).join("").toUpperCase();
  return `${Array.from(first)[0] ?? ""}${Array.from(last)[0] ?? ""}`.toUpperCase();
}
