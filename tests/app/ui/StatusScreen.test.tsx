// @vitest-environment jsdom
import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { StatusScreen } from "../../../app/ui/StatusScreen";

describe("StatusScreen in a plain browser", () => {
  afterEach(cleanup);

  it("shows Loading… and then says the database needs the desktop app", async () => {
    render(<StatusScreen />);
    const status = screen.getByTestId("db-status");
    expect(status).toHaveProperty("textContent", "Loading…");
    expect(status.dataset["state"]).toBe("loading");

    await screen.findByText("Database not available outside the desktop app.");
    expect(status.dataset["state"]).toBe("browser");
  });
});
