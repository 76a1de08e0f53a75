// The pleadings as a clerk sees them: each is laid out by LibreOffice, turned
// into a PDF, and the position of every piece of text read back (PyMuPDF).
// Attorneys cite a filing by page and line, so every line of double-spaced
// prose must sit beside its number in the margin; Arizona's form rules for
// filed documents (letter paper, 13-point type, margins, page numbers, black
// on white) are checked on every page; and the firm's and the court's
// addresses must print each line once. The first two pages of each document
// are kept as PNGs in test-artifacts/documents/ to be looked at.
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { buildDocument, type GenerationInput } from "../../../app/docgen/generate";
import { LONGEST_PETITION_DRAFT, ROSTER, form, paragraphTexts, partText } from "./fixtures";
import { convertToPdf } from "./libreoffice";

const REPO_ROOT = fileURLToPath(new URL("../../..", import.meta.url));
const ARTIFACTS = path.join(REPO_ROOT, "test-artifacts", "documents");
const POSITIONS_SCRIPT = path.join(REPO_ROOT, "tests", "support", "pdf-text-positions.py");

const POINTS_PER_INCH = 72;
const PAGE = { width: 8.5 * POINTS_PER_INCH, height: 11 * POINTS_PER_INCH };
const TOP_MARGIN = POINTS_PER_INCH;
const NUMBER_FRAME_HEIGHT = 9 * POINTS_PER_INCH;
const BASELINE_TOLERANCE = 2;

const THREE_CHILDREN_PETITION = {
  ...LONGEST_PETITION_DRAFT,
  children: [
    ...LONGEST_PETITION_DRAFT.children,
    { name: "Sofia Lopez", dob: "2021-08-14", residenceAddress: "12 Palo Verde Court\nTempe, AZ 85281" },
  ],
};

const CHILDLESS_DECLARATION = {
  marriageDate: "2012-09-08",
  marriageLocation: "Flagstaff, Arizona",
  hasChildren: false,
  spousalMaintenance: "no_agreement",
  verificationType: "declaration",
};

const FIRM_WITHOUT_COMMAS = "2400 N Central Avenue Suite 1100 Phoenix AZ 85004";

const DOCUMENTS: Record<string, Omit<GenerationInput, "roster">> = {
  noa: { templateType: "noa", form: form() },
  nsc: { templateType: "nsc", form: form() },
  withdrawal: { templateType: "withdrawal", form: form() },
  "petition-three-children": {
    templateType: "petition",
    form: form({ petitionDraftJson: JSON.stringify(THREE_CHILDREN_PETITION) }),
  },
  "petition-declaration": {
    templateType: "petition",
    form: form({ petitionDraftJson: JSON.stringify(CHILDLESS_DECLARATION) }),
  },
  "noa-firm-without-commas": { templateType: "noa", form: form({ firmAddress: FIRM_WITHOUT_COMMAS }) },
  // Names that wrap in the caption make it taller than its twelve lines.
  "nsc-long-names": {
    templateType: "nsc",
    form: form({
      petitioner: "Anna Maria de los Angeles Lopez-Gutierrez",
      respondent: "Jonathan Christopher Alexander Lopez",
    }),
  },
};
const KEYS = Object.keys(DOCUMENTS);

interface Span {
  text: string;
  x: number;
  x1: number;
  baseline: number;
  size: number;
  font: string;
  color: number;
}

interface RenderedPage {
  width: number;
  height: number;
  spans: Span[];
  drawings: { fill: number[] | null; stroke: number[] | null }[];
}

/** One printed line of the text column: its spans side by side. */
interface PrintedLine {
  page: number;
  baseline: number;
  text: string;
}

interface Rendered {
  pages: RenderedPage[];
  /** Each prose paragraph of the document, whitespace taken out. */
  prose: string[];
}

const rendered = new Map<string, Rendered>();
let workDir = "";

function run(command: string, args: readonly string[]): string {
  return execFileSync(command, args, { encoding: "utf8", maxBuffer: 64 * 1024 * 1024 });
}

/** Text as compared across the document and its PDF: no white space, ligatures spelt out. */
function squeezed(text: string): string {
  return text.normalize("NFKC").replace(/\s+/g, "");
}

/**
 * The double-spaced paragraphs of the main part, the ones a reader cites by
 * line: those set at the document's tallest line height.
 */
