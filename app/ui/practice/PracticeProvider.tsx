// The device's practice area and whether staff may switch it. Both live in the
// web view's storage, so each workstation keeps its own.
import { createContext, useCallback, useContext, useMemo, useState, type ReactNode } from "react";
import {
  PRACTICE_AREA_STORAGE_KEY,
  PRACTICE_PROFILES,
  PRACTICE_SWITCHING_STORAGE_KEY,
  parsePracticeArea,
  parsePracticeSwitching,
  type PracticeArea,
  type PracticeProfile,
} from "../../data/practice";

export interface PracticeValue {
  practiceArea: PracticeArea;
  profile: PracticeProfile;
  allowPracticeSwitching: boolean;
  setPracticeArea(area: PracticeArea): void;
  setAllowPracticeSwitching(allowed: boolean): void;
}

const PracticeContext = createContext<PracticeValue | null>(null);

function readStored(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

function writeStored(key: string, value: string): void {
  try {
    localStorage.setItem(key, value);
  } catch {
    // A storage that refuses writes keeps the choice for this session only.
  }
}

export function PracticeProvider({ children }: { children: ReactNode }) {
  const [practiceArea, setArea] = useState<PracticeArea>(() =>
    parsePracticeArea(readStored(PRACTICE_AREA_STORAGE_KEY)),
  );
  const [allowPracticeSwitching, setAllowed] = useState<boolean>(() =>
    parsePracticeSwitching(readStored(PRACTICE_SWITCHING_STORAGE_KEY)),
  );

  const setPracticeArea = useCallback((area: PracticeArea) => {
    const next = parsePracticeArea(area);
    writeStored(PRACTICE_AREA_STORAGE_KEY, next);
    setArea(next);
  }, []);

  const setAllowPracticeSwitching = useCallback((allowed: boolean) => {
    writeStored(PRACTICE_SWITCHING_STORAGE_KEY, allowed ? "true" : "false");
    setAllowed(allowed);
  }, []);

  const value = useMemo<PracticeValue>(
    () => ({
      practiceArea,
      profile: PRACTICE_PROFILES[practiceArea],
      allowPracticeSwitching,
      setPracticeArea,
      setAllowPracticeSwitching,
    }),
    [practiceArea, allowPracticeSwitching, setPracticeArea, setAllowPracticeSwitching],
  );

  return <PracticeContext.Provider value={value}>{children}</PracticeContext.Provider>;
}

export function usePractice(): PracticeValue {
  const value = useContext(PracticeContext);
  if (value === null) throw new Error("usePractice must be used within PracticeProvider");
  return value;
}
