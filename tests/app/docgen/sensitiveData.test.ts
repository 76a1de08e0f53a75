// Which numbers keep a document from being produced: Social Security, card and
// account numbers are caught; the numbers a filing ordinarily carries are not.
import { describe, expect, it } from "vitest";
import {
  findSensitiveNumber,
  findSensitivePetitionValue,
  passesLuhn,
  sensitiveNumberMessage,
} from "../../../app/docgen/sensitiveData";

describe("findSensitiveNumber", () => {
  it.each([
    // Social Security numbers by their shape, whatever surrounds them.
    ["123-45-6789", "123-45-6789"],
    ["SSN: 123 45 6789 (petitioner)", "123 45 6789"],
    ["Husband 123–45–6789, wife none", "123–45–6789"],
    ["Child 1 123 45 6789", "123 45 6789"],
    ["123-45-6789 2015-01-01", "123-45-6789"],
    ["SSNs 123-45-6789,987-65-4321", "123-45-6789"],
    // Nine digits, or 3-2-4, after a cue.
    ["SSN 123456789", "123456789"],
    ["ssn#123456789", "123456789"],
    ["S.S.N. 123456789", "123456789"],
    ["SS# 123456789", "123456789"],
    ["Social Security No. 123456789", "123456789"],
    ["SOCIAL SECURITY NUMBER:\n123456789", "123456789"],
    ["Soc. Sec. 123456789", "123456789"],
  ])("catches the Social Security number in %j", (text, number) => {
    const hit = findSensitiveNumber(text);
    expect(hit?.kind).toBe("ssn");
    expect(hit === null ? "" : text.slice(hit.start, hit.end)).toBe(number);
  });

  it.each([
    // Card numbers pass the check digit, whole or grouped.
    ["Visa 4111 1111 1111 1111", "4111 1111 1111 1111"],
    ["4111-1111-1111-1111", "4111-1111-1111-1111"],
    ["5555555555554444 exp 12/27", "5555555555554444"],
    ["Amex 3782 822463 10005", "3782 822463 10005"],
    ["old card 4222222222222", "4222222222222"],
    ["Card 1 4111 1111 1111 1111", "4111 1111 1111 1111"],
    // Eight or more digits after an account cue, check digit or not.
    ["Account 12345678", "12345678"],
    ["Chase checking account #1234567890", "1234567890"],
    ["Acct. No. 1234-5678-90", "1234-5678-90"],
    ["ACCT#00123456", "00123456"],
    ["a/c 987654321", "987654321"],
    ["Routing number: 122105155", "122105155"],
    ["Routing and account numbers: 12345678901", "12345678901"],
    ["account no.\n0012 3456 789", "0012 3456 789"],
    ["401(k) account 5205550143", "5205550143"],
  ])("catches the card or account number in %j", (text, number) => {
    const hit = findSensitiveNumber(text);
    expect(hit?.kind).toBe("account");
    expect(hit === null ? "" : text.slice(hit.start, hit.end)).toBe(number);
  });

  it.each([
    // Dates.
    "Married 2015-06-20",
    "01/15/2024",
    "01-15-2024 and 15 01 2024",
    "January 15, 2024",
    "20240115",
    "Account opened 01-15-2024",
    "account opened 2024-01-15",
    "account opened 20240115",
    "Account opened 01-15-2024 10:30 AM",
    // Phone numbers.
    "(602) 555-0143",
    "602-555-0143 / 602 555 0144",
    "+1 602 555 0143",
    "+1 (602) 555-0143",
    "1-800-555-0143",
    "Account holder phone 602-555-0143",
    "acct contact +1 602 555 0143",
    "Served 2024-01-15 602-555-0143",
    // ZIP codes.
    "Phoenix, AZ 85004",
    "Tempe, AZ 85281-1234",
    "Tempe 85281 480-555-0199",
    // Card-length and passing the check digit, but grouped as a ZIP and a
    // phone number, or a date and one, are not a card.
    "Tempe AZ 85281 480 555 0103",
    "Called 01 15 2024 602 555 0101",
    "account mailing ZIP 85004-1234",
    // Case and bar numbers.
    "FC2024-001234",
    "FN2023-000123",
    "DR 2024-000123",
    "Account in FC2024-001234",
    "account for case DR 2024-000123",
    "Account in case D20231234",
    "Bar No. 012345",
    "State Bar of Arizona No. 021345",
    // Amounts.
    "$12,345,678.90",
    "account balance $12,345,678",
    "account balance $12345678",
    "account balance of 12,345,678.00",
    "account holds 1250000.00",
    // The last four digits alone.
    "xxx-xx-6789",
    "SSN: ***-**-6789",
    "SSN ending 6789",
    "Social Security number ending in 6789",
    "account ending in 1234",
    "Acct (last 4): 1234",
    "****1234",
    "Visa xxxx-xxxx-xxxx-1234",
    // Card-length runs that fail the check digit, without an account cue.
    "4111 1111 1111 1112",
    "1234567890123",
    // Digits that continue into a longer number.
    "1123-45-6789",
    "123-45-67890",
    "SSN 1234567890",
    "41111111111111111111",
    "Certified mail 4111 1111 1111 1111 2222",
    "Certified mail 2222 4111 1111 1111 1111",
    // A placeholder no Social Security number can be.
    "SSN 000-00-0000",
    // Words that only start like a cue.
    "Accountant fee 12345678",
  ])("lets %j through", (text) => {
    expect(findSensitiveNumber(text)).toBeNull();
  });

  it("answers the first number in the text, by position", () => {
    const text = "Account 12345678; SSN 123-45-6789";
    expect(findSensitiveNumber(text)).toEqual({ kind: "account", start: 8, end: 16 });
    expect(findSensitiveNumber("SSN 123-45-6789; Visa 4111111111111111")).toMatchObject({ kind: "ssn" });
  });

  it("answers nothing for text without a number", () => {
    expect(findSensitiveNumber("")).toBeNull();
    expect(findSensitiveNumber("Social Security number on the sensitive data sheet")).toBeNull();
  });

  it("checks card numbers by the mod-10 digit", () => {
    expect(passesLuhn("4111111111111111")).toBe(true);
    expect(passesLuhn("378282246310005")).toBe(true);
    expect(passesLuhn("4111111111111112")).toBe(false);
  });
});

