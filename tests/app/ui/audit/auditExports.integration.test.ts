// The three audit exports read back by programs other than their writers:
// csv-parse for the CSV, LibreOffice for the workbook, pdftotext for the PDF.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { parse } from "csv-parse/sync";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import {
  AUDIT_CSV_HEADER,
  auditCsvFile,
  auditPdfFile,
  auditXlsxFile,
  type AuditExportFile,
} from "../../../../app/ui/audit/auditExports";
import type { AuditExportRow } from "../../../../app/ui/audit/auditRules";

const GENERATED: AuditExportRow = {
  timestamp: "2025-03-10T12:00:00.000Z",
  actor: "Margaret Hollis",
  action: "Document generated",
  caseTitle: 'Ana "Annie" Ruiz v. Tom Ruiz',
  caseId: "5a1f6c1e-2d3b-4e5f-8a9b-0c1d2e3f4a5b",
  templateVersion: "2",
  clauseUseCount: 7,
  details: '{"templateVersion":2,"clauseUseCount":7,\n"fileName":"NOA_Ruiz, Ruiz.docx"}',
};

const DELETED: AuditExportRow = {
  timestamp: "2025-03-09T08:30:00.000Z",
  actor: "Lee Park",
  action: "Case deleted",
  caseTitle: "—",
  caseId: "",
  templateVersion: "",
  clauseUseCount: 0,
  details: '{"caseId":"x","caseTitle":"Garcia v. Garcia"}',
};

const ROWS = [GENERATED, DELETED];

/** The rows as the screen hands them over: chunk by chunk, as the store reads them. */
async function* inChunks<T>(rows: readonly T[], size: number): AsyncGenerator<T[]> {
  for (let at = 0; at < rows.length; at += size) yield rows.slice(at, at + size);
}

let workDir = "";

beforeAll(() => {
  workDir = mkdtempSync(path.join(tmpdir(), "scrivane-audit-exports-"));
});

afterAll(() => {
  if (workDir !== "") rmSync(workDir, { recursive: true, force: true });
});

async function bytesOf(file: Promise<AuditExportFile> | AuditExportFile): Promise<Uint8Array> {
  return new Uint8Array(await (await file).blob.arrayBuffer());
}

function run(command: string, args: string[]): string {
  return execFileSync(command, args, { encoding: "utf8", maxBuffer: 64 * 1024 * 1024 });
}

describe("CSV", () => {
  it("reads back as the header and one record per row, every field intact", async () => {
    const file = await auditCsvFile(ROWS);
    expect(file.fileName).toBe("audit-log.csv");
    expect(file.mimeType).toBe("text/csv;charset=utf-8");
    const bytes = await bytesOf(file);
    const text = new TextDecoder().decode(bytes);
    expect(bytes[0]).not.toBe(0xef); // no byte-order mark
    expect(text.startsWith(`${AUDIT_CSV_HEADER}\n"`)).toBe(true);
    expect(text.endsWith("\n")).toBe(false);
    expect(text).toContain('"Ana ""Annie"" Ruiz v. Tom Ruiz"');

    const records = parse(text, { relax_quotes: false }) as string[][];
    expect(records).toEqual([
      [
        "timestamp",
        "actor",
        "action",
        "case_title",
        "case_id",
        "template_version",
        "clause_use_count",
        "details_json",
      ],
      [
        GENERATED.timestamp,
        GENERATED.actor,
        GENERATED.action,
        GENERATED.caseTitle,
        GENERATED.caseId,
        "2",
        "7",
        GENERATED.details,
      ],
      [DELETED.timestamp, DELETED.actor, DELETED.action, "—", "", "", "0", DELETED.details],
    ]);
  });

  it("is the same file whether the rows come at once or chunk by chunk", async () => {
    const many = Array.from({ length: 25 }, (_, index) => ({ ...GENERATED, caseId: `case-${index}` }));
    const whole = new TextDecoder().decode(await bytesOf(auditCsvFile(many)));
    expect(new TextDecoder().decode(await bytesOf(auditCsvFile(inChunks(many, 7))))).toBe(whole);
    expect(new TextDecoder().decode(await bytesOf(auditCsvFile(inChunks([], 7))))).toBe(AUDIT_CSV_HEADER);
  });

  it("holds only the header line when nothing is shown", async () => {
    expect(new TextDecoder().decode(await bytesOf(auditCsvFile([])))).toBe(AUDIT_CSV_HEADER);
  });
});

