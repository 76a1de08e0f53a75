// Crash-safety campaign: the real native core is killed with SIGKILL at a
// random moment while the app tier's own DataStore operations run through the
// bridge, and the database file is then opened independently and checked.
//
// A trial is replayable from its seed: the seed fixes every operation, every
// value and every kill delay (only where the kill lands in the core's work
// depends on the machine). Each trial runs two sessions on one file, so the
// second starts on a database left behind by a kill.
//
// On a PostgreSQL server of the campaign's own (startKillableServer), a kill
// is the core's or the server's: the server is stopped as a power cut would
// stop it (an immediate shutdown, nothing flushed beyond what it had
// committed), the core goes with it, and the server starts again before the
// database is read.
//
// What must hold after every kill:
//   - the file passes integrity_check and foreign_key_check;
//   - every operation whose promise resolved is there in full;
//   - nothing half-written is visible: the operation in flight at a kill is
//     there in full or not at all (a case with its draft and "case_created"
//     entry, a save with its audit entry and draft, a document with its case
//     stamp and audit entry, a status change with its audit entry).
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync, rmSync } from "node:fs";
import { mkdtemp, rm } from "node:fs/promises";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import path from "node:path";
import type { DataStoreOperations } from "../../app/data/dataStore";
import { randomBytes } from "node:crypto";
import {
  freshServerDatabase,
  inSchema,
  installBridgeTo,
  psqlArguments,
  runPrepareServer,
  TEST_ENGINE,
} from "../app/support/nativeBridge";
import { IpcClient } from "../support/ipcClient";
import { seededRandom } from "../support/seededRandom";

interface RawDatabase {
  pragma(source: string, options?: { simple?: boolean }): unknown;
  prepare(sql: string): { all(): unknown[]; get(): unknown };
  close(): void;
}
type RawDatabaseConstructor = new (file: string, options?: { fileMustExist?: boolean }) => RawDatabase;
const RawSqlite = createRequire(import.meta.url)("better-sqlite3") as RawDatabaseConstructor;

type Operation =
  | { kind: "create"; caseId: string | null; marker: string }
  | { kind: "save"; caseId: string; marker: string }
  | { kind: "document"; caseId: string; marker: string }
  | { kind: "status"; caseId: string; marker: "archived" | "active" };

interface CaseLedger {
  /** Workspace saves acknowledged, and the marker of the last one ("" for the creation's). */
  savesAcked: number;
  lastSaveMarker: string;
  /** Markers of saves that were in flight at a kill. */
  uncertainSaves: string[];
  statusChangesAcked: number;
  lastStatus: "archived" | "active";
  uncertainStatuses: Array<"archived" | "active">;
  documentsAcked: string[];
  uncertainDocuments: string[];
  /** The change stamp the next guarded write must carry. */
  stamp: string;
}

interface Ledger {
  cases: Map<string, CaseLedger>;
  /** Creations in flight at a kill: their case may exist, in part or not at all. */
  uncertainCreations: string[];
}

export interface TrialResult {
  seed: number;
  kills: number;
  /** Of the kills, those that were the server's. */
  serverKills: number;
  acknowledged: number;
  /** Operations found half-written after a kill, and what they left. */
  halfWritten: Map<string, string>;
  /** Broken guarantees, half-written operations among them; empty for a passing trial. */
  failures: string[];
}

export interface CampaignFigures {
  trials: number;
  kills: number;
  serverKills: number;
  acknowledged: number;
  halfWritten: number;
  /** Half-written operations by what they left, e.g. "document without its audit entry". */
  halfWrittenKinds: Map<string, number>;
  failedTrials: TrialResult[];
}

/** A fresh instance of the data layer, with no cached connection. */
export type DataLayerLoader = () => Promise<{ DataStore: DataStoreOperations }>;

const ACTOR = { id: null, name: "Crash Campaign" } as const;

