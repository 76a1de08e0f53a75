// The pleading paper's grid. Attorneys cite a filing by page and line, so
// every line of double-spaced prose must stand beside its number in the
// margin: a prose line is exactly one pitch tall, and the numbers stand one
// pitch apart. Single-spaced lines are two thirds of a pitch and would push
// the prose after them off the numbers, so the builders set them in one of
// two ways:
// - the block that opens the first page (attorney block, court title and
//   caption) keeps its close spacing, and the blank line after it starts
//   on the next number (`paddingToNextNumber`): the block always begins at
//   the top of the page, so its height is known;
// - a single-spaced line that prose follows further down (numbered headings,
//   continuation dots, child rows, address lines, the verification's
//   heading) stands on a number of its own, one pitch tall. A page break may
//   fall anywhere among such lines, and each still ends on a number.
// Lines after the last prose (signature, certificate of service) keep their
// close spacing: nothing after them is cited by line.

/**
 * The pitch, in twips: the 28 numbers in the margin stand this far apart,
 * and a line of prose is this tall. 28 of them fill the 9 in between the
 * top and bottom margins (12,936 of 12,960 twips).
 */
export const LINE_PITCH = 462;

/**
 * A single-spaced line: two thirds of the pitch, tall enough for 13-point
 * type without glyphs of neighbouring lines meeting. Heights are exact, so
 * Word and LibreOffice place every line alike.
 */
export const SINGLE_LINE = (LINE_PITCH * 2) / 3;

const BODY_ELEMENT = /<w:tbl>[\s\S]*?<\/w:tbl>|<w:p(?:\s[^>]*)?\/>|<w:p(?:\s[^>]*)?>[\s\S]*?<\/w:p>/g;
const PARAGRAPH = /<w:p(?:\s[^>]*)?\/>|<w:p(?:\s[^>]*)?>[\s\S]*?<\/w:p>/g;
const CELL = /<w:tc>[\s\S]*?<\/w:tc>/g;
const LINE_HEIGHT = /<w:spacing\b[^>]*\bw:line="(\d+)"/;
const ROW_HEIGHT = /<w:trHeight\b[^>]*\bw:val="(\d+)"/;
const BOTTOM_BORDER = /<w:bottom\b[^>]*\bw:sz="(\d+)"/g;

/**
 * The height of a one-line paragraph, in twips. A paragraph without its own
 * spacing takes the shells' "Normal" style, which is one pitch tall.
 */
function paragraphHeight(xml: string): number {
  const line = LINE_HEIGHT.exec(xml);
  return line === null ? LINE_PITCH : Number(line[1]);
}

/** The widest bottom border of a table's cells, in twips (borders are sized in eighths of a point). */
function bottomBorder(xml: string): number {
  const widths = [...xml.matchAll(BOTTOM_BORDER)].map((match) => Math.round((Number(match[1]) * 20) / 8));
  return Math.max(0, ...widths);
}

/**
 * A table's height: its row height when it sets one, else its tallest
 * cell's lines, and below them the cells' bottom border, which the row
 * grows by.
 */
function tableHeight(xml: string): number {
  const tallestCell = Math.max(
    0,
    ...[...xml.matchAll(CELL)].map((cell) =>
      [...cell[0].matchAll(PARAGRAPH)].reduce((sum, paragraph) => sum + paragraphHeight(paragraph[0]), 0),
    ),
  );
  const row = ROW_HEIGHT.exec(xml);
  return Math.max(tallestCell, row === null ? 0 : Number(row[1])) + bottomBorder(xml);
}

/**
 * The space, in twips, between the end of a block that starts at the top of
 * a page and the next numbered line (0 when it ends on one). Every
 * paragraph of the block is taken to fit on one line.
 */
export function paddingToNextNumber(blockXml: string): number {
  let height = 0;
  for (const [element] of blockXml.matchAll(BODY_ELEMENT)) {
    height += element.startsWith("<w:tbl>") ? tableHeight(element) : paragraphHeight(element);
  }
  const past = height % LINE_PITCH;
  return past === 0 ? 0 : LINE_PITCH - past;
}
