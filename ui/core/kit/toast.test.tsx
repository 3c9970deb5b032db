import { cleanup, fireEvent, render, screen } from "@solidjs/testing-library";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { ToastRegion, showToast } from "./toast";

beforeAll(() => import("./toastRegion"));
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

/** The region with its toasts drawn, the clock in the test's hands. */
async function region() {
  vi.useFakeTimers();
  render(() => <ToastRegion label="Notifications" />);
  await vi.advanceTimersByTimeAsync(0);
}

const shown = () => screen.queryAllByRole("status").map((toast) => toast.textContent);

describe("toast", () => {
  it("shows in the named region, politely; a newer one replaces it and starts the 1.6 s afresh", async () => {
    await region();
    expect(screen.getByRole("region").getAttribute("aria-label")).toBe("Notifications");
    showToast("Saved");
    await vi.advanceTimersByTimeAsync(0);
    expect(shown()).toEqual(["Saved"]);
    expect(screen.getByRole("status").getAttribute("aria-live")).toBe("polite");
    await vi.advanceTimersByTimeAsync(1000);
    showToast("Copied");
    await vi.advanceTimersByTimeAsync(1000);
    expect(shown()).toEqual(["Copied"]);
    await vi.advanceTimersByTimeAsync(700);
    expect(shown()).toEqual([]);
  });

  it("an action stays long enough to be reached; pressing it runs it once and dismisses the toast", async () => {
    const undo = vi.fn();
    await region();
    showToast("Deleted", { action: { label: "Undo", run: undo } });
    await vi.advanceTimersByTimeAsync(3000);
    const button = screen.getByRole("button", { name: "Undo" });
    fireEvent.click(button);
    await vi.advanceTimersByTimeAsync(0);
    expect(undo).toHaveBeenCalledOnce();
    expect(shown()).toEqual([]);
  });
});
