// @vitest-environment jsdom
// The "Firm database" card over the real native core and the test server:
// the checks before any call, a connection test, choosing the server (once,
// however fast the clicks) with its password kept only in the password file,
// a refused password, and going back to this computer's file.
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { existsSync } from "node:fs";
import { readFile } from "node:fs/promises";
import path from "node:path";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { FirmDatabaseCard } from "../../../../app/ui/settings/FirmDatabaseCard";
import {
  installNativeBridge,
  type NativeBridgeSession,
  TEST_ENGINE,
  testServerAddress,
} from "../../support/nativeBridge";

const SERVER_URL = process.env.SCRIVANE_TEST_POSTGRES_URL ?? "";

/** The test server's own database, as the card's fields take it. */
function serverParts() {
  const address = testServerAddress("scrivane");
  return { ...address, port: String(address.port) };
}

describe.runIf(TEST_ENGINE === "sqlite" && SERVER_URL !== "")("the Firm database card", () => {
  let session: NativeBridgeSession;
  beforeEach(async () => {
    session = await installNativeBridge();
  });
  afterEach(async () => {
    cleanup();
    expect(await session.dispose()).toBe(0);
  });

  const status = () => screen.getByRole("status", { name: "Firm database status" });
  const type = (label: string, value: string) =>
    fireEvent.change(screen.getByLabelText(label), { target: { value } });
  const fillServer = (password: string) => {
    const server = serverParts();
    type("Server host", server.host);
    type("Port", server.port);
    type("Database", server.database);
    type("User", server.user);
    type("Password", password);
    fireEvent.change(screen.getByLabelText("TLS"), { target: { value: "disable" } });
  };
  const requests = (op: string) => session.client.countRequests(op);

  it("checks the address first, tests it, and chooses the server once with its password kept apart", async () => {
    render(<FirmDatabaseCard />);
    await screen.findByText("This desk uses this computer's file.");

    type("Server host", "");
    fireEvent.click(screen.getByRole("button", { name: "Test connection" }));
    await waitFor(() => expect(status().textContent).toBe("Enter the database server's host name."));
    fillServer(serverParts().password);
    type("Port", "54321x");
    fireEvent.click(screen.getByRole("button", { name: "Use this server" }));
    await waitFor(() => expect(status().textContent).toBe("The port must be a number from 1 to 65535."));
    expect(requests("firm_database:test") + requests("firm_database:use")).toBe(0);

    type("Port", serverParts().port);
    fireEvent.click(screen.getByRole("button", { name: "Test connection" }));
    await waitFor(() =>
      expect(status().textContent).toMatch(
        /^Connected to PostgreSQL 15\.\d+\. Its database holds no firm yet\.$/,
      ),
    );

    const use = screen.getByRole("button", { name: "Use this server" });
    fireEvent.click(use);
    fireEvent.click(use);
    await waitFor(() =>
      expect(status().textContent).toBe(
        "This desk is set to the firm's server. Scrivane uses it from its next start.",
      ),
    );
    expect(requests("firm_database:use")).toBe(1);
    expect((screen.getByLabelText("Password") as HTMLInputElement).value).toBe("");
    expect(screen.getByRole("button", { name: "Restart now" })).toBeTruthy();

    const server = serverParts();
    const saved = JSON.parse(await readFile(path.join(session.configDir, "firm-database.json"), "utf8"));
    expect(saved).toEqual({
      host: server.host,
      port: Number(server.port),
      database: server.database,
      user: server.user,
      tls: "disable",
    });
    expect(await readFile(path.join(session.configDir, "pgpass"), "utf8")).toBe(
      `${server.host}:${server.port}:${server.database}:${server.user}:${server.password}\n`,
    );
    // The page is told the address, never the password.
    expect(JSON.stringify(await session.client.invoke("firm_database:get", {}))).not.toContain(
      server.password,
    );

    fireEvent.click(await screen.findByRole("button", { name: "Use this computer's file" }));
    await waitFor(() =>
      expect(status().textContent).toBe(
        "This desk is set to this computer's file. Scrivane uses it from its next start.",
      ),
    );
    expect(existsSync(path.join(session.configDir, "firm-database.json"))).toBe(false);
  });

  it("says what the server answered to a wrong password and saves nothing", async () => {
    render(<FirmDatabaseCard />);
    await screen.findByText("This desk uses this computer's file.");
    fillServer("not-the-password");
    fireEvent.click(screen.getByRole("button", { name: "Use this server" }));
    await waitFor(() =>
      expect(status().textContent).toMatch(/password authentication failed for user "scrivane_firm"/),
    );
    expect(existsSync(path.join(session.configDir, "firm-database.json"))).toBe(false);
    expect(existsSync(path.join(session.configDir, "pgpass"))).toBe(false);
    expect(screen.queryByRole("button", { name: "Restart now" })).toBeNull();
  });
});
