import { createRoot } from "solid-js";
import { describe, expect, it, vi } from "vitest";
import type { UpdateOffer, UpdateProgress } from "../core/bridge";
import { createUpdateBlock, progressPercent, type UpdateDeps } from "./updateBlock";

const OFFER: UpdateOffer = { version: "0.2.0", currentVersion: "0.1.37", date: "", body: "" };

function block(overrides: Partial<UpdateDeps> = {}) {
  let push: (p: UpdateProgress) => void = () => {};
  const stop = vi.fn();
  const deps: UpdateDeps = {
    check: vi.fn(async () => OFFER),
    install: vi.fn(async () => push({ downloaded: 5, total: 10 })),
    restart: vi.fn(async () => {}),
    onProgress: (callback) => {
      push = callback;
      return stop;
    },
    ...overrides,
  };
  return { deps, stop, ui: createRoot(() => createUpdateBlock(deps)) };
}

describe("the update block", () => {
  it("installs the offered version, then relaunches; progress is followed while it runs", async () => {
    const { deps, stop, ui } = block();
    await ui.check();
    expect(deps.check).toHaveBeenCalledWith(true);
    expect(ui.offer()?.version).toBe("0.2.0");
    await ui.updateNow();
    expect(deps.install).toHaveBeenCalledWith("0.2.0");
    expect(deps.restart).toHaveBeenCalledTimes(1);
    expect(progressPercent(ui.progress())).toBe(50);
    expect(stop).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["a failed install", { install: vi.fn(async () => Promise.reject(new Error("the downloaded update does not match its signature"))) }],
    ["a failed relaunch", { restart: vi.fn(async () => Promise.reject(new Error("no update has been installed"))) }],
  ])("%s ends in the manual instructions with the reason, for good", async (_name, overrides) => {
    const { deps, ui } = block(overrides);
    await ui.check();
    await ui.updateNow();
    expect(ui.state()).toBe("manual");
    expect(ui.error()).not.toBe("");
    await ui.updateNow();
    expect(deps.install).toHaveBeenCalledTimes(1);
  });

  it("does nothing without an offer, and a second press while working is ignored", async () => {
    const { deps, ui } = block({ check: vi.fn(async () => null) });
    await ui.check();
    await ui.updateNow();
    expect(deps.install).not.toHaveBeenCalled();

    let finish: () => void = () => {};
    const slow = block({ install: vi.fn(() => new Promise<void>((resolve) => (finish = resolve))) });
    await slow.ui.check();
    const first = slow.ui.updateNow();
    void slow.ui.updateNow();
    expect(slow.ui.state()).toBe("working");
    finish();
    await first;
    expect(slow.deps.install).toHaveBeenCalledTimes(1);
  });

  it("a failed check leaves no offer and keeps its reason (it is not taken for up to date)", async () => {
    const { ui } = block({ check: vi.fn(async () => Promise.reject(new Error("offline"))) });
    expect(ui.checked()).toBe(false);
    await ui.check();
    expect([ui.offer(), ui.checked(), ui.checkError()]).toEqual([null, true, "offline"]);
  });

  it.each([
    [null, null],
    [{ downloaded: 10, total: null }, null],
    [{ downloaded: 0, total: 0 }, null],
    [{ downloaded: 1, total: 3 }, 33],
    [{ downloaded: 20, total: 10 }, 100],
  ])("progress %j → %s %", (progress, percent) => {
    expect(progressPercent(progress)).toBe(percent);
  });
});