describe("findSensitivePetitionValue", () => {
  const draft = (values: Record<string, unknown>): string =>
    JSON.stringify({ marriageDate: "2015-06-20", ...values });

  it.each([
    {
      name: "a child's row",
      values: {
        children: [
          { name: "Lucia Lopez", dob: "2017-02-03", residenceAddress: "" },
          { name: "Mateo Lopez", dob: "2019-11-30", residenceAddress: "SSN 123456789" },
        ],
      },
      entry: "Petition: child 2",
      kind: "ssn",
    },
    {
      name: "an entry of a list the catalogue does not declare",
      values: {
        communityProperty: [
          { description: "House at 12 Palo Verde Court", value: "350000" },
          { description: "Wells Fargo savings account 9876543210" },
        ],
      },
      entry: "Petition: community property item 2",
      kind: "account",
    },
    {
      name: "a plain text entry in a list",
      values: { communityDebts: ["Visa 4111 1111 1111 1111"] },
      entry: "Petition: community debts item 1",
      kind: "account",
    },
    {
      name: "a declared field, by the name its editor shows",
      values: { formerName: "Anna Garcia 123-45-6789" },
      entry: "Petition: Former Name Restoration",
      kind: "ssn",
    },
    {
      name: "a number typed without quotes",
      values: { cardOnFile: 4111111111111111 },
      entry: "Petition: card on file",
      kind: "account",
    },
  ])("names $name", ({ values, entry, kind }) => {
    expect(findSensitivePetitionValue(draft(values))).toMatchObject({ entry, hit: { kind } });
  });

  it("answers the first entry in the draft's order", () => {
    const json = JSON.stringify({
      formerName: "Anna Garcia",
      childPersons: "Anna Lopez, acct 12345678",
      children: [{ name: "SSN 123456789", dob: "", residenceAddress: "" }],
    });
    expect(findSensitivePetitionValue(json)?.entry).toBe("Petition: Persons children lived with");
  });

  it.each(["{broken", "", "[]", '"SSN 123456789"', '["SSN 123456789"]', "null"])(
    "passes over a draft that is not a JSON object: %j",
    (json) => {
      expect(findSensitivePetitionValue(json)).toBeNull();
    },
  );

  it("finds nothing in a draft with dates, addresses and last four digits only", () => {
    const json = draft({
      children: [
        { name: "Lucia Lopez", dob: "2017-02-03", residenceAddress: "12 Palo Verde Court\nTempe, AZ 85281" },
      ],
      childAddresses: "12 Palo Verde Court\nTempe, AZ 85281-1234",
      communityProperty: [{ description: "Checking account ending in 4321", value: "$12,500.00" }],
    });
    expect(findSensitivePetitionValue(json)).toBeNull();
  });
});

describe("sensitiveNumberMessage", () => {
  it.each([
    [
      "ssn" as const,
      "Client mailing street holds what looks like a Social Security number. Arizona filings may show only its last four digits; put the full number on the sensitive data sheet.",
    ],
    [
      "account" as const,
      "Client mailing street holds what looks like a card or account number. Arizona filings may show only its last four digits; put the full number on the sensitive data sheet.",
    ],
  ])("words the %s refusal", (kind, message) => {
    expect(sensitiveNumberMessage("Client mailing street", kind)).toBe(message);
  });
});
