// Native file dialogs.
import { invoke } from "./bridge";

export interface FileFilter {
  name: string;
  extensions: string[];
}

export interface SaveDialogOptions {
  defaultPath?: string;
  filters?: FileFilter[];
}

/** Asks the user for a target file; answers its full path, or null when cancelled. */
export async function saveDialog(options: SaveDialogOptions = {}): Promise<string | null> {
  const chosen = await invoke<string | null>("dialog:save", { ...options });
  return typeof chosen === "string" && chosen !== "" ? chosen : null;
}
