// Decides what the window shows: the boot line until the sign-in state is
// known, the sign-in screen while nobody is signed in, the screens otherwise.
// The screens (the workspace with its document shells, the audit log with its
// writers, the administration) live in a chunk of their own, so the sign-in
// screen paints without them; the chunk is fetched while that screen is shown,
// and is in by the time the PIN is typed.
import { lazy, Suspense, useEffect } from "react";
import { useAuth } from "../auth/AuthProvider";
import { SignInScreen } from "../auth/SignInScreen";

const loadSignedInApp = () => import("./SignedInApp");
const SignedInApp = lazy(() => loadSignedInApp().then((chunk) => ({ default: chunk.SignedInApp })));

function BootLine() {
  return (
    <p className="auth-boot" role="status" aria-live="polite">
      Loading…
    </p>
  );
}

export function AuthGate() {
  const { ready, user } = useAuth();
  useEffect(() => {
    // Once the first screen is up; a failed fetch is tried again when the chunk is rendered.
    if (ready) void loadSignedInApp().catch(() => undefined);
  }, [ready]);
  if (!ready) return <BootLine />;
  if (user === null) return <SignInScreen />;
  return (
    <Suspense fallback={<BootLine />}>
      <SignedInApp />
    </Suspense>
  );
}
