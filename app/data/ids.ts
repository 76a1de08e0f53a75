// Keys of created rows: random version-4 UUIDs, 36 characters, lower case.

function randomUuidFromBytes(): string {
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  bytes[6] = ((bytes[6] ?? 0) & 0x0f) | 0x40; // version 4
  bytes[8] = ((bytes[8] ?? 0) & 0x3f) | 0x80; // RFC 4122 variant
  const hex = Array.from(bytes, (byte) => byte.toString(16).padStart(2, "0")).join("");
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

export function newId(): string {
  // randomUUID exists only in secure contexts; the custom scheme may not count as one.
  return typeof crypto.randomUUID === "function" ? crypto.randomUUID().toLowerCase() : randomUuidFromBytes();
}
