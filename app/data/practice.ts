// Practice areas: which kind of law this device is set up for, and which
// document templates each area offers. Kept free of the interface so stores
// and builders can consult it too.

export const PRACTICE_AREAS = ["family", "contract", "criminal"] as const;

export type PracticeArea = (typeof PRACTICE_AREAS)[number];

export interface PracticeProfile {
  label: string;
  description: string;
  enabledTemplateIds: readonly string[];
}

export const PRACTICE_PROFILES: Readonly<Record<PracticeArea, PracticeProfile>> = {
  family: {
    label: "Family Law",
    description: "All family templates and fields.",
    enabledTemplateIds: ["noa", "nsc", "withdrawal", "petition", "wdletter"],
  },
  contract: {
    label: "Contract Law",
    description: "Starter profile; enable additional contract templates as they are added.",
    enabledTemplateIds: ["wdletter"],
  },
  criminal: {
    label: "Criminal Law",
    description: "Starter profile; enable additional criminal templates as they are added.",
    enabledTemplateIds: ["wdletter"],
  },
};

export const DEFAULT_PRACTICE_AREA: PracticeArea = "family";

/** Device storage keys: the chosen area, and whether the area may be switched. */
export const PRACTICE_AREA_STORAGE_KEY = "scrivane-practice-area-v1";
export const PRACTICE_SWITCHING_STORAGE_KEY = "scrivane-practice-switching-v1";

export function isPracticeArea(value: unknown): value is PracticeArea {
  return PRACTICE_AREAS.some((area) => area === value);
}

/** A stored area; anything unknown, or nothing, is the family practice. */
export function parsePracticeArea(stored: string | null | undefined): PracticeArea {
  return isPracticeArea(stored) ? stored : DEFAULT_PRACTICE_AREA;
}

/** Only the exact text "true" allows switching. */
export function parsePracticeSwitching(stored: string | null | undefined): boolean {
  return stored === "true";
}
