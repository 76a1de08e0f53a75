// PINs are kept only as a salted SHA-256 digest: salt ":" PIN ":" pepper,
// hashed once. The pepper is a build setting shared by every installation;
// changing it makes every stored PIN unusable. Neither the pepper nor any PIN
// is ever logged or shown.
import { buildSettings } from "../platform/buildSettings";

/** Shorter PINs are refused when a PIN is set; any characters count. */
export const PIN_MIN_LENGTH = 4;

const SALT_BYTES = 16;

function toHex(bytes: Uint8Array): string {
  return Array.from(bytes, (byte) => byte.toString(16).padStart(2, "0")).join("");
}

/** 16 random bytes as 32 lower-case hexadecimal characters; drawn afresh whenever a PIN is set. */
export function newPinSalt(): string {
  return toHex(crypto.getRandomValues(new Uint8Array(SALT_BYTES)));
}

/** The digest of the PIN exactly as passed (callers trim it), as 64 lower-case hex characters. */
export async function hashPin(pin: string, salt: string): Promise<string> {
  const text = `${salt}:${pin}:${buildSettings.pinPepper}`;
  const digest = await crypto.subtle.digest("SHA-256", new TextEncoder().encode(text));
  return toHex(new Uint8Array(digest));
}

export async function verifyPin(
  profile: { readonly pinSalt: string; readonly pinHash: string },
  pin: string,
): Promise<boolean> {
  return (await hashPin(pin, profile.pinSalt)) === profile.pinHash;
}

/** The PIN as it is hashed, both when it is set and when it is typed to sign in. */
export function normalizePin(pin: string | null | undefined): string {
  return (pin ?? "").trim();
}

/** Long enough to be set, counting characters rather than UTF-16 units. */
export function isPinLongEnough(pin: string): boolean {
  return [...pin].length >= PIN_MIN_LENGTH;
}
