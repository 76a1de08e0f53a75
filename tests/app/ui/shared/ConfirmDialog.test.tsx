// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ConfirmDialog, type ConfirmDialogProps } from "../../../../app/ui/shared/ConfirmDialog";
import { FocusTrap } from "../../../../app/ui/shared/FocusTrap";

type Variant = Pick<ConfirmDialogProps, "variant" | "singleButton">;

function Harness({
  variant,
  onConfirm = () => {},
  onCancel = () => {},
}: {
  variant: Variant;
  onConfirm?: () => void;
  onCancel?: () => void;
}) {
  const [open, setOpen] = useState(false);
  return (
    <>
      <button type="button" onClick={() => setOpen(true)}>
        Delete case
      </button>
      <ConfirmDialog
        open={open}
        title="Delete case"
        message="Delete this case?"
        confirmLabel="Delete"
        {...variant}
        onConfirm={() => {
          onConfirm();
          setOpen(false);
        }}
        onCancel={() => {
          onCancel();
          setOpen(false);
        }}
      />
    </>
  );
}

function openDialog(variant: Variant, handlers: { onConfirm?: () => void; onCancel?: () => void } = {}) {
  render(<Harness variant={variant} {...handlers} />);
  const opener = screen.getByRole("button", { name: "Delete case" });
  opener.focus();
  fireEvent.click(opener);
  return opener;
}

describe("ConfirmDialog", () => {
  afterEach(cleanup);

  it.each([
    { variant: {}, focused: "Delete" },
    { variant: { variant: "danger" as const }, focused: "Cancel" },
    { variant: { variant: "danger" as const, singleButton: true }, focused: "Delete" },
  ])("opens $variant with the focus on $focused", async ({ variant, focused }) => {
    openDialog(variant);
    const dialog = screen.getByRole("dialog", { name: "Delete case" });
    await waitFor(() => expect(document.activeElement).toBe(screen.getByRole("button", { name: focused })));
    expect(dialog.contains(document.activeElement)).toBe(true);
    expect(screen.queryAllByRole("button", { name: "Cancel" })).toHaveLength(
      variant.singleButton === true ? 0 : 1,
    );
  });

  it("takes Escape as cancel, or as confirm when there is only one button", () => {
    const twoButtons = { onConfirm: vi.fn(), onCancel: vi.fn() };
    openDialog({ variant: "danger" }, twoButtons);
    fireEvent.keyDown(document, { key: "Escape" });
    expect(twoButtons.onCancel).toHaveBeenCalledTimes(1);
    expect(twoButtons.onConfirm).not.toHaveBeenCalled();
    cleanup();

    const oneButton = { onConfirm: vi.fn(), onCancel: vi.fn() };
    openDialog({ singleButton: true }, oneButton);
    fireEvent.keyDown(document, { key: "Escape" });
    expect(oneButton.onConfirm).toHaveBeenCalledTimes(1);
    expect(oneButton.onCancel).not.toHaveBeenCalled();
  });

  it("takes a click on the backdrop as cancel", () => {
    const handlers = { onConfirm: vi.fn(), onCancel: vi.fn() };
    openDialog({}, handlers);
    const backdrop = document.querySelector(".modal-backdrop");
    expect(backdrop).not.toBeNull();
    fireEvent.click(backdrop as Element);
    expect(handlers.onCancel).toHaveBeenCalledTimes(1);
  });

  it("keeps Tab inside the dialog, wrapping at both ends", async () => {
    openDialog({});
    const cancel = screen.getByRole("button", { name: "Cancel" });
    const confirm = screen.getByRole("button", { name: "Delete" });
    await waitFor(() => expect(document.activeElement).toBe(confirm));

    fireEvent.keyDown(document, { key: "Tab" });
    expect(document.activeElement).toBe(cancel);
    fireEvent.keyDown(document, { key: "Tab", shiftKey: true });
    expect(document.activeElement).toBe(confirm);

    // Focus that escaped the dialog is pulled back to its last element.
    screen.getByRole("button", { name: "Delete case" }).focus();
    fireEvent.keyDown(document, { key: "Tab", shiftKey: true });
    expect(document.activeElement).toBe(confirm);
  });

  it("returns the focus to the button that opened it and leaves after its exit animation", async () => {
    vi.useFakeTimers();
    try {
      const opener = openDialog({ variant: "danger" });
      await act(async () => {
        await vi.advanceTimersByTimeAsync(20);
      });
      expect(document.activeElement).toBe(screen.getByRole("button", { name: "Cancel" }));

      fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
      expect(document.activeElement).toBe(opener);
      // Still drawn while it fades out, but no longer reachable.
      expect(document.querySelector(".modal-root.sv-modal--exiting")).not.toBeNull();
      await act(async () => {
        await vi.advanceTimersByTimeAsync(220);
      });
      expect(document.querySelector(".modal-root")).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("FocusTrap", () => {
  afterEach(cleanup);

  it("leaves the focus where it is when the dialog has nothing to focus", async () => {
    const onEscape = vi.fn();
    render(
      <>
        <button type="button">Outside</button>
        <FocusTrap active onEscape={onEscape}>
          <p>Only text here.</p>
          <button type="button" disabled>
            Disabled
          </button>
          <button type="button" tabIndex={-1}>
            Not in the tab order
          </button>
        </FocusTrap>
      </>,
    );
    const outside = screen.getByRole("button", { name: "Outside" });
    outside.focus();
    await new Promise((resolve) => requestAnimationFrame(resolve));

    const tab = fireEvent.keyDown(document, { key: "Tab" });
    expect(tab).toBe(false); // the browser's own Tab was cancelled
    expect(document.activeElement).toBe(outside);

    const escape = fireEvent.keyDown(document, { key: "Escape" });
    expect(escape).toBe(false);
    expect(onEscape).toHaveBeenCalledTimes(1);
  });

  it("answers only in the dialog opened last", () => {
    const under = vi.fn();
    const over = vi.fn();
    render(
      <>
        <FocusTrap active onEscape={under}>
          <button type="button">Under</button>
        </FocusTrap>
        <FocusTrap active onEscape={over}>
          <button type="button">Over</button>
        </FocusTrap>
      </>,
    );
    fireEvent.keyDown(document, { key: "Escape" });
    expect(over).toHaveBeenCalledTimes(1);
    expect(under).not.toHaveBeenCalled();
  });
});