describe("XLSX in LibreOffice", () => {
  // LibreOffice writes a CSV of the first sheet, quoting only text cells, so a
  // number cell shows as a bare number and a text cell as quoted text.
  function convert(name: string, bytes: Uint8Array): string {
    const source = path.join(workDir, `${name}.xlsx`);
    writeFileSync(source, bytes);
    const profile = pathToFileURL(path.join(workDir, "profile")).href;
    run("libreoffice", [
      `-env:UserInstallation=${profile}`,
      "--headless",
      "--convert-to",
      // Field separator, text delimiter, UTF-8, first line, then "quote all text cells".
      "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,true",
      "--outdir",
      workDir,
      source,
    ]);
    return readFileSync(path.join(workDir, `${name}.csv`), "utf8");
  }

  it("opens as one sheet with the row keys as header, texts as text and the count as a number", async () => {
    const file = await auditXlsxFile(ROWS);
    expect(file.fileName).toBe("audit-log.xlsx");
    expect(file.mimeType).toBe("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
    const csv = convert("rows", await bytesOf(file)).replace(/\r?\n$/, "");
    const records = parse(csv) as string[][];
    expect(records[0]).toEqual([
      "timestamp",
      "actor",
      "action",
      "caseTitle",
      "caseId",
      "templateVersion",
      "clauseUseCount",
      "details",
    ]);
    expect(records.slice(1)).toEqual([
      [
        GENERATED.timestamp,
        GENERATED.actor,
        GENERATED.action,
        GENERATED.caseTitle,
        GENERATED.caseId,
        "2",
        "7",
        GENERATED.details,
      ],
      [DELETED.timestamp, DELETED.actor, DELETED.action, "—", "", "", "0", DELETED.details],
    ]);
    // Text cells come out quoted; the clause count, a number cell, does not, while
    // the version "2" does, being text.
    const firstDataLine = csv.split("\n")[1] ?? "";
    expect(firstDataLine).toContain('"2",7,"{');
  }, 120_000);

  it("keeps texts XML cannot hold as they are, whatever chunk they come in", async () => {
    const hard: AuditExportRow = {
      ...DELETED,
      actor: "Ana <Ruiz> & Co 😀",
      caseTitle: "tab\there, bell\u0007, _x0041_ stays",
      details: '{"note":"a\u0001b"}',
    };
    const csv = convert("hard", await bytesOf(auditXlsxFile(inChunks([GENERATED, hard, DELETED], 2))));
    const records = parse(csv.replace(/\r?\n$/, "")) as string[][];
    expect(records.map((record) => record[4])).toEqual(["caseId", GENERATED.caseId, "", ""]);
    expect(records[2]?.slice(1, 4)).toEqual([hard.actor, hard.action, hard.caseTitle]);
    expect(records[2]?.[7]).toBe(hard.details);
  }, 120_000);

  it("holds no cells at all when nothing is shown", async () => {
    const csv = convert("empty", await bytesOf(auditXlsxFile([])));
    expect(csv.trim()).toBe("");
  }, 120_000);
});

describe("PDF through pdftotext", () => {
  function pdfText(name: string, bytes: Uint8Array, page?: number): string {
    const source = path.join(workDir, `${name}.pdf`);
    writeFileSync(source, bytes);
    const pages = page === undefined ? [] : ["-f", String(page), "-l", String(page)];
    return run("pdftotext", ["-layout", ...pages, source, "-"]);
  }

  it("is an A4 landscape page with the title, the head row and the version as v2", async () => {
    const file = await auditPdfFile(ROWS);
    expect(file.fileName).toBe("audit-log.pdf");
    const text = pdfText("rows", await bytesOf(file));
    expect(text).toContain("Scrivane Audit Log");
    expect(text).toMatch(/Timestamp\s+Actor\s+Action\s+Case\s+Case ID\s+Template/);
    const generatedLine = text.split("\n").find((line) => line.includes(GENERATED.timestamp)) ?? "";
    expect(generatedLine).toMatch(/Document generated.*5a1f6c1e-2d3b-4e5f-8a9b-0c1d2e3f4a5b\s+v2\s*$/);
    const deletedLine = text.split("\n").find((line) => line.includes(DELETED.timestamp)) ?? "";
    expect(deletedLine).toMatch(/Case deleted/);
    expect(deletedLine).not.toMatch(/v\d/);
    const info = run("pdfinfo", [path.join(workDir, "rows.pdf")]);
    expect(info).toMatch(/Pages:\s+1\n/);
    // A4 landscape: 842 × 595 points.
    expect(info).toMatch(/Page size:\s+841\.89 x 595\.28 pts \(A4\)/);
    expect(info).toMatch(/Producer:.*jsPDF/);
    const fonts = run("pdffonts", [path.join(workDir, "rows.pdf")]);
    expect(fonts).toContain("Helvetica");
  }, 60_000);

  it("spills 2,000 entries onto further pages, the head row repeated", async () => {
    const many = Array.from({ length: 2000 }, (_, index) => ({
      ...GENERATED,
      caseId: `case-${String(index).padStart(4, "0")}`,
    }));
    const bytes = await bytesOf(auditPdfFile(many));
    const all = pdfText("many", bytes);
    const pages = Number(/Pages:\s+(\d+)/.exec(run("pdfinfo", [path.join(workDir, "many.pdf")]))?.[1]);
    expect(pages).toBeGreaterThan(1);
    expect(all.split("\f").filter((page) => page.trim() !== "")).toHaveLength(pages);
    expect(pdfText("many", bytes, 2)).toMatch(/Timestamp\s+Actor\s+Action/);
    expect(all).toContain("case-0000");
    expect(all).toContain("case-1999");
    // The title is drawn once, on the first page.
    expect(all.split("Scrivane Audit Log")).toHaveLength(2);
  }, 120_000);

  it("lays out the same pages whether the table is made in one part or several", async () => {
    // Titles of several lengths make rows of one and two lines, so page breaks fall unevenly.
    const many = Array.from({ length: 700 }, (_, index) => ({
      ...GENERATED,
      caseTitle: index % 7 === 0 ? `${"Hollis-Fairbanks ".repeat(6)}${index}` : `Ruiz v. Ruiz ${index}`,
      caseId: `case-${String(index).padStart(4, "0")}`,
    }));
    const onePart = await bytesOf(auditPdfFile(many, 1000));
    const parts = await bytesOf(auditPdfFile(inChunks(many, 64), 100));
    const onePartPages = pdfText("one-part", onePart).split("\f");
    const partsPages = pdfText("parts", parts).split("\f");
    expect(onePartPages.length).toBeGreaterThan(20);
    expect(partsPages).toEqual(onePartPages);
    // Every entry once, in order.
    const ids = [...partsPages.join("").matchAll(/case-(\d{4})/g)].map((match) => Number(match[1]));
    expect(ids).toEqual(many.map((_, index) => index));
    // And drawn alike: head rows and stripes included.
    const pictures = (name: string) => {
      run("pdftoppm", [
        "-r",
        "24",
        "-gray",
        path.join(workDir, `${name}.pdf`),
        path.join(workDir, `${name}-page`),
      ]);
      return readdirSync(workDir)
        .filter((file) => file.startsWith(`${name}-page`))
        .sort()
        .map((file) => readFileSync(path.join(workDir, file)).toString("base64"));
    };
    const severalParts = pictures("parts");
    const single = pictures("one-part");
    expect(severalParts).toHaveLength(single.length);
    expect(
      severalParts.findIndex((page, at) => page !== single[at]),
      "first page drawn differently",
    ).toBe(-1);
  }, 120_000);

  it("keeps its title and head row when nothing is shown", async () => {
    const text = pdfText("empty", await bytesOf(auditPdfFile([])));
    expect(text).toContain("Scrivane Audit Log");
    expect(text).toMatch(/Timestamp\s+Actor\s+Action\s+Case\s+Case ID\s+Template/);
  }, 60_000);
});
