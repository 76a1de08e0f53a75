// The "Firm database" card's rules: the form an administrator fills in, what
// it sends, and every line the card shows.
import type { DatabaseDescription } from "../../platform/sql";
import type {
  FirmDatabaseChoice,
  MovedTable,
  OwnerSignIn,
  PreparedServer,
  ServerAddress,
  TlsMode,
} from "../../platform/firmDatabase";
import type { SelectOption } from "../shared/fields";
import type { SettingsStatus } from "./settingsRules";

export interface ServerForm {
  host: string;
  port: string;
  database: string;
  user: string;
  tls: TlsMode;
  password: string;
  /** The role that owns the firm's database, for preparing the server and moving data to it. */
  ownerUser: string;
  ownerPassword: string;
}

export const EMPTY_SERVER_FORM: ServerForm = {
  host: "",
  port: "5432",
  database: "scrivane",
  user: "scrivane_firm",
  tls: "verify-full",
  password: "",
  ownerUser: "",
  ownerPassword: "",
};

export const TLS_OPTIONS: readonly SelectOption[] = [
  { value: "verify-full", label: "TLS, certificate checked" },
  { value: "require", label: "TLS, unchecked (this computer)" },
  { value: "disable", label: "No TLS (this computer)" },
];

/** The form of a saved address; no password is ever known to the page. */
export function formOf(saved: ServerAddress | null): ServerForm {
  if (saved === null) return EMPTY_SERVER_FORM;
  return { ...EMPTY_SERVER_FORM, ...saved, port: String(saved.port) };
}

/** What the core gets, or the first field that is wrong. */
export function addressOf(
  form: ServerForm,
): { ok: true; address: ServerAddress & { password: string } } | { ok: false; error: string } {
  const port = Number(form.port.trim());
  if (form.host.trim() === "") return { ok: false, error: "Enter the database server's host name." };
  if (!Number.isInteger(port) || port < 1 || port > 65535)
    return { ok: false, error: "The port must be a number from 1 to 65535." };
  if (form.database.trim() === "") return { ok: false, error: "Enter the database's name." };
  if (form.user.trim() === "")
    return { ok: false, error: "Enter the user Scrivane signs in to the server as." };
  return {
    ok: true,
    address: {
      host: form.host.trim(),
      port,
      database: form.database.trim(),
      user: form.user.trim(),
      tls: form.tls,
      password: form.password,
    },
  };
}

export const OWNER_MISSING = "Type the name and password of the role that owns the firm's database.";

/**
 * What a step as the owner (preparing the server, moving data to it) sends:
 * the address with the owner's sign-in, or the first thing missing.
 */
export function ownerStepOf(
  form: ServerForm,
): { ok: true; args: ServerAddress & { password: string } & OwnerSignIn } | { ok: false; error: string } {
  const read = addressOf(form);
  if (!read.ok) return read;
  const ownerUser = form.ownerUser.trim();
  if (ownerUser === "" || form.ownerPassword === "") return { ok: false, error: OWNER_MISSING };
  return { ok: true, args: { ...read.address, ownerUser, ownerPassword: form.ownerPassword } };
}

/** The line naming the database this desk is using now. */
export function currentLine(described: DatabaseDescription | null): string {
  if (described === null) return "This desk has no database open.";
  return described.engine === "postgresql"
    ? `This desk uses the firm's server: ${described.location}.`
    : "This desk uses this computer's file.";
}

export function choiceLine(choice: FirmDatabaseChoice | null): string | null {
  if (choice?.overridden === true)
    return "SCRIVANE_DATABASE_URL chooses the database for this start; the choice below applies when it is not set.";
  return null;
}

const error = (text: string): SettingsStatus => ({ text, tone: "error" });
const success = (text: string): SettingsStatus => ({ text, tone: "success" });

export const NEXT_START = "Scrivane uses it from its next start.";

export const SERVER_REACHED = success("Reached a PostgreSQL server.");

export const SERVER_SAVED = success(`This desk is set to the firm's server. ${NEXT_START}`);
export const FILE_SAVED = success(`This desk is set to this computer's file. ${NEXT_START}`);

export function prepareFinished(prepared: PreparedServer): SettingsStatus {
  return success(
    prepared.applied.length > 0
      ? "The server is ready for this version."
      : "The server was already ready for this version.",
  );
}

export function moveFinished(tables: readonly MovedTable[]): SettingsStatus {
  const rows = tables.reduce((sum, table) => sum + table.rows, 0);
  return success(
    `Moved ${rows.toLocaleString("en-US")} rows in ${tables.length} tables; every table's row count and digest ` +
      `match on both sides. This computer's file was left as it was. ${NEXT_START}`,
  );
}

export const failed = (text: string): SettingsStatus => error(text);
