// Time to make each audit export of 2,000 entries, the most the screen loads,
// each as a ratio against JSON.stringify of the same rows timed in this run.
import { auditCsvFile, auditPdfFile, auditXlsxFile } from "../app/ui/audit/auditExports";
import type { AuditExportRow } from "../app/ui/audit/auditRules";

const ROUNDS = 5;
const rows: AuditExportRow[] = Array.from({ length: 2000 }, (_, index) => ({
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
}));

async function medianMs(work: () => unknown): Promise<number> {
  await work();
  const times: number[] = [];
  for (let round = 0; round < ROUNDS; round += 1) {
    const startedAt = performance.now();
    await work();
    times.push(performance.now() - startedAt);
  }
  times.sort((a, b) => a - b);
  return times[Math.floor(times.length / 2)] ?? 0;
}

const reference = await medianMs(() => JSON.stringify(rows));
console.log(`audit exports, ${rows.length} entries; reference JSON.stringify ${reference.toFixed(2)} ms`);
for (const [format, make] of [
  ["csv", () => auditCsvFile(rows)],
  ["xlsx", () => auditXlsxFile(rows)],
  ["pdf", () => auditPdfFile(rows)],
] as const) {
  const ms = await medianMs(make);
  console.log(
    `  ${format.padEnd(5)} ${ms.toFixed(1).padStart(8)} ms  ${(ms / reference).toFixed(1).padStart(7)}x reference`,
  );
}
