import { afterEach, describe, expect, it, vi } from "vitest";

vi.mock("../gateway", () => ({ errorText: (e: unknown) => (e instanceof Error ? e.message : String(e)) }));

import { saveStatus } from "./saveStatus";

afterEach(() => vi.useRealTimers());

describe("saveStatus", () => {
  it("goes saving → saved → idle after the delay, keeping the saved text", () => {
    vi.useFakeTimers();
    const s = saveStatus();
    s.markSaving();
    expect([s.status(), s.feedback()]).toEqual(["saving", ""]);
    s.markSaved("Saved", 1000);
    expect([s.status(), s.feedback()]).toEqual(["saved", "Saved"]);
    vi.advanceTimersByTime(999);
    expect(s.status()).toBe("saved");
    vi.advanceTimersByTime(1);
    expect([s.status(), s.feedback()]).toEqual(["idle", "Saved"]);
  });

  it("does not let an old saved timer end a newer save", () => {
    vi.useFakeTimers();
    const s = saveStatus();
    s.markSaved("Saved");
    s.markSaving();
    vi.advanceTimersByTime(1500);
    expect(s.status()).toBe("saving");
  });

  it("shows failures as text and resets", () => {
    const s = saveStatus();
    s.markError(new Error("HTTP 500"));
    expect([s.status(), s.feedback()]).toEqual(["error", "HTTP 500"]);
    s.resetFeedback();
    expect([s.status(), s.feedback()]).toEqual(["idle", ""]);
  });
});
