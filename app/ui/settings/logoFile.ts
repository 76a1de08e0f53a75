// Reading a chosen image file into the data URL the logo store takes.
import { LOGO_UNREADABLE } from "./settingsRules";

/** The whole file as a base64 data URL; rejects with "Could not read file." when it cannot be read. */
export function readFileAsDataUrl(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => {
      if (typeof reader.result === "string") resolve(reader.result);
      else reject(new Error(LOGO_UNREADABLE));
    };
    reader.onerror = () => reject(new Error(LOGO_UNREADABLE));
    reader.readAsDataURL(file);
  });
}
