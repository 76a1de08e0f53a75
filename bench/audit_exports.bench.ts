// Time to make each audit export, in node: 2,000 entries against
// JSON.stringify of the same rows timed in this run, and the CSV and XLSX of
// 100,000 entries handed over in the screen's chunks, with the process's growth
// (the real window's own figures are in scale_window.bench.ts).
import {
  auditCsvFile,
  auditPdfFile,
  auditXlsxFile,
  type AuditExportFile,
} from "../app/ui/audit/auditExports";
import type { AuditExportRow } from "../app/ui/audit/auditRules";
import { medianTime } from "./support/figures";

const ROUNDS = 5;
const CHUNK = 2000;

function exportRow(index: number): AuditExportRow {
  return {
    timestamp: new Date(Date.UTC(2025, 0, 1) + index * 60_000).toISOString(),
    actor: index % 3 === 0 ? "Margaret Hollis" : "Dana Reyes",
    action: "Document generated",
    caseTitle: `Ana "Annie" Ruiz v. Tom Ruiz ${index}`,
    caseId: `5a1f6c1e-2d3b-4e5f-8a9b-${String(index).padStart(12, "0")}`,
    templateVersion: "2",
    clauseUseCount: index % 12,
    details: JSON.stringify({
      templateVersion: 2,
      clauseUseCount: index % 12,
      fileName: `NOA_Ruiz ${index}.docx`,
    }),
  };
}

/** `count` rows in the screen's chunks, made as they are asked for, each after a turn of the event loop as a read from the store would be. */
async function* rowChunks(count: number): AsyncGenerator<AuditExportRow[]> {
  for (let first = 0; first < count; first += CHUNK) {
    await new Promise((resolve) => setTimeout(resolve, 0));
    yield Array.from({ length: Math.min(CHUNK, count - first) }, (_, at) => exportRow(first + at));
  }
}

const rows = Array.from({ length: 2000 }, (_, index) => exportRow(index));
const reference = await medianTime(async () => JSON.stringify(rows), ROUNDS);
console.log(`audit exports, ${rows.length} entries; reference JSON.stringify ${reference.toFixed(2)} ms`);
for (const [format, make] of [
  ["csv", () => auditCsvFile(rows)],
  ["xlsx", () => auditXlsxFile(rows)],
  ["pdf", () => auditPdfFile(rows)],
] as const) {
  const ms = await medianTime(make, ROUNDS);
  console.log(
    `  ${format.padEnd(5)} ${ms.toFixed(1).padStart(8)} ms  ${(ms / reference).toFixed(1).padStart(7)}x reference`,
  );
}

console.log("\n100,000 entries in chunks of 2,000, made once each; resident memory sampled every 20 ms");
for (const [format, make] of [
  ["csv", (count: number) => auditCsvFile(rowChunks(count))],
  ["xlsx", (count: number) => auditXlsxFile(rowChunks(count))],
] as const) {
  const before = process.memoryUsage().rss;
  let peak = before;
  const sampler = setInterval(() => {
    peak = Math.max(peak, process.memoryUsage().rss);
  }, 20);
  const started = performance.now();
  const file: AuditExportFile = await make(100_000);
  const ms = performance.now() - started;
  clearInterval(sampler);
  console.log(
    `  ${format.padEnd(5)} ${ms.toFixed(0).padStart(8)} ms  file ${(file.blob.size / 1e6).toFixed(1)} MB  ` +
      `peak resident growth ${((peak - before) / 1e6).toFixed(0)} MB`,
  );
}
