// A small W3C WebDriver client for WebKitWebDriver, which drives the real
// Scrivane window (WebKitGTK automation mode). Only the commands the desktop
// tests use.
import { spawn, type ChildProcess } from "node:child_process";
import { createServer } from "node:net";

const ELEMENT_KEY = "element-6066-11e4-a52e-4f735466cecf";

export interface DesktopLaunch {
  binary: string;
  args?: string[];
  env: NodeJS.ProcessEnv;
}

async function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const address = server.address();
      const port = typeof address === "object" && address ? address.port : 0;
      server.close(() => resolve(port));
    });
  });
}

async function waitFor<T>(what: string, probe: () => Promise<T | undefined>, timeoutMs: number): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  let lastError: unknown;
  while (Date.now() < deadline) {
    try {
      const value = await probe();
      if (value !== undefined) return value;
    } catch (error) {
      lastError = error;
    }
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
  throw new Error(`Timed out waiting for ${what}${lastError ? `: ${String(lastError)}` : ""}`);
}

export class DesktopSession {
  private constructor(
    private readonly driver: ChildProcess,
    private readonly base: string,
    readonly driverLog: string[],
  ) {}

  /** Starts WebKitWebDriver, which starts the app with --automation. */
  static async start(launch: DesktopLaunch): Promise<DesktopSession> {
    return DesktopSession.open(launch.env, [], {
      "webkitgtk:browserOptions": { binary: launch.binary, args: ["--automation", ...(launch.args ?? [])] },
    });
  }

  /**
   * A new session on an app already running under automation, reached at its
   * inspector address ("127.0.0.1:port", the WEBKIT_INSPECTOR_SERVER the first
   * driver started it with).
   */
  static async attach(inspectorAddress: string, env: NodeJS.ProcessEnv): Promise<DesktopSession> {
    return DesktopSession.open(env, [`--target=${inspectorAddress}`], {});
  }

  private static async open(
    env: NodeJS.ProcessEnv,
    driverArgs: string[],
    capabilities: object,
  ): Promise<DesktopSession> {
    const port = await freePort();
    const driverLog: string[] = [];
    const driver = spawn("WebKitWebDriver", [`--port=${port}`, ...driverArgs], {
      env,
      stdio: ["ignore", "pipe", "pipe"],
    });
    driver.stdout?.on("data", (chunk: Buffer) => driverLog.push(chunk.toString()));
    driver.stderr?.on("data", (chunk: Buffer) => driverLog.push(chunk.toString()));
    const base = `http://127.0.0.1:${port}`;
    await waitFor(
      "WebKitWebDriver",
      async () => ((await fetch(`${base}/status`)).ok ? true : undefined),
      15_000,
    );
    const created = await DesktopSession.request(base, "POST", "/session", {
      capabilities: { alwaysMatch: capabilities },
    });
    const sessionId = (created as { sessionId: string }).sessionId;
    return new DesktopSession(driver, `${base}/session/${sessionId}`, driverLog);
  }

