// The generated documents opened by a real word processor: each .docx is
// converted to PDF by LibreOffice (headless) and its text read back with
// pdftotext, so layout faults that well-formed XML can hide (a missing
// header, clipped line numbers, a lost clause) show up here.
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { buildDocument } from "../../../app/docgen/generate";
import { ROSTER, form } from "./fixtures";
import { convertToPdf } from "./libreoffice";

const LONGEST_PETITION = JSON.stringify({
  marriageDate: "2015-06-20",
  marriageLocation: "Sedona, Arizona",
  hasChildren: true,
  children: [
    { name: "Lucia Lopez", dob: "2017-02-03", residenceAddress: "12 Palo Verde Court\nTempe, AZ 85281" },
    { name: "Mateo O'Brien & <Co>", dob: "2019-11-30", residenceAddress: "" },
  ],
  communityWaste: true,
  formerName: "Anna García",
  childAddresses: "12 Palo Verde Court\nTempe, AZ 85281",
  childPersons: "Anna Lopez\n12 Palo Verde Court",
  verificationType: "verification",
});

const DOCUMENTS = {
  noa: { templateType: "noa" },
  nsc: { templateType: "nsc" },
  withdrawal: { templateType: "withdrawal", formFields: { clientPhone: "" } },
  petition: { templateType: "petition", formFields: { petitionDraftJson: LONGEST_PETITION } },
  letter: { templateType: "wdletter", letterFields: { letterDate: "2026-05-04", clientFirstName: "Anna" } },
  plainLetter: { templateType: "wdletter", letterFields: { includeLetterhead: "false" } },
} as const;
type DocumentKey = keyof typeof DOCUMENTS;

let workDir = "";
const pdfOf = (key: DocumentKey) => path.join(workDir, "pdf", `${key}.pdf`);

function run(command: string, args: readonly string[]): string {
  return execFileSync(command, args, { encoding: "utf8", maxBuffer: 32 * 1024 * 1024 });
}

function pageCount(key: DocumentKey): number {
  const match = /^Pages:\s+(\d+)/m.exec(run("pdfinfo", [pdfOf(key)]));
  return Number(match?.[1] ?? 0);
}

function pageText(key: DocumentKey, page: number): string {
  return run("pdftotext", ["-layout", "-f", String(page), "-l", String(page), pdfOf(key), "-"]);
}

/**
 * The text a reader follows, page after page: the pleading paper's line
 * numbers and the page-number footer taken out, white space made single
 * spaces.
 */
function flatText(key: DocumentKey): string {
  const pages: string[] = [];
  for (let page = 1; page <= pageCount(key); page += 1) {
    const lines = pageText(key, page)
      .split("\n")
      .map((line) => line.replace(/^ ?\d{1,2}(?=\s|$)/, ""))
      .filter((line) => line.trim() !== "");
    pages.push(lines.slice(0, -1).join(" "));
  }
  return pages.join(" ").replace(/\s+/g, " ");
}

const flat = (text: string) => text.replace(/\s+/g, " ");

beforeAll(() => {
  workDir = mkdtempSync(path.join(tmpdir(), "scrivane-docs-"));
  const files = Object.entries(DOCUMENTS).map(([key, entry]) => {
    const built = buildDocument({
      templateType: entry.templateType,
      form: form("formFields" in entry ? entry.formFields : {}),
      roster: ROSTER,
      letterFields: "letterFields" in entry ? entry.letterFields : {},
    });
    const file = path.join(workDir, `${key}.docx`);
    writeFileSync(file, built.bytes);
    return file;
  });
  convertToPdf(workDir, files);
}, 180_000);

afterAll(() => {
  if (workDir !== "") rmSync(workDir, { recursive: true, force: true });
});

