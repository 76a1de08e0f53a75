// The firm roster beside the form: one card per person, selectable where the
// viewer may edit that person.
import { useId } from "react";
import type { Profile } from "../../data/roster";
import { Badge } from "../shared/Badge";
import { Button } from "../shared/Button";
import { Card } from "../shared/Card";
import { rosterCardLine } from "./profileRules";

const CARD_STAGGER_MS = 50;

export interface ProfileRosterProps {
  profiles: readonly Profile[];
  selectedId: string | null;
  canEdit(profile: Profile): boolean;
  /** Null when the viewer may not add profiles. */
  onAdd: (() => void) | null;
  onSelect(profile: Profile): void;
}

export function ProfileRoster({ profiles, selectedId, canEdit, onAdd, onSelect }: ProfileRosterProps) {
  const headingId = useId();
  return (
    <section className="profile-roster" aria-labelledby={headingId}>
      <div className="profile-roster-head">
        <h2 id={headingId}>Firm roster</h2>
        <span className="profile-roster-count">{`${profiles.length} people`}</span>
        {onAdd !== null ? (
          <Button variant="primary" onClick={onAdd}>
            Add profile
          </Button>
        ) : null}
      </div>
      <ul className="profile-roster-list">
        {profiles.map((profile, index) => {
          const editable = canEdit(profile);
          return (
            <li
              key={profile.id}
              className="profile-roster-item"
              style={{ animationDelay: `${index * CARD_STAGGER_MS}ms` }}
            >
              <Card
                className="profile-card"
                selected={profile.id === selectedId}
                noHoverLift={!editable}
                onClick={editable ? () => onSelect(profile) : undefined}
                ariaLabel={editable ? `Edit ${profile.name}` : undefined}
              >
                <span className="profile-card-name">{profile.name}</span>
                <span className="profile-card-line">{rosterCardLine(profile)}</span>
                <span className="profile-card-badges">
                  {profile.isAdmin ? <Badge variant="active">Admin</Badge> : null}
                  <Badge>PIN</Badge>
                </span>
              </Card>
            </li>
          );
        })}
      </ul>
    </section>
  );
}
