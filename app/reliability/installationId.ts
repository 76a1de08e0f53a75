// An anonymous id of this installation, for uploads should they ever exist.
// It lives in the web view's storage, not in the database, so copying the
// database to another machine does not copy the identity.

export const INSTALLATION_ID_STORAGE_KEY = "sv-installation-id";
const UNKNOWN_INSTALLATION = "unknown-install";

function randomBase36(length: number): string {
  const bytes = crypto.getRandomValues(new Uint8Array(length));
  return Array.from(bytes, (byte) => (byte % 36).toString(36)).join("");
}

function freshInstallationId(): string {
  if (typeof crypto.randomUUID === "function") return crypto.randomUUID();
  return `${Date.now().toString(36)}-${randomBase36(12)}`;
}

export function getInstallationId(): string {
  try {
    const stored = (localStorage.getItem(INSTALLATION_ID_STORAGE_KEY) ?? "").trim();
    if (stored !== "") return stored;
    const id = freshInstallationId();
    localStorage.setItem(INSTALLATION_ID_STORAGE_KEY, id);
    return id;
  } catch {
    return UNKNOWN_INSTALLATION;
  }
}

/** Forgets the id; the next getInstallationId makes a new one. */
export function resetInstallationId(): void {
  try {
    localStorage.removeItem(INSTALLATION_ID_STORAGE_KEY);
  } catch {
    // Storage that cannot be written has no id to forget.
  }
}
