// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import {
  GUEST_PROFILE_ID,
  SESSION_STORAGE_KEY,
  actorRosterId,
  clearSessionRecord,
  isGuestProfile,
  newGuestProfile,
  parseSessionRecord,
  readSessionRecord,
  writeSessionRecord,
  type SessionStorage,
} from "../../../app/data/session";

describe("the remembered session", () => {
  afterEach(() => localStorage.clear());

  it.each<[string | null, ReturnType<typeof parseSessionRecord>]>([
    ['{"kind":"guest"}', { kind: "guest" }],
    ['{"kind":"guest","profileId":"p1"}', { kind: "guest" }],
    ['{"kind":"profile","profileId":"p1"}', { kind: "profile", profileId: "p1" }],
    // Written before `kind` existed.
    ['{"profileId":"p1"}', { kind: "profile", profileId: "p1" }],
    ['{"profileId":""}', null],
    ['{"profileId":7}', null],
    ['{"kind":"profile"}', null],
    ['{"kind":"profile","profileId":7}', null],
    ['{"kind":"admin","profileId":"p1"}', null],
    ['["guest"]', null],
    ['"guest"', null],
    ["null", null],
    ["{not json", null],
    ["", null],
    [null, null],
  ])("reads %j as %j", (text, record) => {
    expect(parseSessionRecord(text)).toEqual(record);
  });

  it("keeps the record in local storage under its versioned key until cleared", () => {
    writeSessionRecord({ kind: "profile", profileId: "p1" });
    expect(JSON.parse(localStorage.getItem(SESSION_STORAGE_KEY) ?? "null")).toEqual({
      kind: "profile",
      profileId: "p1",
    });
    expect(readSessionRecord()).toEqual({ kind: "profile", profileId: "p1" });

    writeSessionRecord({ kind: "guest" });
    expect(readSessionRecord()).toEqual({ kind: "guest" });

    clearSessionRecord();
    expect(localStorage.getItem(SESSION_STORAGE_KEY)).toBeNull();
    expect(readSessionRecord()).toBeNull();
  });

  it("treats storage that refuses access as no session, without failing", () => {
    const refusing: SessionStorage = {
      getItem: () => {
        throw new DOMException("denied", "SecurityError");
      },
      setItem: () => {
        throw new DOMException("full", "QuotaExceededError");
      },
      removeItem: () => {
        throw new DOMException("denied", "SecurityError");
      },
    };
    expect(readSessionRecord(refusing)).toBeNull();
    expect(() => writeSessionRecord({ kind: "guest" }, refusing)).not.toThrow();
    expect(() => clearSessionRecord(refusing)).not.toThrow();
    expect(readSessionRecord(null)).toBeNull();
  });
});

describe("the guest profile", () => {
  it("is a staff member named Guest, stamped when guest mode began, with no PIN", () => {
    expect(newGuestProfile("2025-03-04T16:05:09.123Z")).toEqual({
      id: GUEST_PROFILE_ID,
      name: "Guest",
      role: "staff",
      barNumber: "",
      email: "",
      initials: "GS",
      pinSalt: "",
      pinHash: "",
      isAdmin: true,
      createdAt: "2025-03-04T16:05:09.123Z",
    });
    expect(GUEST_PROFILE_ID).toBe("scrivane-guest");
    expect(newGuestProfile().createdAt).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
  });

  it("is never recorded as an actor", () => {
    expect(isGuestProfile(newGuestProfile())).toBe(true);
    expect(actorRosterId(newGuestProfile())).toBeNull();
    expect(actorRosterId(null)).toBeNull();
    expect(isGuestProfile({ id: "p1" })).toBe(false);
    expect(actorRosterId({ id: "p1" })).toBe("p1");
  });
});
