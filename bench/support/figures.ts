// How every TypeScript benchmark summarises its samples: medians and a tail,
// printed beside the reference measured in the same run, with their ratio.

export function median(samples: readonly number[]): number {
  const sorted = [...samples].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)] ?? NaN;
}

/** The median time of `rounds` runs of `run`, after one run to warm up. */
export async function medianTime(run: () => Promise<unknown>, rounds: number): Promise<number> {
  await run();
  const samples: number[] = [];
  for (let round = 0; round < rounds; round++) {
    const start = performance.now();
    await run();
    samples.push(performance.now() - start);
  }
  return median(samples);
}

export function percentile(samples: readonly number[], share: number): number {
  const sorted = [...samples].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * share))] ?? NaN;
}

export interface Measured {
  label: string;
  samples: readonly number[];
}

/** Prints each series' median and p90 in `unit`, then the ratio of the last to the first (the reference). */
export function reportRatio(name: string, reference: Measured, ...measured: Measured[]): void {
  reportSeries(name, "ms", [reference, ...measured]);
  for (const series of measured) {
    const label = measured.length > 1 ? ` (${series.label})` : "";
    console.log(`  ratio${label} ${(median(series.samples) / median(reference.samples)).toFixed(2)}x`);
  }
}

export function reportSeries(name: string, unit: string, series: readonly Measured[]): void {
  console.log(`\n${name}`);
  const digits = unit === "MB" ? 0 : 1;
  for (const { label, samples } of series) {
    console.log(
      `  ${label.padEnd(34)} median ${median(samples).toFixed(digits).padStart(8)} ${unit}   p90 ${percentile(
        samples,
        0.9,
      )
        .toFixed(digits)
        .padStart(8)} ${unit}   (${samples.length} samples)`,
    );
  }
}
