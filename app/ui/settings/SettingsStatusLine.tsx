// One area's status line. The live region stays in place while empty, so a
// screen reader announces each new message as it appears.
import type { SettingsStatus } from "./settingsRules";

export function SettingsStatusLine({ status, label }: { status: SettingsStatus | null; label: string }) {
  const tone = status === null ? "" : ` sv-settings-status--${status.tone}`;
  return (
    <p className={`sv-settings-status${tone}`} role="status" aria-label={label}>
      {status?.text ?? ""}
    </p>
  );
}
