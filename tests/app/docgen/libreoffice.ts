// LibreOffice run headless, as the document tests open generated files.
import { execFileSync } from "node:child_process";
import path from "node:path";
import { pathToFileURL } from "node:url";

/**
 * Converts the documents to PDF in `workDir`/pdf, each named as its source
 * with ".pdf"; returns that folder.
 */
export function convertToPdf(workDir: string, files: readonly string[]): string {
  const pdfDir = path.join(workDir, "pdf");
  // A private profile keeps parallel runs and the user's own settings apart.
  const profile = pathToFileURL(path.join(workDir, "profile")).href;
  execFileSync(
    "libreoffice",
    [`-env:UserInstallation=${profile}`, "--headless", "--convert-to", "pdf", "--outdir", pdfDir, ...files],
    { encoding: "utf8", maxBuffer: 32 * 1024 * 1024 },
  );
  return pdfDir;
}