function proseParagraphs(documentXml: string): string[] {
  const paragraphs = documentXml.match(/<w:p>[\s\S]*?<\/w:p>/g) ?? [];
  const lineHeight = (paragraph: string) =>
    Number(/<w:spacing\b[^>]*\bw:line="(\d+)"/.exec(paragraph)?.[1] ?? 0);
  const prose = Math.max(...paragraphs.map(lineHeight));
  return paragraphs
    .filter((paragraph) => lineHeight(paragraph) === prose)
    .map((paragraph) => squeezed(paragraphTexts(`<w:body>${paragraph}`)[0] ?? ""))
    .filter((text) => text !== "");
}

const isMarginNumber = (span: Span) => span.x1 < TOP_MARGIN - 6 && /^\d{1,2}$/.test(span.text.trim());

function marginNumbers(page: RenderedPage): Span[] {
  return page.spans.filter(isMarginNumber).sort((a, b) => a.baseline - b.baseline);
}

/** The text column's lines from the top margin down to the bottom margin, page after page. */
function printedLines(pages: readonly RenderedPage[]): PrintedLine[] {
  const lines: PrintedLine[] = [];
  pages.forEach((page, index) => {
    const column = page.spans
      .filter((span) => !isMarginNumber(span))
      .filter((span) => span.baseline > TOP_MARGIN && span.baseline < TOP_MARGIN + NUMBER_FRAME_HEIGHT + 4)
      .sort((a, b) => a.baseline - b.baseline || a.x - b.x);
    let current: { baseline: number; spans: Span[] } | null = null;
    for (const span of column) {
      if (current === null || Math.abs(span.baseline - current.baseline) > 1) {
        current = { baseline: span.baseline, spans: [] };
        lines.push({ page: index + 1, baseline: span.baseline, text: "" });
      }
      current.spans.push(span);
      const last = lines[lines.length - 1] as PrintedLine;
      last.text = squeezed(
        current.spans
          .sort((a, b) => a.x - b.x)
          .map((part) => part.text)
          .join(""),
      );
    }
  });
  return lines;
}

/**
 * The printed lines of each prose paragraph, found in reading order; throws
 * when a paragraph is not printed whole, so a lost or reordered line fails.
 */
function proseLines(key: string): PrintedLine[] {
  const document = rendered.get(key) as Rendered;
  const lines = printedLines(document.pages);
  const found: PrintedLine[] = [];
  let next = 0;
  for (const paragraph of document.prose) {
    const start = lines.findIndex(
      (line, index) => index >= next && line.text !== "" && paragraph.startsWith(line.text),
    );
    if (start < 0) throw new Error(`${key}: prose not found in the PDF: ${paragraph.slice(0, 60)}`);
    let text = "";
    let index = start;
    while (text.length < paragraph.length && index < lines.length) {
      text += (lines[index] as PrintedLine).text;
      found.push(lines[index] as PrintedLine);
      index += 1;
    }
    if (text !== paragraph) throw new Error(`${key}: prose printed differently: ${paragraph.slice(0, 60)}`);
    next = index;
  }
  return found;
}

function columnTexts(key: string): string[] {
  return printedLines((rendered.get(key) as Rendered).pages).map((line) => line.text);
}

beforeAll(() => {
  workDir = mkdtempSync(path.join(tmpdir(), "scrivane-pleadings-"));
  const files = KEYS.map((key) => {
    const built = buildDocument({ ...(DOCUMENTS[key] as Omit<GenerationInput, "roster">), roster: ROSTER });
    const file = path.join(workDir, `${key}.docx`);
    writeFileSync(file, built.bytes);
    return { key, file, prose: proseParagraphs(partText(built.bytes, "word/document.xml")) };
  });
  const pdfDir = convertToPdf(
    workDir,
    files.map((entry) => entry.file),
  );
  mkdirSync(ARTIFACTS, { recursive: true });
  for (const { key, prose } of files) {
    const pdf = path.join(pdfDir, `${key}.pdf`);
    const pages = JSON.parse(run("/usr/bin/python3", [POSITIONS_SCRIPT, pdf])) as RenderedPage[];
    rendered.set(key, { pages, prose });
    run("pdftoppm", ["-png", "-r", "60", "-f", "1", "-l", "2", pdf, path.join(ARTIFACTS, key)]);
  }
}, 180_000);

afterAll(() => {
  if (workDir !== "") rmSync(workDir, { recursive: true, force: true });
});

