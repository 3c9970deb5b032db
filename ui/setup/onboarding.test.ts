import { describe, expect, it, vi } from "vitest";
import { createOnboarding } from "./onboarding";

const due = { needsOnboarding: true, needsSetup: false, liveStatus: "ok" };

function setup(startIntro: () => Promise<unknown>, complete = vi.fn(async () => {})) {
  const run = createOnboarding({ completeOnboarding: complete });
  const clearNeedsOnboarding = vi.fn();
  return { run: (over = {}) => run({ ...due, ...over, startIntro, clearNeedsOnboarding }), complete, clearNeedsOnboarding };
}

describe("runOnboardingIfDue", () => {
  it.each([
    ["set-up still needed", { needsSetup: true }],
    ["not asked for", { needsOnboarding: false }],
    ["live channel not up", { liveStatus: "connecting" }],
  ])("does nothing when %s", async (_name, over) => {
    const startIntro = vi.fn(async () => true);
    const { run, complete } = setup(startIntro);
    expect(await run(over)).toBe(false);
    expect(startIntro).not.toHaveBeenCalled();
    expect(complete).not.toHaveBeenCalled();
  });

  it("starts the introduction once, clears the flag and reports completion", async () => {
    const startIntro = vi.fn(async () => undefined);
    const { run, complete, clearNeedsOnboarding } = setup(startIntro, vi.fn(async () => Promise.reject(new Error("HTTP 500"))));
    expect(await run()).toBe(true);
    expect(await run()).toBe(false);
    expect(startIntro).toHaveBeenCalledTimes(1);
    expect(clearNeedsOnboarding).toHaveBeenCalledTimes(1);
    expect(complete).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["rejects", () => Promise.reject(new Error("HTTP 502"))],
    ["answers false", async () => false],
  ])("does not mark onboarding complete when the start %s", async (_name, startIntro) => {
    const { run, complete, clearNeedsOnboarding } = setup(startIntro);
    expect(await run()).toBe(false);
    expect(clearNeedsOnboarding).toHaveBeenCalledTimes(1);
    expect(complete).not.toHaveBeenCalled();
  });
});