function caseForm(marker: string): Record<string, string> {
  return {
    county: "Maricopa",
    petitioner: "Lena Marsh",
    respondent: "Owen Marsh",
    caseNumber: "FC2026-00077",
    // The marker goes both to a case column and to a draft-only field, so a
    // save whose case row and draft disagree is visible.
    judgeName: marker,
    mailingClerk: marker,
  };
}

function pickCase(random: () => number, ledger: Ledger): string | null {
  const ids = [...ledger.cases.keys()];
  if (ids.length === 0) return null;
  return ids[Math.floor(random() * ids.length)] ?? null;
}

function nextOperation(random: () => number, ledger: Ledger, label: string): Operation {
  const caseId = pickCase(random, ledger);
  const roll = random();
  if (caseId === null || roll < 0.2) return { kind: "create", caseId: null, marker: label };
  if (roll < 0.55) return { kind: "save", caseId, marker: label };
  if (roll < 0.8) return { kind: "document", caseId, marker: `${label}.docx` };
  const current = ledger.cases.get(caseId)?.lastStatus ?? "active";
  return { kind: "status", caseId, marker: current === "active" ? "archived" : "active" };
}

async function perform(store: DataStoreOperations, operation: Operation, ledger: Ledger): Promise<void> {
  const entry = operation.caseId === null ? undefined : ledger.cases.get(operation.caseId);
  switch (operation.kind) {
    case "create": {
      const caseId = await store.createCaseWithWorkspace(caseForm(operation.marker), "noa");
      // Acknowledged from here on, even if the kill lands in the read below.
      const created: CaseLedger = {
        savesAcked: 0,
        lastSaveMarker: operation.marker,
        uncertainSaves: [],
        statusChangesAcked: 0,
        lastStatus: "active",
        uncertainStatuses: [],
        documentsAcked: [],
        uncertainDocuments: [],
        stamp: "",
      };
      ledger.cases.set(caseId, created);
      created.stamp = (await store.getCaseWorkspace(caseId))?.caseUpdatedAt ?? "";
      return;
    }
    case "save": {
      if (entry === undefined) return;
      const saved = await store.saveCaseWorkspace(operation.caseId, caseForm(operation.marker), "noa", {
        expectedCaseUpdatedAt: entry.stamp,
        actorId: ACTOR.id,
        actorName: ACTOR.name,
      });
      entry.stamp = saved.caseUpdatedAt;
      entry.savesAcked += 1;
      entry.lastSaveMarker = operation.marker;
      return;
    }
    case "document": {
      if (entry === undefined) return;
      const recorded = await store.addGeneratedDocument({
        caseId: operation.caseId,
        generatedById: ACTOR.id,
        templateType: "nsc",
        fileName: operation.marker,
        templateVersion: "1.0.0",
        clauseUsesJson: "[]",
      });
      entry.stamp = recorded.caseUpdatedAt;
      entry.documentsAcked.push(operation.marker);
      return;
    }
    case "status": {
      if (entry === undefined) return;
      const changed = await store.setCaseStatus(operation.caseId, operation.marker, {
        expectedCaseUpdatedAt: entry.stamp,
        actorId: ACTOR.id,
        actorName: ACTOR.name,
      });
      entry.stamp = changed.caseUpdatedAt;
      entry.statusChangesAcked += 1;
      entry.lastStatus = operation.marker;
      return;
    }
  }
}

function markUncertain(operation: Operation, ledger: Ledger): void {
  if (operation.kind === "create") {
    ledger.uncertainCreations.push(operation.marker);
    return;
  }
  const entry = ledger.cases.get(operation.caseId);
  if (entry === undefined) return;
  if (operation.kind === "save") entry.uncertainSaves.push(operation.marker);
  else if (operation.kind === "document") entry.uncertainDocuments.push(operation.marker);
  else entry.uncertainStatuses.push(operation.marker);
}

interface Session {
  acknowledged: number;
}

/**
 * One run of the core on `configDir`: operations one after another, as the
 * page issues them, until the kill lands `killAfterMs` after the start.
 */
