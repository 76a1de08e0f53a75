// What the window shows while nobody is signed in: pick a profile and type the
// PIN, or, on a device without a roster, look around as the guest.
import { useEffect, useId, useRef, useState, type FormEvent } from "react";
import { roleLabel } from "../../data/roles";
import { Button } from "../shared/Button";
import { SelectField, TextField } from "../shared/fields";
import { useAuth } from "./AuthProvider";

export const SIGN_IN_MESSAGES = {
  selectProfile: "Select a profile.",
  enterPin: "Enter your PIN.",
  pinMismatch: "PIN does not match this profile.",
} as const;

export function SignInScreen() {
  const titleId = useId();
  const { profiles } = useAuth();
  return (
    <main className="login-screen">
      <section className="marble-card marble-card--static login-card" aria-labelledby={titleId}>
        <div className="card-text-block">
          <h1 className="login-title engraved" id={titleId}>
            Scrivane
          </h1>
          {profiles.length === 0 ? <GuestEntry /> : <ProfileSignIn />}
        </div>
      </section>
    </main>
  );
}

function GuestEntry() {
  const { loginAsGuest } = useAuth();
  return (
    <>
      <p className="login-lead">
        No firm profiles are on this device yet. That is normal in the browser build (no local database) or
        before the desktop app has created its first roster.
      </p>
      <p className="login-first-run">
        You can <strong>continue in guest mode</strong> to explore the interface. Saving cases, roster changes
        and document history need the <strong>desktop app</strong> with its local database; its first launch
        adds sample profiles that sign in with the initial sample PIN of your installation.
      </p>
      <div className="login-actions">
        <Button variant="primary" onClick={loginAsGuest}>
          Continue without signing in
        </Button>
      </div>
    </>
  );
}

function ProfileSignIn() {
  const { profiles, login } = useAuth();
  const [chosenId, setChosenId] = useState("");
  const [pin, setPin] = useState("");
  const [error, setError] = useState("");
  const [checking, setChecking] = useState(false);
  const shown = useRef(true);
  useEffect(() => {
    shown.current = true;
    return () => {
      shown.current = false;
    };
  }, []);

  // The first profile stands chosen until someone picks another, also when the
  // roster arrives after the screen, and again if the chosen one disappears.
  const profileId = profiles.some((profile) => profile.id === chosenId) ? chosenId : (profiles[0]?.id ?? "");

  const submit = async (event: FormEvent<HTMLFormElement>): Promise<void> => {
    event.preventDefault();
    if (checking) return;
    setError("");
    if (profileId === "") {
      setError(SIGN_IN_MESSAGES.selectProfile);
      return;
    }
    const typed = pin.trim();
    if (typed === "") {
      setError(SIGN_IN_MESSAGES.enterPin);
      return;
    }
    setChecking(true);
    let accepted = false;
    try {
      accepted = await login(profileId, typed);
    } catch {
      accepted = false;
    }
    // On success the gate has already replaced this screen.
    if (!shown.current) return;
    setChecking(false);
    if (!accepted) {
      setPin("");
      setError(SIGN_IN_MESSAGES.pinMismatch);
    }
  };

  return (
    <>
      <p className="login-lead">
        Sign in with your firm profile and PIN. PINs are stored hashed locally until server auth is enabled.
      </p>
      <form className="login-form" onSubmit={(event) => void submit(event)} noValidate>
        <SelectField
          id="login-profile"
          label="Profile"
          required
          value={profileId}
          onChange={(event) => setChosenId(event.target.value)}
          options={profiles.map((profile) => ({
            value: profile.id,
            label: `${profile.name} (${roleLabel(profile.role)})`,
          }))}
        />
        <TextField
          id="login-pin"
          label="PIN"
          required
          type="password"
          inputMode="numeric"
          autoComplete="current-password"
          value={pin}
          onChange={(event) => setPin(event.target.value)}
        />
        <p className="login-error" role="alert">
          {error}
        </p>
        <div className="login-actions">
          <Button type="submit" variant="primary" disabled={checking} aria-busy={checking || undefined}>
            {checking ? "Signing in…" : "Sign in"}
          </Button>
        </div>
      </form>
      <p className="login-hint">
        The sample profiles of a first desktop installation sign in with the initial sample PIN set for your
        installation until it is changed in Profile Management.
      </p>
    </>
  );
}
