// Pure readers of the case records: logo data URLs, branches, practice areas.
import { describe, expect, it } from "vitest";
import { decodedBase64Size, parseLogoDataUrl } from "../../../app/data/firm";
import { parsePracticeArea, parsePracticeSwitching } from "../../../app/data/practice";
import {
  isServiceBranch,
  normalizeServiceBranch,
  serviceBranchLabel,
} from "../../../app/data/serviceBranches";

describe("parseLogoDataUrl", () => {
  it.each([
    ["data:image/png;base64,iVBORw==", { mimeType: "image/png", base64: "iVBORw==" }],
    ["  Data:Image/JPG ;BASE64,/9j/\r\n4AAQ  ", { mimeType: "image/jpeg", base64: "/9j/4AAQ" }],
    ["data: image/svg+xml ;base64,PHN2Zz4=", { mimeType: "image/svg+xml", base64: "PHN2Zz4=" }],
    ["data:image/webp;base64,UklGRg", { mimeType: "image/webp", base64: "UklGRg" }],
    ["data:image/gif;base64,R0lGOD", null],
    ["data:image/png,iVBORw==", null],
    ["data:image/png;base64,", null],
    ["data:image/png;base64,iV?BOR", null],
    ["image/png;base64,iVBORw==", null],
  ])("reads %j", (dataUrl, expected) => {
    expect(parseLogoDataUrl(dataUrl)).toEqual(expected);
  });

  it("counts decoded bytes exactly, padding included", () => {
    for (const bytes of [1, 2, 3, 4, 5, 524287, 524288, 524289]) {
      expect(decodedBase64Size(Buffer.alloc(bytes).toString("base64")), String(bytes)).toBe(bytes);
    }
  });
});

describe("service branches", () => {
  it.each([
    ["self_serve", "self_serve"],
    [" file_family ", "file_family"],
    ["firm", "firm_retained"],
    [null, "firm_retained"],
    [undefined, "firm_retained"],
    ["SELF_SERVE", "firm_retained"],
  ])("normalizes %j to %s", (stored, branch) => {
    expect(normalizeServiceBranch(stored)).toBe(branch);
  });

  it("knows exactly the three ids and their labels", () => {
    expect(
      ["self_serve", "file_family", "firm_retained", " self_serve", "firm"].map(isServiceBranch),
    ).toEqual([true, true, true, false, false]);
    expect(
      ["self_serve", "file_family", "firm_retained"].map((id) =>
        serviceBranchLabel(normalizeServiceBranch(id)),
      ),
    ).toEqual(["Self-serve", "File family law", "Firm"]);
  });
});

describe("practice areas", () => {
  it.each([
    ["contract", "contract"],
    ["criminal", "criminal"],
    ["Family", "family"],
    ["tax", "family"],
    [null, "family"],
  ])("reads the stored area %j as %s", (stored, area) => {
    expect(parsePracticeArea(stored)).toBe(area);
  });

  it.each([
    ["true", true],
    ["TRUE", false],
    ["1", false],
    [null, false],
  ])("allows switching for %j only when exactly true", (stored, allowed) => {
    expect(parsePracticeSwitching(stored)).toBe(allowed);
  });
});
