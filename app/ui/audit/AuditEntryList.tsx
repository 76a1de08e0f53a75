// The shown entries, newest first, one card each.
import { auditActionLabel, type AuditRecord } from "../../data/audit";
import { Card } from "../shared/Card";
import { auditCardLine } from "./auditRules";

export function AuditEntryList({ entries }: { entries: readonly AuditRecord[] }) {
  return (
    <ul className="sv-audit-list" aria-label="Audit entries">
      {entries.map((entry) => (
        <li key={entry.id} className="sv-audit-item">
          <Card className="sv-audit-card" noHoverLift>
            <p className="sv-audit-card-action">{auditActionLabel(entry.action)}</p>
            <p className="sv-audit-card-line">{auditCardLine(entry)}</p>
          </Card>
        </li>
      ))}
    </ul>
  );
}
