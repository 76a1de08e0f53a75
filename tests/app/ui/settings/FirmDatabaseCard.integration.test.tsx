// @vitest-environment jsdom
// The "Firm database" card over the real native core and the test server:
// the checks before any call, a connection test, preparing the server as its
// owner (once, however fast the presses, the owner's password never kept),
// then choosing it with the desk's password kept only in the password file,
// moving this computer's data as the owner, refused passwords, and going
// back to this computer's file. Moving and switching are asked by the core in
// the desktop's own question (here $SCRIVANE_IPC_CONFIRM), a "no" coming
// back as an error like any other.
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { existsSync } from "node:fs";
import { readFile } from "node:fs/promises";
import path from "node:path";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { FirmDatabaseCard } from "../../../../app/ui/settings/FirmDatabaseCard";
import {
  installNativeBridge,
  type NativeBridgeSession,
  onTestServerAsOwner,
  TEST_ENGINE,
  testServerAddress,
  testServerOwner,
} from "../../support/nativeBridge";

const SERVER_URL = process.env.SCRIVANE_TEST_POSTGRES_URL ?? "";
const DATABASE = "scrivane";
const OWNER_MISSING = "Type the name and password of the role that owns the firm's database.";
/** The person's yes to every question the core asks. */
const CONFIRMING = { SCRIVANE_IPC_CONFIRM: "yes" } as const;

/** The test server's own database, as the card's fields take it. */
function serverParts() {
  const address = testServerAddress(DATABASE);
  return { ...address, port: String(address.port) };
}

/** The tables in the server database's schema, as its owner counts them. */
async function serverTables(): Promise<number> {
  return Number(
    (
      await onTestServerAsOwner("SELECT count(*) FROM pg_tables WHERE schemaname = 'public'", DATABASE)
    ).trim(),
  );
}

/** The newest version of the firm's schema the server database records. */
async function serverVersion(): Promise<number> {
  return Number(
    (await onTestServerAsOwner("SELECT max(version) FROM public._scrivane_migrations", DATABASE)).trim(),
  );
}

