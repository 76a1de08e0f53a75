// Everything the window mounts, outermost first. The body's theme is set by
// the caller before this renders, so the first frame has its colours.
import { AuthProvider } from "../auth/AuthProvider";
import { PracticeProvider } from "../practice/PracticeProvider";
import { PageReloadedNotice } from "../shared/PageReloadedNotice";
import { ThemeProvider } from "../theme/ThemeProvider";
import { AuthGate } from "./AuthGate";
import { FirmWatermark } from "./FirmWatermark";
import { StartupErrorBoundary } from "./StartupErrorBoundary";
import { StartupWorkers } from "./StartupWorkers";

export function AppFrame() {
  return (
    <StartupErrorBoundary>
      <StartupWorkers />
      <ThemeProvider>
        <FirmWatermark />
        <PageReloadedNotice />
        <PracticeProvider>
          <AuthProvider>
            <AuthGate />
          </AuthProvider>
        </PracticeProvider>
      </ThemeProvider>
    </StartupErrorBoundary>
  );
}
