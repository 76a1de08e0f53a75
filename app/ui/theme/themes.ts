// The colour themes. The id is what is stored on the device and what the
// stylesheet keys its theme blocks on (`body[data-theme=…]`).

export const THEMES = [
  {
    id: "parchment",
    label: "Parchment",
    note: "Classic",
    description: "Warm light surface, aged paper calm.",
    colorScheme: "light",
  },
  {
    id: "heather",
    label: "Heather",
    note: "Patina",
    description: "Cool quiet plum-grey light surface.",
    colorScheme: "light",
  },
  {
    id: "mocha",
    label: "Mocha",
    note: null,
    description: "Warm dark — tooled leather, study at dusk.",
    colorScheme: "dark",
  },
  {
    id: "ink",
    label: "Ink",
    note: "Deep Green",
    description: "Cool navy dark — ink on page.",
    colorScheme: "dark",
  },
  {
    id: "ostrelle-paper",
    label: "Ostrelle Paper",
    note: "Brand · warm paper",
    description: "Brand warm paper (#F2EDE2 family) with terracotta accent.",
    colorScheme: "light",
  },
  {
    id: "ostrelle-blush",
    label: "Ostrelle Bloom",
    note: "Brand · soft blush",
    description: "Brand soft blush tint, still office-readable.",
    colorScheme: "light",
  },
  {
    id: "ostrelle-mist",
    label: "Ostrelle Mist",
    note: "Brand · cool slate",
    description: "Brand cool misted grey-blue light surface.",
    colorScheme: "light",
  },
  {
    id: "ostrelle-deep",
    label: "Ostrelle Deep",
    note: "Brand · night ink",
    description: "Brand deep blue-green night surface.",
    colorScheme: "dark",
  },
] as const satisfies readonly {
  id: string;
  label: string;
  note: string | null;
  description: string;
  colorScheme: "light" | "dark";
}[];

export type Theme = (typeof THEMES)[number];
export type ThemeId = Theme["id"];

export const DEFAULT_THEME_ID: ThemeId = "ostrelle-paper";
export const THEME_STORAGE_KEY = "scrivane-theme";

/** Ids of earlier releases, still found in device storage. */
export const LEGACY_THEME_IDS: Readonly<Record<string, ThemeId>> = {
  classic: "parchment",
  "deep-green": "ink",
  patina: "heather",
  marble: "parchment",
};

export function isThemeId(value: unknown): value is ThemeId {
  return THEMES.some((theme) => theme.id === value);
}

export function themeById(id: ThemeId): Theme {
  return THEMES.find((theme) => theme.id === id) ?? THEMES[0];
}

/** "Label (note)" as the firm-default select shows it; the bare label without a note. */
export function themeOptionLabel(theme: Theme): string {
  return theme.note === null ? theme.label : `${theme.label} (${theme.note})`;
}

export type ThemeStorage = Pick<Storage, "getItem" | "setItem">;

function deviceStorage(): ThemeStorage | null {
  // Reading the property itself throws where storage is disabled.
  return typeof window === "undefined" ? null : window.localStorage;
}

/**
 * The theme this device last chose. A retired id is translated and the
 * translation stored in its place; anything unreadable gives the default.
 */
export function resolveInitialTheme(storage?: ThemeStorage | null): ThemeId {
  try {
    const store = storage === undefined ? deviceStorage() : storage;
    if (store === null) return DEFAULT_THEME_ID;
    const stored = store.getItem(THEME_STORAGE_KEY);
    if (stored === null || stored === "") return DEFAULT_THEME_ID;
    if (isThemeId(stored)) return stored;
    const mapped = Object.hasOwn(LEGACY_THEME_IDS, stored) ? LEGACY_THEME_IDS[stored] : undefined;
    if (mapped === undefined) return DEFAULT_THEME_ID;
    store.setItem(THEME_STORAGE_KEY, mapped);
    return mapped;
  } catch {
    return DEFAULT_THEME_ID;
  }
}

/** Puts the theme on the document body, where the stylesheet looks for it. */
export function applyThemeToDocument(id: ThemeId, body: HTMLElement | null = document.body): void {
  if (body !== null) body.dataset["theme"] = id;
}

/** Remembers the choice on this device; a full or disabled storage only loses the memory. */
export function storeTheme(id: ThemeId, storage?: ThemeStorage | null): void {
  try {
    const store = storage === undefined ? deviceStorage() : storage;
    store?.setItem(THEME_STORAGE_KEY, id);
  } catch {
    // Nothing to do: the theme still applies for this session.
  }
}