describe.runIf(TEST_ENGINE === "sqlite" && SERVER_URL !== "")("the Firm database card", () => {
  let session: NativeBridgeSession;
  beforeEach(async () => {
    // A server database no desk has used: an empty schema that only its owner may reach.
    await onTestServerAsOwner("DROP SCHEMA IF EXISTS public CASCADE; CREATE SCHEMA public", DATABASE);
    session = await installNativeBridge({ env: CONFIRMING });
  });
  afterEach(async () => {
    cleanup();
    expect(await session.dispose()).toBe(0);
  });

  const status = () => screen.getByRole("status", { name: "Firm database status" });
  const type = (label: string, value: string) =>
    fireEvent.change(screen.getByLabelText(label), { target: { value } });
  const valueOf = (label: string) => (screen.getByLabelText(label) as HTMLInputElement).value;
  const press = (name: string) => fireEvent.click(screen.getByRole("button", { name }));
  const fillServer = (password: string) => {
    const server = serverParts();
    type("Server host", server.host);
    type("Port", server.port);
    type("Database", server.database);
    type("User", server.user);
    type("Password", password);
    fireEvent.change(screen.getByLabelText("TLS"), { target: { value: "disable" } });
  };
  const fillOwner = (owner: { ownerUser: string; ownerPassword: string }) => {
    type("Owner role", owner.ownerUser);
    type("Owner password", owner.ownerPassword);
  };
  const requests = (op: string) => session.client.countRequests(op);
  const callsToTheCore = () =>
    ["test", "use", "prepare", "move"].reduce((sum, op) => sum + requests(`firm_database:${op}`), 0);

  it.each([
    {
      what: "an empty host, on a test",
      fill: () => type("Server host", ""),
      button: "Test connection",
      refusal: "Enter the database server's host name.",
    },
    {
      what: "a port that is no number, on choosing the server",
      fill: () => type("Port", "54321x"),
      button: "Use this server",
      refusal: "The port must be a number from 1 to 65535.",
    },
    {
      what: "an empty host, on preparing, whatever the owner typed",
      fill: () => type("Server host", ""),
      button: "Prepare the server for this version",
      refusal: "Enter the database server's host name.",
    },
    {
      what: "no owner role, on preparing",
      fill: () => type("Owner role", "  "),
      button: "Prepare the server for this version",
      refusal: OWNER_MISSING,
    },
    {
      what: "no owner password, on preparing",
      fill: () => type("Owner password", ""),
      button: "Prepare the server for this version",
      refusal: OWNER_MISSING,
    },
    {
      what: "no owner password, on moving, before the desktop asks",
      fill: () => type("Owner password", ""),
      button: "Move this computer's data to the server…",
      refusal: OWNER_MISSING,
    },
  ])("refuses $what without calling the core", async ({ fill, button, refusal }) => {
    render(<FirmDatabaseCard />);
    await screen.findByText("This desk uses this computer's file.");
    fillServer(serverParts().password);
    fillOwner(testServerOwner());
    fill();
    press(button);
    await waitFor(() => expect(status().textContent).toBe(refusal));
    expect(callsToTheCore()).toBe(0);
    // Nothing was sent, so what was typed stays for the person to complete.
    expect(valueOf("Password")).toBe(serverParts().password);
    expect(await serverTables()).toBe(0);
  });

  it("prepares the server once as its owner, keeps no owner password, and then lets the desk choose it", async () => {
    render(<FirmDatabaseCard />);
    await screen.findByText("This desk uses this computer's file.");
    const server = serverParts();
    const owner = testServerOwner();
    fillServer(server.password);

    press("Test connection");
    await waitFor(() => expect(status().textContent).toBe("Reached a PostgreSQL server."));
    // The desk's role alone cannot make the server ready; the card names the step.
    press("Use this server");
    const needed = await waitFor(() => {
      const [, version] =
        /^The server cannot be used: the firm's database there is not ready for this version of Scrivane \(it needs version (\d+); the server has none\)\. .*"Prepare the server for this version"/.exec(
          status().textContent ?? "",
        ) ?? [];
      expect(version).toBeDefined();
      return Number(version);
    });
    expect(existsSync(path.join(session.configDir, "firm-database.json"))).toBe(false);

    fillOwner(owner);
    const prepare = screen.getByRole("button", { name: "Prepare the server for this version" });
    fireEvent.click(prepare);
    fireEvent.click(prepare);
    await waitFor(() => expect(status().textContent).toBe("The server is ready for this version."));
    expect(requests("firm_database:prepare")).toBe(1);
    expect(valueOf("Owner password")).toBe("");
    expect(valueOf("Owner role")).toBe(owner.ownerUser);
    expect(await serverVersion()).toBe(needed);
    // Preparing saves nothing on the desk and asks for no restart.
    expect(existsSync(path.join(session.configDir, "firm-database.json"))).toBe(false);
    expect(screen.queryByRole("button", { name: "Restart now" })).toBeNull();

    // Pressing it again without the owner's password is refused before the core.
    press("Prepare the server for this version");
    await waitFor(() => expect(status().textContent).toBe(OWNER_MISSING));
    expect(requests("firm_database:prepare")).toBe(1);
    type("Owner password", owner.ownerPassword);
    press("Prepare the server for this version");
    await waitFor(() => expect(status().textContent).toBe("The server was already ready for this version."));
    expect(requests("firm_database:prepare")).toBe(2);
    expect(valueOf("Owner password")).toBe("");

    const usesBefore = requests("firm_database:use");
    const use = screen.getByRole("button", { name: "Use this server" });
    fireEvent.click(use);
    fireEvent.click(use);
    await waitFor(() =>
      expect(status().textContent).toBe(
        "This desk is set to the firm's server. Scrivane uses it from its next start.",
      ),
    );
    expect(requests("firm_database:use")).toBe(usesBefore + 1);
    expect(valueOf("Password")).toBe("");
    expect(screen.getByRole("button", { name: "Restart now" })).toBeTruthy();

    const saved = JSON.parse(await readFile(path.join(session.configDir, "firm-database.json"), "utf8"));
    expect(saved).toEqual({
      host: server.host,
      port: Number(server.port),
      database: server.database,
      user: server.user,
      tls: "disable",
    });
    // Only the desk's password is kept; the owner's is nowhere on this computer.
    expect(await readFile(path.join(session.configDir, "pgpass"), "utf8")).toBe(
      `${server.host}:${server.port}:${server.database}:${server.user}:${server.password}\n`,
    );
    // The page is told the address, never a password.
    const told = JSON.stringify(await session.client.invoke("firm_database:get", {}));
    expect(told).not.toContain(server.password);
    expect(told).not.toContain(owner.ownerPassword);

    fireEvent.click(await screen.findByRole("button", { name: "Use this computer's file" }));
    await waitFor(() =>
      expect(status().textContent).toBe(
        "This desk is set to this computer's file. Scrivane uses it from its next start.",
      ),
    );
    expect(existsSync(path.join(session.configDir, "firm-database.json"))).toBe(false);
  });

  it("moves this computer's data as the owner once, however fast the button is pressed", async () => {
    render(<FirmDatabaseCard />);
    await screen.findByText("This desk uses this computer's file.");
    fillServer(serverParts().password);
    fillOwner(testServerOwner());
    const move = screen.getByRole("button", { name: "Move this computer's data to the server…" });
    fireEvent.click(move);
    fireEvent.click(move);
    await waitFor(
      () =>
        expect(status().textContent).toMatch(
          /^Moved [\d,]+ rows in \d+ tables; every table's row count and digest match on both sides\./,
        ),
      { timeout: 15_000 },
    );
    expect(requests("firm_database:move")).toBe(1);
    expect(valueOf("Owner password")).toBe("");
    expect(valueOf("Password")).toBe("");
    expect(screen.getByRole("button", { name: "Restart now" })).toBeTruthy();
    expect(await serverTables()).toBeGreaterThan(0);
    expect(
      JSON.parse(await readFile(path.join(session.configDir, "firm-database.json"), "utf8")),
    ).toMatchObject({ database: DATABASE, user: serverParts().user });
  });

  it("says the move was not confirmed when the person says no, and saves nothing", async () => {
    // A core whose question is answered no, as when the person cancels the desktop's window.
    expect(await session.dispose()).toBe(0);
    session = await installNativeBridge();
    render(<FirmDatabaseCard />);
    await screen.findByText("This desk uses this computer's file.");
    fillServer(serverParts().password);
    fillOwner(testServerOwner());
    press("Move this computer's data to the server…");
    await waitFor(() => expect(status().textContent).toBe("Not confirmed."));
    expect(status().className).toContain("sv-settings-status--error");
    expect(requests("firm_database:move")).toBe(1);
    // The owner's password was sent, so it is gone; the desk's stays for another try.
    expect(valueOf("Owner password")).toBe("");
    expect(valueOf("Password")).toBe(serverParts().password);
    expect(screen.queryByRole("button", { name: "Restart now" })).toBeNull();
    expect(await serverTables()).toBe(0);
    expect(existsSync(path.join(session.configDir, "firm-database.json"))).toBe(false);
    expect(existsSync(path.join(session.configDir, "pgpass"))).toBe(false);
  });

  it.each([
    {
      what: "the desk's password, on choosing the server",
      fill: () => {
        fillServer("not-the-password");
        fillOwner(testServerOwner());
      },
      button: "Use this server",
      answer: /password authentication failed for user "scrivane_firm"/,
      // Not sent with this step, so left for the next one.
      ownerPasswordLeft: testServerOwner().ownerPassword,
    },
    {
      what: "the owner's password, on preparing",
      fill: () => {
        fillServer(serverParts().password);
        fillOwner({ ...testServerOwner(), ownerPassword: "not-the-owner-password" });
      },
      button: "Prepare the server for this version",
      answer: /password authentication failed for user "scrivane_owner"/,
      // Sent once, the owner's password is gone from the page whatever the answer.
      ownerPasswordLeft: "",
    },
    {
      what: "the owner's password, on moving, once the person said yes",
      fill: () => {
        fillServer(serverParts().password);
        fillOwner({ ...testServerOwner(), ownerPassword: "not-the-owner-password" });
      },
      button: "Move this computer's data to the server…",
      answer: /password authentication failed for user "scrivane_owner"/,
      ownerPasswordLeft: "",
    },
  ])(
    "says what the server answered to a wrong $what and changes nothing",
    async ({ fill, button, answer, ownerPasswordLeft }) => {
      render(<FirmDatabaseCard />);
      await screen.findByText("This desk uses this computer's file.");
      fill();
      press(button);
      await waitFor(() => expect(status().textContent).toMatch(answer));
      expect(status().className).toContain("sv-settings-status--error");
      expect(valueOf("Owner password")).toBe(ownerPasswordLeft);
      expect(await serverTables()).toBe(0);
      expect(existsSync(path.join(session.configDir, "firm-database.json"))).toBe(false);
      expect(existsSync(path.join(session.configDir, "pgpass"))).toBe(false);
      expect(screen.queryByRole("button", { name: "Restart now" })).toBeNull();
    },
  );
});
