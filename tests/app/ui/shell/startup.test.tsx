// @vitest-environment jsdom
import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { AppFrame } from "../../../../app/ui/shell/AppFrame";
import { StartupErrorBoundary } from "../../../../app/ui/shell/StartupErrorBoundary";

afterEach(cleanup);

function Broken(): never {
  throw new Error("The theme table is unreadable.");
}

describe("start-up", () => {
  it("replaces everything with a plain failure page when rendering fails, and tells the console", () => {
    const consoleError = vi.spyOn(console, "error").mockImplementation(() => {});
    render(
      <StartupErrorBoundary>
        <p>Never shown</p>
        <Broken />
      </StartupErrorBoundary>,
    );
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Scrivane could not start");
    expect(screen.getByText("The theme table is unreadable.")).toBeTruthy();
    expect(
      screen.getByText(
        "Check the dev terminal for the underlying stack trace, then reload after fixing the error.",
      ),
    ).toBeTruthy();
    expect(screen.queryByText("Never shown")).toBeNull();
    // Works without the stylesheet: its look is inline.
    expect(screen.getByRole("alert").getAttribute("style")).toContain("background: rgb(246, 243, 238)");
    expect(
      consoleError.mock.calls.some(
        ([first]) => first instanceof Error && first.message === "The theme table is unreadable.",
      ),
    ).toBe(true);
  });

  it("shows the boot line, then the sign-in screen, under the stored theme", async () => {
    localStorage.clear();
    localStorage.setItem("scrivane-theme", "marble");
    render(<AppFrame />);
    expect(screen.getByRole("status").textContent).toBe("Loading…");
    await screen.findByRole("button", { name: "Continue without signing in" });
    expect(document.body.dataset["theme"]).toBe("parchment");
    expect(localStorage.getItem("scrivane-theme")).toBe("parchment");
    expect(screen.getByTestId("watermark").textContent).toBe("Scrivane");
  });
});
