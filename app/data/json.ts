// JSON columns. Written as standard JSON text; read tolerantly, since a bad
// value in one column must not take a whole screen down: only non-blank text
// is parsed, and anything that fails or has the wrong shape reads as empty.

export type JsonObject = Record<string, unknown>;

function parseText(value: unknown): unknown {
  if (typeof value !== "string" || value.trim() === "") return undefined;
  try {
    return JSON.parse(value) as unknown;
  } catch {
    return undefined;
  }
}

export function isJsonObject(value: unknown): value is JsonObject {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** An object column; {} when blank, unparseable or not an object. */
export function readJsonObject(value: unknown): JsonObject {
  const parsed = parseText(value);
  return isJsonObject(parsed) ? parsed : {};
}

/** A list column; [] when blank, unparseable or not a list. */
export function readJsonArray(value: unknown): unknown[] {
  const parsed = parseText(value);
  return Array.isArray(parsed) ? (parsed as unknown[]) : [];
}

/** The number of entries in a list column; 0 when it reads as empty. */
export function countJsonArray(value: unknown): number {
  return readJsonArray(value).length;
}

export function toJsonText(value: JsonObject | readonly unknown[]): string {
  return JSON.stringify(value);
}
