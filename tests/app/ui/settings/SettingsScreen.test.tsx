// @vitest-environment jsdom
// The settings screen in a plain browser, where there is no database file:
// what it offers instead of the logo, the copy and the updates, the practice
// card that lives in device storage, and where its links lead.
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { MemoryRouter, useLocation } from "react-router";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { AuthProvider } from "../../../../app/ui/auth/AuthProvider";
import { PracticeProvider } from "../../../../app/ui/practice/PracticeProvider";
import { SettingsScreen } from "../../../../app/ui/settings/SettingsScreen";
import { ThemeProvider } from "../../../../app/ui/theme/ThemeProvider";

function PathProbe() {
  return <p data-testid="path">{useLocation().pathname}</p>;
}

function mountSettings() {
  render(
    <MemoryRouter initialEntries={["/settings"]}>
      <ThemeProvider>
        <PracticeProvider>
          <AuthProvider>
            <SettingsScreen />
            <PathProbe />
          </AuthProvider>
        </PracticeProvider>
      </ThemeProvider>
    </MemoryRouter>,
  );
}

beforeEach(() => {
  localStorage.clear();
});

afterEach(cleanup);

describe("the settings screen outside the desktop app", () => {
  it("offers no logo upload and no copy, and says so", async () => {
    mountSettings();
    await waitFor(() => expect(document.querySelector("main")?.dataset["config"]).toBe("ready"));
    expect(screen.getAllByRole("heading", { level: 2 }).map((heading) => heading.textContent)).toEqual([
      "Firm appearance",
      "New case & document defaults",
      "Help improve Scrivane",
      "App updates",
      "Operational data",
    ]);
    screen.getByText("Logo upload is available in the desktop app (this database lives on disk there).");
    expect(screen.queryByRole("button", { name: "Upload firm logo" })).toBeNull();
    expect(screen.queryByText(/^Live database:/)).toBeNull();

    fireEvent.click(screen.getByRole("button", { name: "Copy database to file…" }));
    const line = screen.getByRole("status", { name: "Export status" });
    await within(line).findByText("Backup is only available in the desktop app.");
    expect(line.className).toContain("sv-settings-status--error");
  });

  it("answers “Check for updates” at once: in-app updates run in the desktop app only", () => {
    mountSettings();
    fireEvent.click(screen.getByRole("button", { name: "Check for updates" }));
    // Asked without waiting: no check is started, so nothing is pending.
    const line = screen.getByRole("status", { name: "Update status" });
    expect(line.textContent).toBe("In-app updates run in the desktop app only.");
    expect(screen.getByRole("button", { name: "Check for updates" })).toHaveProperty("disabled", false);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("names the build setting telemetry uploads would need, engraved", () => {
    mountSettings();
    const setting = screen.getByText("SV_TELEMETRY_INGEST_URL");
    expect(setting.className).toBe("engraved");
    expect(setting.parentElement?.textContent).toBe(
      "Builds require SV_TELEMETRY_INGEST_URL before batches leave this device. Crash reports use separate upload settings.",
    );
  });

  it("switches the device's practice profile and its multi-practice flag at once", () => {
    mountSettings();
    screen.getByText("Active profile: Family Law. All family templates and fields.");
    fireEvent.change(screen.getByLabelText("Default practice profile"), { target: { value: "contract" } });
    screen.getByText(
      "Active profile: Contract Law. Starter profile; enable additional contract templates as they are added.",
    );
    expect(localStorage.getItem("scrivane-practice-area-v1")).toBe("contract");

    const switching = screen.getByRole("combobox", { name: "Allow end users to switch practice profile" });
    expect((switching as HTMLSelectElement).value).toBe("false");
    fireEvent.change(switching, { target: { value: "true" } });
    expect(localStorage.getItem("scrivane-practice-switching-v1")).toBe("true");
  });

  it.each([
    { name: "Admin overview", path: "/admin" },
    { name: "Diagnostics & database size", path: "/diagnostics" },
  ])("“$name” opens $path", ({ name, path }) => {
    mountSettings();
    fireEvent.click(screen.getByRole("button", { name }));
    expect(screen.getByTestId("path").textContent).toBe(path);
  });
});
