// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ThemePicker } from "../../../../app/ui/theme/ThemePicker";
import { ThemeProvider } from "../../../../app/ui/theme/ThemeProvider";
import { THEME_STORAGE_KEY } from "../../../../app/ui/theme/themes";

// No native database in a component test; the queue is tested against the real one.
vi.mock("../../../../app/reliability/telemetry", () => ({ recordTelemetryEvent: vi.fn(async () => {}) }));

describe("ThemePicker", () => {
  beforeEach(() => {
    localStorage.clear();
  });
  afterEach(cleanup);

  function selected(): HTMLElement {
    return screen.getByRole("radio", { checked: true });
  }

  it("applies each keyboard move at once and takes the focus along", async () => {
    localStorage.setItem(THEME_STORAGE_KEY, "parchment");
    const onClose = vi.fn();
    render(
      <ThemeProvider>
        <ThemePicker open onClose={onClose} />
      </ThemeProvider>,
    );
    const group = screen.getByRole("radiogroup", { name: "Choose theme" });
    expect(screen.getByRole("dialog", { name: "Choose Theme" })).toBeTruthy();
    await waitFor(() => expect(document.activeElement).toBe(selected()));
    expect(selected().textContent).toContain("Parchment");

    fireEvent.keyDown(document.activeElement as Element, { key: "ArrowLeft" });
    expect(document.body.dataset["theme"]).toBe("ostrelle-deep");
    expect(document.activeElement).toBe(selected());
    expect(selected().textContent).toContain("Brand deep blue-green night surface.");

    fireEvent.keyDown(document.activeElement as Element, { key: "Home" });
    expect(document.body.dataset["theme"]).toBe("parchment");
    fireEvent.keyDown(document.activeElement as Element, { key: "End" });
    expect(document.body.dataset["theme"]).toBe("ostrelle-deep");
    fireEvent.keyDown(document.activeElement as Element, { key: "ArrowRight" });
    expect(document.body.dataset["theme"]).toBe("parchment");
    expect(document.activeElement).toBe(selected());

    // Only the chosen option is in the tab order.
    const tabbable = Array.from(group.querySelectorAll("[role=radio]")).filter(
      (option) => (option as HTMLElement).tabIndex === 0,
    );
    expect(tabbable).toEqual([selected()]);
    expect(localStorage.getItem(THEME_STORAGE_KEY)).toBe("parchment");

    fireEvent.click(screen.getByRole("radio", { name: /Ink/ }));
    expect(document.body.dataset["theme"]).toBe("ink");

    fireEvent.keyDown(document, { key: "Escape" });
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});
