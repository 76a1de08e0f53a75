// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { buildDocument, downloadFile } from "../../../app/docgen/generate";
import { DOCX_MIME_TYPE } from "../../../app/docgen/package";
import { ROSTER, form } from "./fixtures";

describe("download", () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  it("hands the bytes to the web view under the generated name and releases the URL afterwards", async () => {
    vi.useFakeTimers();
    // jsdom has no object URLs; these two stand in for the web view's.
    const created: Blob[] = [];
    const revoked: string[] = [];
    vi.stubGlobal("URL", {
      ...URL,
      createObjectURL: (blob: Blob) => {
        created.push(blob);
        return "blob:scrivane/1";
      },
      revokeObjectURL: (url: string) => revoked.push(url),
    });
    const clicks: { href: string; download: string; attached: boolean }[] = [];
    document.addEventListener("click", (event) => {
      const link = event.target as HTMLAnchorElement;
      clicks.push({ href: link.href, download: link.download, attached: link.isConnected });
      event.preventDefault();
    });

    const built = buildDocument({
      templateType: "nsc",
      form: form({ respondent: "Jo O'Neil" }),
      roster: ROSTER,
    });
    downloadFile(built.bytes, built.fileName, built.mimeType);

    expect(built.fileName).toBe("NSC_LOPEZ_ONEIL.docx");
    expect(clicks).toEqual([{ href: "blob:scrivane/1", download: "NSC_LOPEZ_ONEIL.docx", attached: true }]);
    expect(document.querySelectorAll("a")).toHaveLength(0);
    expect(created).toHaveLength(1);
    expect(created[0]?.type).toBe(DOCX_MIME_TYPE);
    expect(revoked).toEqual([]);
    vi.runAllTimers();
    expect(revoked).toEqual(["blob:scrivane/1"]);
    vi.useRealTimers();
    const content = await new Promise<ArrayBuffer>((resolve, reject) => {
      const reader = new FileReader();
      reader.onload = () => resolve(reader.result as ArrayBuffer);
      reader.onerror = () => reject(reader.error);
      reader.readAsArrayBuffer(created[0] as Blob);
    });
    expect(new Uint8Array(content)).toEqual(built.bytes);
    expect(built.clauseUsesJson).toBe('[{"clauseId":"nsc.body.comes-now","version":"1.0.0"}]');
    expect(built.templateVersion).toBe("1.1.0");
  });
});
