// The outermost net. A failure while rendering replaces the whole interface
// with a page that needs no theme, no stylesheet and no provider, so it still
// shows when the failure lies in one of those.
import { Component, type CSSProperties, type ErrorInfo, type ReactNode } from "react";

export const STARTUP_FAILURE_TITLE = "Scrivane could not start";
export const STARTUP_FAILURE_ADVICE =
  "Check the dev terminal for the underlying stack trace, then reload after fixing the error.";

const pageStyle: CSSProperties = {
  padding: 28,
  maxWidth: 560,
  margin: "0 auto",
  fontFamily: "system-ui, sans-serif",
  lineHeight: 1.5,
  color: "#1a1a1a",
  background: "#f6f3ee",
  minHeight: "100vh",
};

function failureMessage(failure: unknown): string {
  if (failure instanceof Error) return failure.message;
  return String(failure);
}

export function StartupFailurePage({ message }: { message: string }) {
  return (
    <div style={pageStyle} role="alert">
      <h1 style={{ fontSize: "1.25rem", marginBottom: 12 }}>{STARTUP_FAILURE_TITLE}</h1>
      <p style={{ marginBottom: 16, overflowWrap: "anywhere", wordBreak: "break-word" }}>{message}</p>
      <p style={{ fontSize: "0.9rem", opacity: 0.85 }}>{STARTUP_FAILURE_ADVICE}</p>
    </div>
  );
}

interface BoundaryState {
  failure: { message: string } | null;
}

export class StartupErrorBoundary extends Component<{ children: ReactNode }, BoundaryState> {
  override state: BoundaryState = { failure: null };

  static getDerivedStateFromError(failure: unknown): BoundaryState {
    return { failure: { message: failureMessage(failure) } };
  }

  // The console is where a developer looks; crash reports are written by the
  // error capture, not here.
  override componentDidCatch(failure: unknown, info: ErrorInfo): void {
    console.error(failure, info.componentStack);
  }

  override render(): ReactNode {
    if (this.state.failure !== null) return <StartupFailurePage message={this.state.failure.message} />;
    return this.props.children;
  }
}