async function runSession(
  configDir: string,
  env: Readonly<Record<string, string>>,
  loadDataLayer: DataLayerLoader,
  random: () => number,
  ledger: Ledger,
  label: string,
  kill: KillPlan,
  server: KillableServer | undefined,
): Promise<Session> {
  const client = new IpcClient({ configDir, env });
  const removeBridge = installBridgeTo(client);
  let killed = false;
  let inFlight: Operation | null = null;
  let acknowledged = 0;
  let armTimer: (delayMs: number) => void = () => {};
  const killing = new Promise<void>((resolve) => {
    armTimer = (delayMs) =>
      setTimeout(() => {
        killed = true;
        if (kill.target === "server" && server !== undefined) {
          server.crash();
          void client.kill().then(() => {
            server.restart();
            resolve();
          });
        } else {
          void client.kill().then(resolve);
        }
      }, delayMs);
  });
  let armedAlready = false;
  const armed = (delayMs = kill.delayMs) => {
    if (armedAlready) return;
    armedAlready = true;
    armTimer(delayMs);
  };
  try {
    const { DataStore } = await loadDataLayer();
    if (kill.during === "start") armed();
    // Opening the database (and migrating a new one) takes the core a while
    // under the sanitizers; most kills are timed from when it is open.
    const opened = await DataStore.ping();
    if (kill.during === "writes") armed();
    if (!opened && !killed) {
      // The data layer keeps the reason to itself; the core tells it again.
      const reason = await client.invoke("sql:load", { db: "sqlite:scrivane.db" }).then(
        () => "it opens when asked again",
        (error: unknown) => String(error),
      );
      throw new Error(`the database did not open: ${reason}`);
    }
    // Stamps may have moved under operations that were in flight at the last kill.
    for (const [caseId, entry] of ledger.cases) {
      if (killed) break;
      const loaded = await DataStore.getCaseWorkspace(caseId).catch(() => null);
      if (loaded !== null) entry.stamp = loaded.caseUpdatedAt;
    }
    for (let index = 0; !killed; index += 1) {
      const operation = nextOperation(random, ledger, `${label}.${index}`);
      inFlight = operation;
      try {
        await perform(DataStore, operation, ledger);
      } catch (error) {
        if (killed) break;
        throw new Error(`${operation.kind} failed before any kill: ${String(error)}`, { cause: error });
      }
      inFlight = null;
      acknowledged += 1;
    }
  } finally {
    if (inFlight !== null) markUncertain(inFlight, ledger);
    // A session that ended before its kill was due (it failed) still ends by one.
    armed(0);
    await killing;
    removeBridge();
  }
  return { acknowledged };
}

export interface HalfWrite {
  /** The marker of the operation that left it. */
  operation: string;
  what: string;
}

interface AuditRow {
  action: string;
  case_id: string | null;
  details_json: string;
}

/** The firm's database after a kill, read beside the core: the file or the server's schema. */
interface StoredRows {
  /** What the engine's own checks find wrong (empty when sound). */
  soundness(): string[];
  hasCases(): boolean;
  all<T>(sql: string): T[];
  close(): void;
}

function fileRows(file: string): StoredRows | null {
  if (!existsSync(file)) return null;
  // Read-write, as the next start opens it: a kill mid-commit leaves a hot
  // journal that only a writer may roll back.
  const db = new RawSqlite(file, { fileMustExist: true });
  return {
    soundness: () => {
      const found: string[] = [];
      const integrity = db.pragma("integrity_check", { simple: true });
      if (integrity !== "ok") found.push(`integrity_check: ${String(integrity)}`);
      const foreign = db.pragma("foreign_key_check") as unknown[];
      if (foreign.length > 0) found.push(`foreign_key_check: ${JSON.stringify(foreign)}`);
      return found;
    },
    hasCases: () =>
      (
        db
          .prepare("SELECT count(*) AS n FROM sqlite_master WHERE type = 'table' AND name = 'cases'")
          .get() as {
          n: number;
        }
      ).n > 0,
    all: <T>(sql: string) => db.prepare(sql).all() as T[],
    close: () => db.close(),
  };
}

