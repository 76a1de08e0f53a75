import type { DownloadLine } from "./useDownloadOutcome";
import "./downloadOutcome.css";

/** The line of `useDownloadOutcome`; nothing while there is none. */
export function DownloadOutcomeLine({ line }: { line: DownloadLine | null }) {
  if (line === null) return null;
  const saved = line.kind === "saved";
  return (
    <p
      className={`status-line sv-download-line ${saved ? "status-success" : "status-error"}`}
      role={saved ? "status" : "alert"}
      data-download-outcome={line.kind}
    >
      {line.text}
    </p>
  );
}
