// Named commands of the native core's command registry.
import { invoke } from "./bridge";

/**
 * Copies the live database file `src` to `dest`, replacing any file there.
 * Rejects with the core's text: "Source not found: {src}", "Only Scrivane
 * database exports are allowed." or the operating system's reason.
 */
export function copyDatabaseFile(src: string, dest: string): Promise<void> {
  return invoke<null>("copy_database_file", { src, dest }).then(() => undefined);
}