  private static async request(base: string, method: string, path: string, body?: unknown): Promise<unknown> {
    const response = await fetch(`${base}${path}`, {
      method,
      headers: { "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const payload = (await response.json()) as { value: unknown };
    if (!response.ok) throw new Error(`${method} ${path}: ${JSON.stringify(payload.value)}`);
    return payload.value;
  }

  private command(method: string, path: string, body?: unknown): Promise<unknown> {
    return DesktopSession.request(this.base, method, path, body);
  }

  /** The driver's process; the app it started and the app's web processes are its descendants. */
  get driverPid(): number | undefined {
    return this.driver.pid;
  }

  url(): Promise<string> {
    return this.command("GET", "/url") as Promise<string>;
  }

  title(): Promise<string> {
    return this.command("GET", "/title") as Promise<string>;
  }

  windowRect(): Promise<{ width: number; height: number }> {
    return this.command("GET", "/window/rect") as Promise<{ width: number; height: number }>;
  }

  /** Runs a synchronous script body in the page and returns its result. */
  execute<T>(script: string, args: unknown[] = []): Promise<T> {
    return this.command("POST", "/execute/sync", { script, args }) as Promise<T>;
  }

  /** Runs an async script body; it resolves by calling arguments[arguments.length - 1]. */
  executeAsync<T>(script: string, args: unknown[] = []): Promise<T> {
    return this.command("POST", "/execute/async", { script, args }) as Promise<T>;
  }

  private async element(cssSelector: string, using = "css selector"): Promise<string> {
    const element = (await this.command("POST", "/element", {
      using,
      value: cssSelector,
    })) as Record<string, string>;
    const reference = element[ELEMENT_KEY];
    if (!reference) throw new Error(`no element reference in ${JSON.stringify(element)}`);
    return reference;
  }

  async text(cssSelector: string): Promise<string> {
    return (await this.command("GET", `/element/${await this.element(cssSelector)}/text`)) as string;
  }

  /**
   * A real click at the element's centre, as the window's user would make it.
   * The page scrolls smoothly, which the driver's own scrolling does not wait
   * for, so the element is brought into view at once first.
   */
  async click(cssSelector: string): Promise<void> {
    await this.clickElement(await this.element(cssSelector));
  }

  private async clickElement(reference: string): Promise<void> {
    await this.execute("arguments[0].scrollIntoView({ block: 'center', behavior: 'instant' });", [
      { [ELEMENT_KEY]: reference },
    ]);
    await this.command("POST", `/element/${reference}/click`, {});
  }

  /**
   * Clicks the control a person would call `name`: a button, tab, radio or
   * role="button" element whose text or accessible label is exactly that.
   */
  async clickControl(name: string): Promise<void> {
    if (name.includes('"')) throw new Error(`control names with quotes are not supported: ${name}`);
    const controls = "self::button or @role='button' or @role='tab' or @role='radio' or @role='menuitem'";
    const xpath = `//*[(${controls}) and (normalize-space(.)="${name}" or @aria-label="${name}")]`;
    await this.clickElement(await this.element(xpath, "xpath"));
  }

  /** Types into a text field key by key, after what it holds already. */
  async type(cssSelector: string, text: string): Promise<void> {
    const reference = await this.element(cssSelector);
    await this.command("POST", `/element/${reference}/value`, { text });
  }

  /**
   * Sets what a field holds in one step, announced as an input event; for the
   * inputs a key press cannot fill, such as a date picker.
   */
  async fill(cssSelector: string, value: string): Promise<void> {
    await this.execute(
      `const input = document.querySelector(arguments[0]);
       Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, arguments[1]);
       input.dispatchEvent(new Event("input", { bubbles: true }));`,
      [cssSelector, value],
    );
  }

  /** Chooses an option of a select by its value, announced as a person's choice would be. */
  async choose(cssSelector: string, value: string): Promise<void> {
    await this.execute(
      `const select = document.querySelector(arguments[0]);
       if (!Array.from(select.options).some((option) => option.value === arguments[1])) throw new Error("no option " + arguments[1]);
       Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set.call(select, arguments[1]);
       select.dispatchEvent(new Event("change", { bubbles: true }));`,
      [cssSelector, value],
    );
  }

  /** Loads an address in the window, as a reload at that path would. */
  async navigate(url: string): Promise<void> {
    await this.command("POST", "/url", { url });
  }

  /** The window's current contents as a PNG image. */
  async screenshot(): Promise<Buffer> {
    return Buffer.from((await this.command("GET", "/screenshot")) as string, "base64");
  }

  /** Polls until `probe` yields a value other than undefined. */
  waitFor<T>(what: string, probe: () => Promise<T | undefined>, timeoutMs = 20_000): Promise<T> {
    return waitFor(what, probe, timeoutMs);
  }

  /** Ends the session (closing the window) and stops the driver. */
  async end(): Promise<void> {
    try {
      await this.command("DELETE", "");
    } finally {
      this.driver.kill("SIGTERM");
      await new Promise((resolve) => {
        if (this.driver.exitCode !== null) resolve(undefined);
        else this.driver.once("exit", resolve);
      });
    }
  }
}
