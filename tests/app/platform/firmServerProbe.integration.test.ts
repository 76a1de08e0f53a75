// The "Firm database" card's connection test against the real core: it says
// only whether a PostgreSQL server answered, never what another kind of
// program sent back, and it knocks once at a time, at most once a second,
// so a page cannot use it to sweep the machine's ports.
import { mkdtemp, rm } from "node:fs/promises";
import net from "node:net";
import { tmpdir } from "node:os";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { IpcClient } from "../../support/ipcClient";
import { testServerAddress } from "../support/nativeBridge";

const SERVER_URL = process.env.SCRIVANE_TEST_POSTGRES_URL ?? "";
const NOT_POSTGRES = "Could not connect: what answered there is not a PostgreSQL server.";
/** Past the core's one test a second. */
const PAST_THE_LIMIT_MS = 1_100;

const SSH_BANNER = "SSH-2.0-OpenSSH_9.2\r\n";
const HTTP_400 =
  "HTTP/1.1 400 Bad Request\r\nContent-Type: text/html\r\nContent-Length: 11\r\nConnection: close\r\n\r\nBad Request";

/**
 * A loopback listener that greets every connection with `banner`, and hangs
 * up once the caller has sent something, as sshd does on a line that is no
 * SSH greeting and a web server after its 400.
 */
async function greeter(banner: string): Promise<{ port: number; close(): Promise<void> }> {
  const sockets = new Set<net.Socket>();
  const server = net.createServer((socket) => {
    sockets.add(socket);
    socket.on("close", () => sockets.delete(socket));
    socket.on("error", () => socket.destroy());
    socket.write(banner);
    socket.once("data", () => socket.end());
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address() as net.AddressInfo;
  return {
    port,
    close: () =>
      new Promise((resolve) => {
        for (const socket of sockets) socket.destroy();
        server.close(() => resolve());
      }),
  };
}

/** A loopback port nothing listens on: one the system just handed out and took back. */
async function closedPort(): Promise<number> {
  const server = net.createServer();
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address() as net.AddressInfo;
  await new Promise<void>((resolve) => server.close(() => resolve()));
  return port;
}

const loopback = (port: number, tls: "disable" | "prefer") => ({
  host: "127.0.0.1",
  port,
  database: "scrivane",
  user: "scrivane_firm",
  tls,
  password: "anything",
});

describe("testing a connection to the firm's server", () => {
  let root: string;
  let core: IpcClient;
  beforeEach(async () => {
    root = await mkdtemp(path.join(tmpdir(), "scrivane-probe-"));
    // A core of its own for each test: the once-a-second limit is counted per core.
    core = new IpcClient({ configDir: path.join(root, "config") });
  });
  afterEach(async () => {
    expect(await core.close(), core.stderr).toBe(0);
    await rm(root, { recursive: true, force: true });
  });

  it.each([
    { what: "an SSH server", banner: SSH_BANNER, tls: "disable" as const },
    { what: "an SSH server", banner: SSH_BANNER, tls: "prefer" as const },
    { what: "a web server", banner: HTTP_400, tls: "disable" as const },
    { what: "a web server", banner: HTTP_400, tls: "prefer" as const },
  ])("says $what (TLS $tls) is not a PostgreSQL server, quoting nothing it sent", async ({ banner, tls }) => {
    const peer = await greeter(banner);
    try {
      await expect(core.invoke("firm_database:test", loopback(peer.port, tls))).rejects.toBe(NOT_POSTGRES);
    } finally {
      await peer.close();
    }
  });

  it("gives libpq's reason when nothing listens there", async () => {
    const port = await closedPort();
    await expect(core.invoke("firm_database:test", loopback(port, "disable"))).rejects.toMatch(
      /^Could not connect: .*Connection refused/,
    );
  });

  it.runIf(SERVER_URL !== "")(
    "answers only that the server was reached, one test at a time and at most one a second",
    async () => {
      const address = testServerAddress("scrivane");
      const both = await Promise.allSettled([
        core.invoke("firm_database:test", address),
        core.invoke("firm_database:test", address),
      ]);
      const reached = both.filter((outcome) => outcome.status === "fulfilled");
      const refused = both.filter((outcome) => outcome.status === "rejected");
      expect(reached).toEqual([{ status: "fulfilled", value: { reached: true } }]);
      expect(refused).toHaveLength(1);
      expect(refused[0]?.reason).toMatch(
        /^(A connection test is already running\.|Wait a second before testing again\.)$/,
      );

      await sleep(PAST_THE_LIMIT_MS);
      expect(await core.invoke("firm_database:test", address)).toEqual({ reached: true });
    },
  );
});
