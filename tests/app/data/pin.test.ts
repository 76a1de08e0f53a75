import { createHash } from "node:crypto";
import { describe, expect, it } from "vitest";
import { hashPin, isPinLongEnough, newPinSalt, normalizePin, verifyPin } from "../../../app/data/pin";

// Worked out here independently of the code under test, so the stored format
// (salt ":" PIN ":" pepper, one SHA-256, lower-case hex) cannot drift: a
// change would lock every existing profile out.
function referenceHash(text: string): string {
  return createHash("sha256").update(text, "utf8").digest("hex");
}

describe("PIN hashing", () => {
  const salt = "00112233445566778899aabbccddeeff";

  it.each(["2580", "plum", "  0042 ", "çà🔑"])(
    "hashes %j as SHA-256 of salt:PIN:marrowquill-v1",
    async (pin) => {
      const hash = await hashPin(pin, salt);
      expect(hash).toBe(referenceHash(`${salt}:${pin}:marrowquill-v1`));
      expect(hash).toMatch(/^[0-9a-f]{64}$/);
    },
  );

  it("draws a fresh 32-character lower-case hex salt each time", () => {
    const salts = Array.from({ length: 20 }, () => newPinSalt());
    for (const drawn of salts) expect(drawn).toMatch(/^[0-9a-f]{32}$/);
    expect(new Set(salts).size).toBe(salts.length);
  });

  it("gives the same PIN different hashes under different salts", async () => {
    const [first, second] = [newPinSalt(), newPinSalt()];
    expect(await hashPin("2580", first)).not.toBe(await hashPin("2580", second));
  });

  it("verifies only the PIN the hash was made from, exactly as passed", async () => {
    const profile = { pinSalt: salt, pinHash: await hashPin("2580", salt) };
    expect(await verifyPin(profile, "2580")).toBe(true);
    expect(await verifyPin(profile, "2581")).toBe(false);
    expect(await verifyPin(profile, " 2580")).toBe(false);
    expect(await verifyPin({ ...profile, pinSalt: newPinSalt() }, "2580")).toBe(false);
    expect(await verifyPin({ pinSalt: "", pinHash: "" }, "")).toBe(false);
  });

  it("trims PINs and counts characters, not code units, for the minimum length", () => {
    expect(normalizePin("  2580\t")).toBe("2580");
    expect(normalizePin(undefined)).toBe("");
    expect(isPinLongEnough("abc")).toBe(false);
    expect(isPinLongEnough("abcd")).toBe(true);
    expect(isPinLongEnough("🔑🔑")).toBe(false);
    expect(isPinLongEnough("🔑🔑🔑🔑")).toBe(true);
  });
});
