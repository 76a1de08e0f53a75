// One real native core per test, the data layer imported afresh against it,
// and a couple of roster profiles to act as editors.
import { afterEach, beforeEach, expect } from "vitest";
import type { Database } from "../../../app/data/connection";
import { freshDataLayer } from "../support/freshModules";
import { installNativeBridge, type NativeBridgeSession } from "../support/nativeBridge";

export const ANA = { id: "00000000-0000-4000-8000-00000000000a", name: "Ana Reyes" } as const;
export const BEN = { id: "00000000-0000-4000-8000-00000000000b", name: "Ben Okafor" } as const;

export async function addRosterProfile(db: Database, profile: { id: string; name: string }): Promise<void> {
  await db.execute(
    "INSERT INTO roster (id, name, role, admin, pin_salt, pin_hash, created_at) VALUES ($1, $2, 'Attorney', 0, 'salt', 'hash', $3)",
    [profile.id, profile.name, new Date().toISOString()],
  );
}

export async function loadStores() {
  const layer = await freshDataLayer();
  const cases = await import("../../../app/data/cases");
  const drafts = await import("../../../app/data/drafts");
  const branches = await import("../../../app/data/serviceBranches");
  const firm = await import("../../../app/data/firm");
  const db = await layer.requireDatabase();
  await addRosterProfile(db, ANA);
  await addRosterProfile(db, BEN);
  return { ...layer, cases, drafts, branches, firm, db };
}

/** Installs a fresh core before each test and checks it closes cleanly after. */
export function useNativeCore(): () => NativeBridgeSession {
  let session: NativeBridgeSession | undefined;
  beforeEach(async () => {
    session = await installNativeBridge();
  });
  afterEach(async () => {
    if (session === undefined) return;
    const stderr = session.client.stderr;
    expect(await session.dispose(), `scrivane-ipc exit code; stderr: ${stderr}`).toBe(0);
    session = undefined;
  });
  return () => {
    if (session === undefined) throw new Error("no native bridge session");
    return session;
  };
}

export async function auditRows(db: Database) {
  return db.select<{
    action: string;
    person_id: string | null;
    person_name: string;
    case_id: string | null;
    details_json: string;
  }>("SELECT action, person_id, person_name, case_id, details_json FROM audit_log ORDER BY id");
}
