import {
  createContext,
  useCallback,
  useContext,
  useEffect,
  useMemo,
  useRef,
  useState,
  type ReactNode,
} from "react";
import { queueTelemetryEvent } from "../shared/telemetryHelpers";
import { applyThemeToDocument, isThemeId, resolveInitialTheme, storeTheme, type ThemeId } from "./themes";

export interface ThemeState {
  theme: ThemeId;
  setTheme(next: ThemeId): void;
}

const ThemeContext = createContext<ThemeState | null>(null);

export function ThemeProvider({ children }: { children: ReactNode }) {
  const [theme, setThemeState] = useState<ThemeId>(() => resolveInitialTheme());
  // The id currently in force, for comparing without waiting for a render.
  const current = useRef(theme);

  useEffect(() => {
    applyThemeToDocument(theme);
    storeTheme(theme);
  }, [theme]);

  const setTheme = useCallback((next: ThemeId) => {
    if (!isThemeId(next)) return;
    const from = current.current;
    if (from !== next) {
      queueTelemetryEvent({ kind: "theme_changed", from, to: next });
      current.current = next;
    }
    setThemeState(next);
  }, []);

  const value = useMemo(() => ({ theme, setTheme }), [theme, setTheme]);
  return <ThemeContext.Provider value={value}>{children}</ThemeContext.Provider>;
}

export function useTheme(): ThemeState {
  const state = useContext(ThemeContext);
  if (state === null) throw new Error("useTheme must be used within ThemeProvider");
  return state;
}