/** The server's schema of `url` (its search path), read with psql; the server keeps its own files sound. */
function serverRows(url: string): StoredRows {
  const all = <T>(sql: string): T[] =>
    JSON.parse(
      execFileSync("psql", psqlArguments(url, `SELECT coalesce(json_agg(q), '[]') FROM (${sql}) q`), {
        encoding: "utf8",
      }),
    ) as T[];
  return {
    soundness: () => [],
    hasCases: () =>
      all<{ n: number }>(
        "SELECT count(*) AS n FROM information_schema.tables WHERE table_schema = current_schema() AND table_name = 'cases'",
      )[0]?.n !== 0,
    all,
    close: () => {},
  };
}

/**
 * Checks the stored rows against the ledger; answers broken guarantees, and
 * apart from them the operations left half-written (each is a failure too).
 */
function checkDatabase(
  stored: StoredRows | null,
  ledger: Ledger,
): { failures: string[]; halfWritten: HalfWrite[] } {
  const failures: string[] = [];
  const halfWritten: HalfWrite[] = [];
  if (stored === null) {
    if (ledger.cases.size > 0) failures.push("the database file is gone");
    return { failures, halfWritten };
  }
  const db = { prepare: (sql: string) => ({ all: () => stored.all(sql) }) };
  try {
    failures.push(...stored.soundness());
    if (!stored.hasCases()) {
      if (ledger.cases.size > 0) failures.push("the schema is gone");
      return { failures, halfWritten };
    }

    const cases = db.prepare("SELECT id, judge_name, status, updated_at FROM cases").all() as Array<{
      id: string;
      judge_name: string | null;
      status: string;
      updated_at: string;
    }>;
    const drafts = new Map(
      (
        db.prepare("SELECT case_id, form_data_json FROM drafts").all() as Array<{
          case_id: string;
          form_data_json: string;
        }>
      ).map((row) => [row.case_id, JSON.parse(row.form_data_json) as Record<string, unknown>]),
    );
    const audit = db.prepare("SELECT action, case_id, details_json FROM audit_log").all() as AuditRow[];
    const documents = db.prepare("SELECT case_id, file_name, generated_at FROM documents").all() as Array<{
      case_id: string;
      file_name: string;
      generated_at: string;
    }>;
    const auditCount = (caseId: string, actions: readonly string[]) =>
      audit.filter((row) => row.case_id === caseId && actions.includes(row.action)).length;
    const documentAudited = new Set(
      audit
        .filter((row) => row.action === "document_generated")
        .map((row) => (JSON.parse(row.details_json) as { fileName?: string }).fileName),
    );

    // Acknowledged writes, in full.
    const byId = new Map(cases.map((row) => [row.id, row]));
    for (const [caseId, entry] of ledger.cases) {
      const row = byId.get(caseId);
      if (row === undefined) {
        failures.push(`acknowledged case ${caseId} is missing`);
        continue;
      }
      if (auditCount(caseId, ["case_created"]) !== 1)
        failures.push(`acknowledged case ${caseId}: no case_created entry`);
      if (!drafts.has(caseId)) failures.push(`acknowledged case ${caseId}: no draft`);
      const saves = auditCount(caseId, ["workspace_save"]);
      if (saves < entry.savesAcked || saves > entry.savesAcked + entry.uncertainSaves.length)
        failures.push(
          `case ${caseId}: ${saves} workspace_save entries for ${entry.savesAcked} acknowledged saves`,
        );
      const judge = row.judge_name ?? "";
      if (judge !== entry.lastSaveMarker && !entry.uncertainSaves.includes(judge))
        failures.push(`case ${caseId}: holds save ${judge}, last acknowledged was ${entry.lastSaveMarker}`);
      const statusEntries = auditCount(caseId, ["case_archived", "case_restored"]);
      if (
        statusEntries < entry.statusChangesAcked ||
        statusEntries > entry.statusChangesAcked + entry.uncertainStatuses.length
      )
        failures.push(
          `case ${caseId}: ${statusEntries} status entries for ${entry.statusChangesAcked} acknowledged`,
        );
      if (row.status !== entry.lastStatus && !entry.uncertainStatuses.includes(row.status as "archived"))
        failures.push(`case ${caseId}: status ${row.status}, last acknowledged ${entry.lastStatus}`);
      for (const fileName of entry.documentsAcked) {
        const document = documents.find((candidate) => candidate.file_name === fileName);
        if (document === undefined) failures.push(`acknowledged document ${fileName} is missing`);
        else if (!documentAudited.has(fileName))
          failures.push(`acknowledged document ${fileName}: no audit entry`);
      }

      // Half-written saves and status changes of this case.
      const draftMarker = drafts.get(caseId)?.["mailingClerk"];
      if (drafts.has(caseId) && draftMarker !== judge) {
        halfWritten.push({
          operation: judge,
          what: `save ${judge} / draft ${String(draftMarker)}: case row and draft disagree`,
        });
      }
      if (entry.uncertainSaves.includes(judge) && saves === entry.savesAcked)
        halfWritten.push({
          operation: judge,
          what: `save ${judge}: case row updated, no workspace_save entry`,
        });
      if (row.status !== entry.lastStatus && statusEntries === entry.statusChangesAcked)
        halfWritten.push({
          operation: `status ${caseId} ${row.status}`,
          what: `status ${row.status} of ${caseId}: case row changed, no audit entry`,
        });
    }

    // Every visible case and document with its partners.
    for (const row of cases) {
      const known = ledger.cases.has(row.id);
      if (!known && !ledger.uncertainCreations.includes(row.judge_name ?? ""))
        failures.push(`case ${row.id} (${row.judge_name ?? ""}) comes from no operation of the campaign`);
      const missing = [
        ...(auditCount(row.id, ["case_created"]) === 0 ? ["case_created entry"] : []),
        ...(drafts.has(row.id) ? [] : ["draft"]),
      ];
      if (missing.length === 0) continue;
      // An acknowledged case missing them is already a failure above.
      if (!known)
        halfWritten.push({
          operation: row.judge_name ?? "",
          what: `case ${row.id} (${row.judge_name ?? ""}) without its ${missing.join(" and ")}`,
        });
    }
    for (const document of documents) {
      const caseRow = byId.get(document.case_id);
      const ledgerEntry = ledger.cases.get(document.case_id);
      const fromCampaign =
        ledgerEntry?.documentsAcked.includes(document.file_name) === true ||
        ledgerEntry?.uncertainDocuments.includes(document.file_name) === true;
      if (!fromCampaign)
        failures.push(`document ${document.file_name} comes from no operation of the campaign`);
      const missing = [
        ...(documentAudited.has(document.file_name) ? [] : ["audit entry"]),
        ...(caseRow !== undefined && caseRow.updated_at >= document.generated_at ? [] : ["case stamp"]),
      ];
      if (missing.length === 0) continue;
      halfWritten.push({
        operation: document.file_name,
        what: `document ${document.file_name} without its ${missing.join(" and ")}`,
      });
    }
  } finally {
    stored.close();
  }
  return { failures, halfWritten };
}

