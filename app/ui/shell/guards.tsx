// Route guards. Each is given the answer of its permission check; a refusal
// sends the person home in place of the refused entry, without a message.
import type { ReactNode } from "react";
import { Navigate } from "react-router";

export interface GuardProps {
  allowed: boolean;
  children: ReactNode;
}

function RouteGuard({ allowed, children }: GuardProps) {
  return allowed ? children : <Navigate to="/" replace />;
}

/** Signed in and not the guest. */
export function AuditGuard(props: GuardProps) {
  return <RouteGuard {...props} />;
}

/** A signed-in administrator who is not the guest. */
export function AdminGuard(props: GuardProps) {
  return <RouteGuard {...props} />;
}

/** Not the guest, and an administrator or an attorney. */
export function TemplatesGuard(props: GuardProps) {
  return <RouteGuard {...props} />;
}
