// @vitest-environment jsdom
import { act, cleanup, render, renderHook } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { THEME_IDS } from "../../../../app/data/firm";
import { recordTelemetryEvent } from "../../../../app/reliability/telemetry";
import { ThemeProvider, useTheme } from "../../../../app/ui/theme/ThemeProvider";
import {
  THEMES,
  THEME_STORAGE_KEY,
  resolveInitialTheme,
  themeOptionLabel,
  type ThemeStorage,
} from "../../../../app/ui/theme/themes";

// The queue writes to the native database, which a component test does not
// have; its own tests run against the real one. Here only what the provider
// hands to it matters.
vi.mock("../../../../app/reliability/telemetry", () => ({ recordTelemetryEvent: vi.fn(async () => {}) }));

function memoryStorage(initial: string | null): ThemeStorage & { value: string | null } {
  return {
    value: initial,
    getItem() {
      return this.value;
    },
    setItem(_key: string, value: string) {
      this.value = value;
    },
  };
}

describe("resolveInitialTheme", () => {
  it.each([
    { stored: null, theme: "ostrelle-paper", storedAfter: null },
    { stored: "", theme: "ostrelle-paper", storedAfter: "" },
    { stored: "ink", theme: "ink", storedAfter: "ink" },
    { stored: "ostrelle-blush", theme: "ostrelle-blush", storedAfter: "ostrelle-blush" },
    { stored: "marble", theme: "parchment", storedAfter: "parchment" },
    { stored: "classic", theme: "parchment", storedAfter: "parchment" },
    { stored: "deep-green", theme: "ink", storedAfter: "ink" },
    { stored: "patina", theme: "heather", storedAfter: "heather" },
    { stored: "Parchment", theme: "ostrelle-paper", storedAfter: "Parchment" },
    { stored: "toString", theme: "ostrelle-paper", storedAfter: "toString" },
  ])("reads $stored as $theme", ({ stored, theme, storedAfter }) => {
    const storage = memoryStorage(stored);
    expect(resolveInitialTheme(storage)).toBe(theme);
    expect(storage.value).toBe(storedAfter);
  });

  it("falls back to the default when storage cannot be read or is missing", () => {
    const broken: ThemeStorage = {
      getItem: () => {
        throw new Error("SecurityError");
      },
      setItem: () => {},
    };
    expect(resolveInitialTheme(broken)).toBe("ostrelle-paper");
    expect(resolveInitialTheme(null)).toBe("ostrelle-paper");
  });
});

describe("theme list", () => {
  it("holds the same ids in the same order as the firm's default-theme setting", () => {
    expect(THEMES.map((theme) => theme.id)).toEqual([...THEME_IDS]);
  });

  it("labels options with their note, and the bare label without one", () => {
    expect(THEMES.map(themeOptionLabel)).toEqual([
      "Parchment (Classic)",
      "Heather (Patina)",
      "Mocha",
      "Ink (Deep Green)",
      "Ostrelle Paper (Brand · warm paper)",
      "Ostrelle Bloom (Brand · soft blush)",
      "Ostrelle Mist (Brand · cool slate)",
      "Ostrelle Deep (Brand · night ink)",
    ]);
  });
});

describe("ThemeProvider", () => {
  const wrapper = ({ children }: { children: ReactNode }) => <ThemeProvider>{children}</ThemeProvider>;

  beforeEach(() => {
    localStorage.clear();
    document.body.removeAttribute("data-theme");
    vi.mocked(recordTelemetryEvent).mockClear();
  });
  afterEach(cleanup);

  it("applies an unknown stored id as the default and stores the default in its place", () => {
    localStorage.setItem(THEME_STORAGE_KEY, "sepia");
    renderHook(useTheme, { wrapper });
    expect(document.body.dataset["theme"]).toBe("ostrelle-paper");
    expect(localStorage.getItem(THEME_STORAGE_KEY)).toBe("ostrelle-paper");
  });

  it("records a change only when the theme really changes", async () => {
    localStorage.setItem(THEME_STORAGE_KEY, "marble");
    const { result } = renderHook(useTheme, { wrapper });
    expect(result.current.theme).toBe("parchment");

    act(() => result.current.setTheme("parchment"));
    act(() => result.current.setTheme("ink"));
    await vi.waitFor(() => expect(recordTelemetryEvent).toHaveBeenCalledTimes(1));
    expect(recordTelemetryEvent).toHaveBeenCalledWith({
      kind: "theme_changed",
      from: "parchment",
      to: "ink",
    });
    expect(document.body.dataset["theme"]).toBe("ink");
    expect(localStorage.getItem(THEME_STORAGE_KEY)).toBe("ink");

    act(() => result.current.setTheme("ink"));
    await Promise.resolve();
    expect(recordTelemetryEvent).toHaveBeenCalledTimes(1);
  });

  it("refuses to be read outside its provider", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    function Reader() {
      useTheme();
      return null;
    }
    expect(() => render(<Reader />)).toThrow("useTheme must be used within ThemeProvider");
  });
});