interface KillPlan {
  /** "start": timed from the core's start, so it may land while the file is opened or migrated. */
  during: "start" | "writes";
  delayMs: number;
  /** What is killed: the core, or (on a killable server) the server and then the core. */
  target: "core" | "server";
}

/** A PostgreSQL server of the campaign's own, which a trial may kill and start again. */
export interface KillableServer {
  /** The desks' role's URL and the owner's, naming the server's "scrivane" database. */
  deskUrl: string;
  ownerUrl: string;
  /** Stops it as a power cut would (pg_ctl stop -m immediate), keeping its files. */
  crash(): void;
  restart(): void;
  stop(): void;
}

const PG_TEST_SERVER = path.resolve(
  path.dirname(new URL(import.meta.url).pathname),
  "../../scripts/pg-test-server",
);

/**
 * Starts a throwaway server that flushes to disk as a firm's must
 * (fsync and full page writes on), so that killing it tests what a firm
 * would keep.
 */
export async function startKillableServer(): Promise<KillableServer> {
  const dir = await mkdtemp(path.join(tmpdir(), "scrivane-crash-server-"));
  const run = (command: string) =>
    execFileSync(PG_TEST_SERVER, [command, dir], {
      encoding: "utf8",
      env: { ...process.env, SCRIVANE_PG_DURABLE: "1" },
    }).trim();
  const deskUrl = run("start");
  const ownerUrl = readFileSync(path.join(dir, "owner-url"), "utf8").trim();
  return {
    deskUrl,
    ownerUrl,
    crash: () => void run("crash"),
    restart: () => void run("resume"),
    stop: () => {
      run("stop");
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

/** A fresh schema of `server`'s, prepared for this version as its owner does it. */
async function preparedSchema(server: KillableServer): Promise<{ url: string; drop(): Promise<void> }> {
  const schema = `crash_${randomBytes(6).toString("hex")}`;
  const asOwner = (sql: string) =>
    execFileSync("psql", psqlArguments(server.ownerUrl, sql), { encoding: "utf8" });
  asOwner(`CREATE SCHEMA ${schema}`);
  const url = inSchema(server.deskUrl, schema);
  const [, user = "", password = ""] = /^postgresql:\/\/([^:@]+):([^@]*)@/.exec(server.ownerUrl) ?? [];
  const prepared = await runPrepareServer(url, decodeURIComponent(user), decodeURIComponent(password));
  if (prepared.status !== 0)
    throw new Error(`The crash server was not prepared: ${prepared.stdout}${prepared.stderr}`);
  return { url, drop: async () => void asOwner(`DROP SCHEMA ${schema} CASCADE`) };
}

const START_KILL_SHARE = 0.15;
const MAX_START_KILL_DELAY_MS = 1_500;
/** Long enough for a burst of a dozen operations before the kill. */
const MAX_WRITE_KILL_DELAY_MS = 2_500;

/** On a killable server, the share of kills that are the server's. */
const SERVER_KILL_SHARE = 0.5;

function planKill(random: () => number, serverKills: boolean): KillPlan {
  const plan: KillPlan =
    random() < START_KILL_SHARE
      ? { during: "start", delayMs: Math.floor(random() * MAX_START_KILL_DELAY_MS), target: "core" }
      : { during: "writes", delayMs: Math.floor(random() * MAX_WRITE_KILL_DELAY_MS), target: "core" };
  // Drawn only when the server may be killed, so that the other campaigns'
  // seeds replay as they always have.
  if (serverKills && random() < SERVER_KILL_SHARE) plan.target = "server";
  return plan;
}
const SESSIONS_PER_TRIAL = 2;

/**
 * One trial: two sessions of the core on one database, each ended by a kill.
 * With the test run's engine "postgresql" the database is an empty schema of
 * a server's, prepared by its owner: `killable`'s, whose kills may be the
 * server's, else the test server's, which lives on while the core is killed.
 */
export async function runTrial(
  seed: number,
  loadDataLayer: DataLayerLoader,
  killable?: KillableServer,
): Promise<TrialResult> {
  const random = seededRandom(seed);
  const tempDir = await mkdtemp(path.join(tmpdir(), "scrivane-crash-"));
  const configDir = path.join(tempDir, "config");
  const file = path.join(configDir, "scrivane.db");
  const server =
    killable !== undefined
      ? await preparedSchema(killable)
      : TEST_ENGINE === "postgresql"
        ? await freshServerDatabase()
        : null;
  const env: Record<string, string> = server === null ? {} : { SCRIVANE_DATABASE_URL: server.url };
  const stored = () => (server === null ? fileRows(file) : serverRows(server.url));
  const ledger: Ledger = { cases: new Map(), uncertainCreations: [] };
  const result: TrialResult = {
    seed,
    kills: 0,
    serverKills: 0,
    acknowledged: 0,
    halfWritten: new Map(),
    failures: [],
  };
  try {
    for (let session = 0; session < SESSIONS_PER_TRIAL; session += 1) {
      const kill = planKill(random, killable !== undefined);
      try {
        const run = await runSession(
          configDir,
          env,
          loadDataLayer,
          random,
          ledger,
          `s${seed}.${session}`,
          kill,
          killable,
        );
        result.acknowledged += run.acknowledged;
      } catch (error) {
        result.failures.push(`session ${session}: ${error instanceof Error ? error.message : String(error)}`);
        break;
      }
      result.kills += 1;
      if (kill.target === "server") result.serverKills += 1;
      const checked = checkDatabase(stored(), ledger);
      result.failures.push(...checked.failures.map((text) => `after kill ${session + 1}: ${text}`));
      for (const write of checked.halfWritten) {
        result.failures.push(`after kill ${session + 1}: half-written: ${write.what}`);
        if (!result.halfWritten.has(write.operation)) result.halfWritten.set(write.operation, write.what);
      }
      if (result.failures.length > 0) break;
    }
  } finally {
    await rm(tempDir, { recursive: true, force: true });
    await server?.drop();
  }
  return result;
}

/** Runs `trials` trials with seeds firstSeed, firstSeed + 1, …; `onTrial` sees each as it ends. */
export async function runCampaign(
  trials: number,
  firstSeed: number,
  loadDataLayer: DataLayerLoader,
  onTrial: (result: TrialResult) => void = () => {},
  killable?: KillableServer,
): Promise<CampaignFigures> {
  const figures: CampaignFigures = {
    trials: 0,
    kills: 0,
    serverKills: 0,
    acknowledged: 0,
    halfWritten: 0,
    halfWrittenKinds: new Map(),
    failedTrials: [],
  };
  for (let index = 0; index < trials; index += 1) {
    const result = await runTrial(firstSeed + index, loadDataLayer, killable);
    figures.trials += 1;
    figures.kills += result.kills;
    figures.serverKills += result.serverKills;
    figures.acknowledged += result.acknowledged;
    figures.halfWritten += result.halfWritten.size;
    for (const what of result.halfWritten.values())
      figures.halfWrittenKinds.set(kindOf(what), (figures.halfWrittenKinds.get(kindOf(what)) ?? 0) + 1);
    if (result.failures.length > 0) figures.failedTrials.push(result);
    onTrial(result);
  }
  return figures;
}

// "document s1.0.3.docx without its audit entry" → "document without its audit entry".
function kindOf(what: string): string {
  return what
    .replace(/^(case|document|save|status) \S+( \([^)]*\))?( of \S+)?/, "$1")
    .replace(/ \/ draft \S+/, "");
}

export function formatFigures(figures: CampaignFigures): string {
  const lines = [
    `trials: ${figures.trials}`,
    `kills: ${figures.kills}${figures.serverKills > 0 ? ` (${figures.serverKills} of the server)` : ""}`,
    `acknowledged writes checked: ${figures.acknowledged}`,
    `failures: ${figures.failedTrials.length}`,
    `half-written operations: ${figures.halfWritten}`,
  ];
  for (const [kind, count] of figures.halfWrittenKinds) lines.push(`  ${count} × ${kind}`);
  for (const failed of figures.failedTrials)
    lines.push(
      `  seed ${failed.seed} failed (replay: scripts/crash-campaign 1 ${failed.seed}): ${failed.failures.join("; ")}`,
    );
  return lines.join("\n");
}
