// Process control of the desktop shell.
import { invoke } from "./bridge";

/**
 * Ends this process and starts the installed application again. On success
 * the promise never settles: the page ends with the process. Rejects with the
 * core's error text when the restart could not be started.
 */
export async function restartApp(): Promise<void> {
  await invoke<null>("process:restart", {});
}
