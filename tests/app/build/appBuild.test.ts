// The native core embeds the built files and serves them at scrivane://app/,
// answering unknown paths with index.html; this checks the layout it relies on.
import { mkdtemp, readdir, readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { JSDOM } from "jsdom";
import { build } from "vite";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { REPO_ROOT } from "../../support/ipcClient";

describe("application build", () => {
  let outDir = "";
  let indexHtml = "";
  let assets: string[] = [];

  beforeAll(async () => {
    outDir = await mkdtemp(path.join(tmpdir(), "scrivane-app-build-"));
    await build({
      configFile: path.join(REPO_ROOT, "vite.config.ts"),
      logLevel: "silent",
      build: { outDir, emptyOutDir: true },
    });
    indexHtml = await readFile(path.join(outDir, "index.html"), "utf8");
    assets = await readdir(path.join(outDir, "assets"));
  }, 120_000);

  afterAll(async () => {
    await rm(outDir, { recursive: true, force: true });
  });

  it("loads one entry script and one stylesheet by absolute paths; the PDF writer stays in a chunk of its own", () => {
    const { document } = new JSDOM(indexHtml).window;
    const entries = Array.from(document.querySelectorAll("script[src]"), (script) => script.getAttribute("src"));
    const sheets = Array.from(document.querySelectorAll('link[rel="stylesheet"]'), (link) => link.getAttribute("href"));
    const styles = assets.filter((name) => name.endsWith(".css"));
    expect(styles).toHaveLength(1);
    expect(sheets).toEqual([`/assets/${styles[0]}`]);
    expect(entries).toHaveLength(1);
    const entry = entries[0] ?? "";
    expect(entry).toMatch(/^\/assets\/index-[\w-]+\.js$/);
    expect(assets).toContain(entry.slice("/assets/".length));
    // The PDF writer loads only when a PDF export is asked for.
    const chunks = assets.filter((name) => name.endsWith(".js") && `/assets/${name}` !== entry);
    expect(chunks.some((name) => name.startsWith("auditPdf"))).toBe(true);
    expect(indexHtml).not.toMatch(/jspdf|auditPdf/i);
  });

  it("locks the built page to its own origin", () => {
    const { document } = new JSDOM(indexHtml).window;
    const meta = document.head.querySelector<HTMLMetaElement>('meta[http-equiv="Content-Security-Policy"]');
    expect(meta).not.toBeNull();
    const directives = new Map(
      (meta?.content ?? "").split(";").map((directive) => {
        const [name = "", ...sources] = directive.trim().split(/\s+/);
        return [name, sources.join(" ")];
      }),
    );
    expect(Object.fromEntries(directives)).toEqual({
      "default-src": "'self'",
      "script-src": "'self'",
      "style-src": "'self' 'unsafe-inline'",
      "img-src": "'self' data: blob:",
      "font-src": "'self' data:",
      "connect-src": "'self'",
      "object-src": "'none'",
      "base-uri": "'none'",
      "form-action": "'none'",
    });
    // The policy must come before any script so that it governs them all.
    const firstScript = document.querySelector("script");
    expect(firstScript).not.toBeNull();
    expect(meta?.compareDocumentPosition(firstScript as Node)).toBe(document.defaultView?.Node.DOCUMENT_POSITION_FOLLOWING);
  });
});
