// The "Save as PDF" wrapper at the edge of the native core: what it sends,
// which answers it trusts, and that every failure comes back as a sentence
// rather than a rejection. The bridge is a test double; the integration test
// beside this one converts through the real core.
import { describe, expect, it, vi } from "vitest";
import type { ScrivaneBridge } from "../../../app/platform/bridge";
import {
  PDF_DOCUMENT_LIMIT_BYTES,
  PDF_DOCUMENT_TOO_LARGE,
  PDF_NEEDS_DESKTOP,
  PDF_UNREADABLE_ANSWER,
  bytesToBase64,
  pdfAvailabilityFrom,
  pdfExportAvailability,
  pdfSaveOutcomeFrom,
  saveDocumentAsPdf,
} from "../../../app/platform/pdfExport";

const NEEDS_LIBREOFFICE =
  "Saving as PDF needs LibreOffice Writer. Install the package libreoffice-writer-nogui and try again.";

function installCoreDouble(answer: (op: string) => Promise<unknown>): { op: string; args: unknown }[] {
  const calls: { op: string; args: unknown }[] = [];
  const bridge: ScrivaneBridge = {
    desktop: true,
    invoke: (op, args) => {
      calls.push({ op, args });
      return answer(op);
    },
    listen: () => () => {},
  };
  vi.stubGlobal("window", { __SCRIVANE__: bridge });
  return calls;
}

/** Bytes of every value, in an order that is not a simple run. */
function sampleBytes(length: number): Uint8Array {
  return Uint8Array.from({ length }, (_, i) => (i * 7919 + (i >> 8)) & 0xff);
}

describe("the document's bytes as base64", () => {
  // A megabyte: more than one call's arguments may hold, were the bytes ever spread into one.
  it.each([0, 1, 2, 3, 4, 3 * 8192 - 1, 3 * 8192, 3 * 8192 + 1, 3 * 8192 + 2, 1_000_003])(
    "encodes %i bytes exactly as a whole-buffer encoder does",
    (length) => {
      const bytes = sampleBytes(length);
      expect(bytesToBase64(bytes)).toBe(Buffer.from(bytes).toString("base64"));
    },
  );
});

describe("the save's answer", () => {
  it("takes a full answer", () => {
    const answer = {
      saved: true,
      fileName: "Petition (1).pdf",
      folder: "/home/ana/Downloads",
      elapsedMs: 2140,
    };
    expect(pdfSaveOutcomeFrom(answer)).toEqual(answer);
  });

  it.each([
    { case: "no folder", answer: { saved: true, fileName: "a.pdf", elapsedMs: 1 } },
    { case: "an empty file name", answer: { saved: true, fileName: "", folder: "/d", elapsedMs: 1 } },
    { case: "a time that is text", answer: { saved: true, fileName: "a.pdf", folder: "/d", elapsedMs: "1" } },
    {
      case: "saved that is not true",
      answer: { saved: "yes", fileName: "a.pdf", folder: "/d", elapsedMs: 1 },
    },
    { case: "null", answer: null },
    { case: "a list", answer: [] },
  ])("reads $case as not saved", ({ answer }) => {
    expect(pdfSaveOutcomeFrom(answer)).toEqual({ saved: false, reason: PDF_UNREADABLE_ANSWER });
  });
});

describe("the availability answer", () => {
  it.each([
    { case: "available", answer: { available: true }, read: { available: true } },
    {
      case: "LibreOffice missing",
      answer: { available: false, reason: NEEDS_LIBREOFFICE },
      read: { available: false, reason: NEEDS_LIBREOFFICE },
    },
    {
      case: "no reason given",
      answer: { available: false },
      read: { available: false, reason: PDF_UNREADABLE_ANSWER },
    },
    {
      case: "available as text",
      answer: { available: "true" },
      read: { available: false, reason: PDF_UNREADABLE_ANSWER },
    },
    { case: "nothing", answer: undefined, read: { available: false, reason: PDF_UNREADABLE_ANSWER } },
  ])("reads $case", ({ answer, read }) => {
    expect(pdfAvailabilityFrom(answer)).toEqual(read);
  });
});

describe("saving as PDF", () => {
  it("sends the file name and the bytes as base64, and answers what the core saved", async () => {
    const saved = { saved: true, fileName: "Petition.pdf", folder: "/home/ana/Downloads", elapsedMs: 900 };
    const calls = installCoreDouble(() => Promise.resolve(saved));
    const bytes = sampleBytes(5000);
    await expect(saveDocumentAsPdf("Petition.docx", bytes)).resolves.toEqual(saved);
    expect(calls).toEqual([
      {
        op: "pdf_export:save",
        args: { fileName: "Petition.docx", data: Buffer.from(bytes).toString("base64") },
      },
    ]);
  });

  it.each([
    { case: "the core's sentence", rejection: NEEDS_LIBREOFFICE, reason: NEEDS_LIBREOFFICE },
    {
      case: "an error's message",
      rejection: new Error("scrivane-ipc exited"),
      reason: "scrivane-ipc exited",
    },
    { case: "nothing readable", rejection: { code: 7 }, reason: PDF_UNREADABLE_ANSWER },
  ])("turns a rejection with $case into a reason to show", async ({ rejection, reason }) => {
    installCoreDouble(() => Promise.reject(rejection));
    await expect(saveDocumentAsPdf("Petition.docx", sampleBytes(10))).resolves.toEqual({
      saved: false,
      reason,
    });
    await expect(pdfExportAvailability()).resolves.toEqual({ available: false, reason });
  });

  it("refuses a document over the limit without sending it", async () => {
    const calls = installCoreDouble(() => Promise.resolve(null));
    const outcome = await saveDocumentAsPdf("Huge.docx", new Uint8Array(PDF_DOCUMENT_LIMIT_BYTES + 1));
    expect(outcome).toEqual({ saved: false, reason: PDF_DOCUMENT_TOO_LARGE });
    expect(calls).toEqual([]);
  });

  it("outside the desktop app answers that it cannot, for both calls", async () => {
    vi.stubGlobal("window", {});
    await expect(saveDocumentAsPdf("Petition.docx", sampleBytes(10))).resolves.toEqual({
      saved: false,
      reason: PDF_NEEDS_DESKTOP,
    });
    await expect(pdfExportAvailability()).resolves.toEqual({ available: false, reason: PDF_NEEDS_DESKTOP });
  });
});