describe("in LibreOffice", () => {
  it.each(["noa", "nsc", "withdrawal", "petition"] as const)(
    "%s has the line numbers 1 to 28 down every page and a page number at the foot",
    (key) => {
      const pages = pageCount(key);
      expect(pages).toBeGreaterThan(0);
      for (let page = 1; page <= pages; page += 1) {
        const lines = pageText(key, page).split("\n");
        const margin = lines
          .map((line) => /^ ?(\d{1,2})(?:\s|$)/.exec(line)?.[1])
          .filter((number): number is string => number !== undefined)
          .map(Number);
        expect(margin, `${key} page ${page}`).toEqual(Array.from({ length: 28 }, (_, index) => index + 1));
        const footer = lines.filter((line) => line.trim() !== "").at(-1) ?? "";
        expect(footer.trim(), `${key} page ${page} footer`).toBe(String(page));
      }
    },
  );

  it("shows the notices' headings and clauses", () => {
    const noa = flatText("noa");
    for (const text of [
      "IN THE SUPERIOR COURT OF THE STATE OF ARIZONA",
      "IN AND FOR THE COUNTY OF MARICOPA",
      "NOTICE OF APPEARANCE",
      "COMES NOW MARGARET A. HOLLIS, Attorney at Law, and the law firm of Hollis & Reyes Family Law, PLLC, hereby gives notice that they have been retained on behalf of Petitioner, ANNA MARIA LOPEZ, to represent her in the above-referenced matter.",
      "It is respectfully requested that this Honorable Court direct the Clerk of the Maricopa County Superior Court to enter this appearance",
      "/s/ Margaret A. Hollis",
      "Honorable Maria Chen",
      "/s/ Lena Ortiz",
    ]) {
      expect(noa).toContain(flat(text));
    }
    const nsc = flatText("nsc");
    for (const title of ["NOTICE REQUIRING STRICT", "COMPLIANCE WITH ARIZONA", "RULES OF EVIDENCE"]) {
      expect(nsc).toContain(title);
    }
    expect(nsc).toContain(
      flat(
        "COMES NOW Petitioner, ANNA MARIA LOPEZ, pursuant to Rule 2(b)(1) of the Arizona Rules of Family Law Procedure and hereby notices this Honorable Court",
      ),
    );
    const withdrawal = flatText("withdrawal");
    expect(withdrawal).toContain("NOTICE OF WITHDRAW AS");
    expect(withdrawal).toContain("ATTORNEY OF RECORD");
    expect(withdrawal).toContain("Petitioner's telephone number is _______________.");
    expect(withdrawal).toContain(
      flat(
        "Respondent has received a copy via email as set forth on the mailing certificate attached hereto",
      ),
    );
  });

  it("shows the petition's numbered paragraphs through XXI, the escaped names and the verification", () => {
    const petition = flatText("petition");
    // The title wraps inside its caption cell, beside the parties' lines.
    for (const piece of ["PETITION FOR DISSOLUTION OF", "NON-COVENANT MARRIAGE WITH", "MINOR CHILDREN"]) {
      expect(petition).toContain(piece);
    }
    const numerals = [...petition.matchAll(/ ([IVX]+)\. /g)].map((match) => match[1]);
    expect(numerals.slice(0, 3)).toEqual(["I", "II", "III"]);
    expect(numerals.slice(-2)).toEqual(["XX", "XXI"]);
    expect(petition).toContain("MATEO O'BRIEN & <CO>, born November 30, 2019");
    expect(petition).toContain("WIFE may desire her former name of Anna García be restored to her.");
    // The heading's letters are spaced out; the PDF's text reads them as one word.
    expect(petition).toMatch(/V ?E ?R ?I ?F ?I ?C ?A ?T ?I ?O ?N STATE OF ARIZONA/);
    expect(petition).toContain("SUBSCRIBED AND SWORN to before me");
  });

  it("prints the letter over the full-page letterhead only when asked", () => {
    expect(pageCount("letter")).toBe(1);
    for (const key of ["letter", "plainLetter"] as const) {
      const text = run("pdftotext", [pdfOf(key), "-"]).replace(/\s+/g, " ");
      expect(text).toContain("Sincerely yours,");
      expect(text).toContain(flat("I wish you only good things for a bright and happy future."));
    }
    expect(run("pdftotext", [pdfOf("letter"), "-"])).toMatch(/May 4, 2026\s+Anna Maria Lopez\s+Dear Anna:/);
    expect(run("pdftotext", [pdfOf("plainLetter"), "-"])).toMatch(
      /_____ __, 2026\s+Anna Maria Lopez\s+Dear Client:/,
    );

    const images = (key: DocumentKey) =>
      run("pdfimages", ["-list", pdfOf(key)])
        .split("\n")
        .slice(2)
        .filter((line) => line.trim() !== "");
    const [letterhead, ...others] = images("letter");
    expect(others).toEqual([]);
    expect(letterhead?.trim().split(/\s+/).slice(3, 5)).toEqual(["2550", "3300"]);
    expect(images("plainLetter")).toEqual([]);
  });
});
