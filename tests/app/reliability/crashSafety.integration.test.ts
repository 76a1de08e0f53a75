// The crash-safety campaign, short: the real core is killed with SIGKILL in
// the middle of case saves, draft saves, document records and audit writes,
// and the database (its file, or its schema on the server) must come back
// whole with every acknowledged write in it. On the server engine the
// campaign runs a server of its own, flushing to disk as a firm's does, and
// half of the kills are the server's (an immediate shutdown, then a start).
// scripts/crash-campaign runs the long campaign through this same file
// (CRASH_TRIALS, CRASH_SEED); a failed seed replays with CRASH_TRIALS=1.
import { expect, it } from "vitest";
import { formatFigures, runCampaign, startKillableServer } from "../../crash-safety/campaign";
import { freshDataLayer } from "../support/freshModules";
import { TEST_ENGINE } from "../support/nativeBridge";

function numberFromEnvironment(name: string, fallback: number): number {
  const text = process.env[name];
  const value = text === undefined || text === "" ? fallback : Number(text);
  if (!Number.isSafeInteger(value) || value < 0)
    throw new Error(`${name} must be a whole number, got "${text}".`);
  return value;
}

// On the server fewer trials keep the second layer short; scripts/crash-campaign runs more.
const TRIALS = numberFromEnvironment("CRASH_TRIALS", TEST_ENGINE === "postgresql" ? 8 : 25);
const FIRST_SEED = numberFromEnvironment("CRASH_SEED", 20_260_501);
// A trial takes two starts of the core and two kills (and on the server up to
// two restarts of it), each at most a few seconds.
const PER_TRIAL_MS = 20_000;

it(
  `${TRIALS} seeded trials from seed ${FIRST_SEED}: every kill leaves a whole database (${TEST_ENGINE}) with every acknowledged write`,
  async () => {
    const killable = TEST_ENGINE === "postgresql" ? await startKillableServer() : undefined;
    const figures = await runCampaign(
      TRIALS,
      FIRST_SEED,
      freshDataLayer,
      (trial) => {
        if (process.env["CRASH_VERBOSE"] === "1")
          console.log(
            `seed ${trial.seed}: ${trial.acknowledged} acknowledged, ${trial.serverKills} server kills, ${trial.failures.length} failures`,
          );
      },
      killable,
    ).finally(() => killable?.stop());
    console.log(`Crash-safety campaign\n${formatFigures(figures)}`);
    expect(figures.trials).toBe(TRIALS);
    expect(figures.kills).toBe(2 * TRIALS);
    // On the server, the server itself must have been killed too, or its half tests nothing.
    if (killable !== undefined) expect(figures.serverKills).toBeGreaterThan(0);
    // The kills must land among real writes, or the campaign tests nothing.
    expect(figures.acknowledged).toBeGreaterThan(TRIALS);
    expect(figures.failedTrials.map((trial) => ({ seed: trial.seed, failures: trial.failures }))).toEqual([]);
  },
  TRIALS * PER_TRIAL_MS,
);
