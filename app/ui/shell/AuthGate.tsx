// Decides what the window shows: the boot line until the sign-in state is
// known, the sign-in screen while nobody is signed in, the screens otherwise.
import { useAuth } from "../auth/AuthProvider";
import { SignInScreen } from "../screens/SignInScreen";
import { SignedInApp } from "./SignedInApp";

export function AuthGate() {
  const { ready, user } = useAuth();
  if (!ready) {
    return (
      <p className="auth-boot" role="status" aria-live="polite">
        Loading…
      </p>
    );
  }
  if (user === null) return <SignInScreen />;
  return <SignedInApp />;
}