describe("pleadings laid out by LibreOffice", () => {
  it.each(KEYS)("%s: the numbers 1 to 28 stand evenly inside the 9-inch frame on every page", (key) => {
    const { pages } = rendered.get(key) as Rendered;
    expect(pages.length).toBeGreaterThan(0);
    pages.forEach((page, index) => {
      const numbers = marginNumbers(page);
      const where = `${key} page ${index + 1}`;
      expect(
        numbers.map((span) => Number(span.text)),
        where,
      ).toEqual(Array.from({ length: 28 }, (_, number) => number + 1));
      const steps = numbers.slice(1).map((span, at) => span.baseline - (numbers[at] as Span).baseline);
      expect(Math.max(...steps) - Math.min(...steps), where).toBeLessThan(0.2);
      expect((numbers[0] as Span).baseline, where).toBeGreaterThan(TOP_MARGIN);
      expect((numbers[27] as Span).baseline, where).toBeLessThanOrEqual(TOP_MARGIN + NUMBER_FRAME_HEIGHT);
    });
  });

  it.each(KEYS)("%s: every line of prose sits on the baseline of a line number", (key) => {
    const { pages } = rendered.get(key) as Rendered;
    const lines = proseLines(key);
    expect(lines.length).toBeGreaterThan(2);
    const offGrid = lines
      .map((line) => {
        const numbers = marginNumbers(pages[line.page - 1] as RenderedPage);
        const distance = Math.min(...numbers.map((number) => Math.abs(number.baseline - line.baseline)));
        return { ...line, distance: Math.round(distance * 10) / 10 };
      })
      .filter((line) => line.distance > BASELINE_TOLERANCE)
      .map((line) => `page ${line.page}, ${line.distance} pt off: ${line.text.slice(0, 40)}`);
    expect(offGrid).toEqual([]);
  });

  it.each(KEYS)("%s: letter paper, 13-point type inside the margins, page numbers, black on white", (key) => {
    const { pages } = rendered.get(key) as Rendered;
    pages.forEach((page, index) => {
      const where = `${key} page ${index + 1}`;
      expect([page.width, page.height], where).toEqual([PAGE.width, PAGE.height]);
      const text = page.spans.filter((span) => !isMarginNumber(span));
      for (const span of text) {
        const what = `${where}: "${span.text}"`;
        expect(span.size, what).toBeGreaterThanOrEqual(13);
        expect(span.x, what).toBeGreaterThanOrEqual(POINTS_PER_INCH - 0.5);
        expect(span.x1, what).toBeLessThanOrEqual(PAGE.width - POINTS_PER_INCH / 2);
      }
      expect(
        page.spans.filter((span) => span.color !== 0).map((span) => span.text),
        where,
      ).toEqual([]);
      // Drawings are the pleading paper's black rules and the white number frame.
      for (const drawing of page.drawings) {
        if (drawing.fill !== null) expect(drawing.fill, where).toEqual([1, 1, 1]);
        if (drawing.stroke !== null) expect(drawing.stroke, where).toEqual([0, 0, 0]);
      }
      const footer = text.filter((span) => span.baseline > PAGE.height - POINTS_PER_INCH);
      if (index > 0)
        expect(
          footer.map((span) => span.text.trim()),
          where,
        ).toEqual([String(index + 1)]);
    });
  });

  it("prints the firm's street and its city line once each, in both attorney blocks", () => {
    for (const key of ["noa", "withdrawal", "petition-three-children"]) {
      const lines = columnTexts(key);
      const street = lines.indexOf(squeezed("2400 N. Central Avenue, Suite 1100"));
      expect(street, key).toBeGreaterThanOrEqual(0);
      expect(lines[street + 1], key).toBe(squeezed("Phoenix, AZ 85004"));
      expect(
        lines.filter((line) => line.includes("Phoenix,AZ85004")),
        key,
      ).toHaveLength(1);
    }
  });

  it("prints a firm address without commas whole on one line, with no city line after it", () => {
    const lines = columnTexts("noa-firm-without-commas");
    const address = lines.indexOf(squeezed(FIRM_WITHOUT_COMMAS));
    expect(address).toBeGreaterThanOrEqual(0);
    expect(lines[address + 1]).toBe(squeezed("Telephone: (602) 555-0143"));
    expect(lines.filter((line) => /^[,\s]*$/.test(line))).toEqual([]);
  });

  it("prints the court's street and its city line once each in the certificate", () => {
    for (const key of ["noa", "nsc"]) {
      const lines = columnTexts(key);
      const judge = lines.indexOf(squeezed("Maricopa County Superior Court"));
      expect(lines.slice(judge + 1, judge + 3), key).toEqual([
        squeezed("201 W. Jefferson Street"),
        squeezed("Phoenix, AZ 85003"),
      ]);
    }
  });
});
