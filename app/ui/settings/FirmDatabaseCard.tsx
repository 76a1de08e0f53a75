// "Firm database": which database this desk uses (this computer's file or the
// firm's PostgreSQL server), a connection test, preparing the server for this
// version, and moving this computer's data to an empty server.
import { useId } from "react";
import { isDesktopRuntime } from "../../platform/bridge";
import { Button } from "../shared/Button";
import { Card } from "../shared/Card";
import { SelectField, TextField } from "../shared/fields";
import { choiceLine, currentLine, TLS_OPTIONS } from "./firmDatabaseRules";
import { SettingsStatusLine } from "./SettingsStatusLine";
import { useFirmDatabase } from "./useFirmDatabase";

export function FirmDatabaseCard() {
  const titleId = useId();
  const card = useFirmDatabase();
  if (!isDesktopRuntime()) return null;
  const locked = card.running !== null;
  const override = choiceLine(card.choice);

  return (
    <section aria-labelledby={titleId}>
      <Card className="sv-settings-card" noHoverLift>
        <h2 className="sv-settings-card-title" id={titleId}>
          Firm database
        </h2>
        <p className="sv-settings-line">{currentLine(card.described)}</p>
        <p className="sv-settings-note">
          A firm on several computers keeps one database on its PostgreSQL server; every desk then shares the
          same cases, roster and audit log.
        </p>
        {override === null ? null : <p className="sv-settings-note">{override}</p>}
        <form
          className="sv-settings-defaults sv-firm-db-form"
          onSubmit={(event) => event.preventDefault()}
          noValidate
        >
          <TextField
            id="sv-firm-db-host"
            label="Server host"
            autoComplete="off"
            disabled={locked}
            value={card.form.host}
            onChange={card.set("host")}
          />
          <TextField
            id="sv-firm-db-port"
            label="Port"
            inputMode="numeric"
            autoComplete="off"
            disabled={locked}
            value={card.form.port}
            onChange={card.set("port")}
          />
          <TextField
            id="sv-firm-db-database"
            label="Database"
            autoComplete="off"
            disabled={locked}
            value={card.form.database}
            onChange={card.set("database")}
          />
          <TextField
            id="sv-firm-db-user"
            label="User"
            autoComplete="off"
            disabled={locked}
            value={card.form.user}
            onChange={card.set("user")}
          />
          <TextField
            id="sv-firm-db-password"
            label="Password"
            type="password"
            autoComplete="new-password"
            hint="Kept in this computer's password file, never shown again."
            disabled={locked}
            value={card.form.password}
            onChange={card.set("password")}
          />
          <SelectField
            id="sv-firm-db-tls"
            label="TLS"
            hint="A server on another computer needs TLS with its certificate checked."
            disabled={locked}
            value={card.form.tls}
            options={TLS_OPTIONS}
            onChange={card.set("tls")}
          />
          <p className="sv-settings-note sv-settings-wide">
            Preparing the server for this version, and moving this computer&apos;s data to it, sign in as the
            role that owns the firm&apos;s database; every desk signs in as the user above.
          </p>
          <TextField
            id="sv-firm-db-owner-user"
            label="Owner role"
            autoComplete="off"
            disabled={locked}
            value={card.form.ownerUser}
            onChange={card.set("ownerUser")}
          />
          <TextField
            id="sv-firm-db-owner-password"
            label="Owner password"
            type="password"
            autoComplete="new-password"
            hint="For preparing the server and moving this computer's data: typed for each step, never kept."
            disabled={locked}
            value={card.form.ownerPassword}
            onChange={card.set("ownerPassword")}
          />
        </form>
        <SettingsStatusLine status={card.status} label="Firm database status" />
        <div className="sv-settings-actions">
          <Button
            disabled={locked}
            aria-busy={card.running === "test" || undefined}
            onClick={() => void card.test()}
          >
            Test connection
          </Button>
          <Button
            variant="primary"
            disabled={locked}
            aria-busy={card.running === "use" || undefined}
            onClick={() => void card.useServer()}
          >
            Use this server
          </Button>
          <Button
            disabled={locked}
            aria-busy={card.running === "prepare" || undefined}
            onClick={() => void card.prepare()}
          >
            Prepare the server for this version
          </Button>
          {/* The ellipsis: the desktop asks before anything moves. */}
          <Button
            disabled={locked}
            aria-busy={card.running === "move" || undefined}
            onClick={() => void card.move()}
          >
            Move this computer&apos;s data to the server…
          </Button>
          {card.choice?.saved != null ? (
            <Button
              disabled={locked}
              aria-busy={card.running === "file" || undefined}
              onClick={() => void card.useFile()}
            >
              Use this computer&apos;s file
            </Button>
          ) : null}
          {card.restartOffered ? (
            <Button disabled={locked} onClick={() => void card.restart()}>
              Restart now
            </Button>
          ) : null}
        </div>
      </Card>
    </section>
  );
}
