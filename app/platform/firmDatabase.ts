// Where this desk keeps the firm's database: the core's "Firm database" ops.
// A password goes to the core with the address and is never sent back.
import { invoke } from "./bridge";

export type TlsMode = "verify-full" | "require" | "prefer" | "disable";

export interface ServerAddress {
  host: string;
  port: number;
  database: string;
  user: string;
  tls: TlsMode;
}

export interface FirmDatabaseChoice {
  /** The server saved for this desk, or null for this computer's file. */
  saved: ServerAddress | null;
  /** SCRIVANE_DATABASE_URL decides for this start, whatever is saved. */
  overridden: boolean;
}

/**
 * A PostgreSQL server answered at the address. Whatever else answered, or
 * nothing, is a refusal naming why; the test learns nothing more of the server.
 */
export interface ServerProbe {
  reached: true;
}

export interface MovedTable {
  name: string;
  rows: number;
  digest: string;
}

type AddressArgs = ServerAddress & { password: string };

/** The role that owns the firm's schema, typed for one step and never kept. */
export interface OwnerSignIn {
  ownerUser: string;
  ownerPassword: string;
}

export interface PreparedServer {
  /** The schema versions this step applied; empty when the server already was at this version. */
  applied: number[];
}

export function getFirmDatabase(): Promise<FirmDatabaseChoice> {
  return invoke<FirmDatabaseChoice>("firm_database:get", {});
}

/** Connects to `address`; saves nothing. One test at a time, at most one a second. */
export function testFirmServer(address: AddressArgs): Promise<ServerProbe> {
  return invoke<ServerProbe>("firm_database:test", { ...address });
}

/**
 * Checks the desk's role on the server, then, once the person said yes in the
 * desktop's own question, saves it as this desk's database from its next
 * start; without that yes it fails with "Not confirmed." and saves nothing.
 */
export function chooseFirmServer(address: AddressArgs): Promise<void> {
  return invoke<null>("firm_database:use", { ...address }).then(() => undefined);
}

/**
 * This computer's file again, from the next start, once the person said yes
 * in the desktop's own question; nothing is asked when no server is saved.
 */
export function chooseFirmFile(): Promise<void> {
  return invoke<null>("firm_database:use_file", {}).then(() => undefined);
}

/**
 * As the owner: brings the server's schema to this version and gives the
 * address's user the desks' rights; saves nothing on this desk.
 */
export function prepareFirmServer(address: AddressArgs & OwnerSignIn): Promise<PreparedServer> {
  return invoke<PreparedServer>("firm_database:prepare", { ...address });
}

/**
 * Asks the person in the desktop's own question, naming the server and what
 * is copied; after their yes, as the owner: prepares the empty server
 * database and copies this computer's file into it, then checks the desks'
 * role can use it and saves the server as this desk's. Without the yes it
 * fails with "Not confirmed." and changes nothing.
 */
export function moveToFirmServer(address: AddressArgs & OwnerSignIn): Promise<MovedTable[]> {
  return invoke<MovedTable[]>("firm_database:move", { ...address });
}
