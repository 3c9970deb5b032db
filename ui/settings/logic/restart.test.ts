import { describe, expect, it, vi } from "vitest";
import { runRestart, type RestartDeps } from "./restart";

/** A restart against a scripted gateway on a fake clock. */
function deps(overrides: Partial<RestartDeps>) {
  let clock = 0;
  const states: string[] = [];
  const d: RestartDeps = {
    restart: async () => ({ ok: true, restarting: true }),
    expectedVersion: null,
    appVersion: async () => "1.0.0",
    healthy: async () => true,
    reload: vi.fn(),
    sleep: async (ms) => {
      clock += ms;
    },
    now: () => clock,
    onState: (s) => states.push(s),
    ...overrides,
  };
  return { d, states, elapsed: () => clock };
}

describe("restarting the background service", () => {
  it("waits for the expected version, skipping failed probes, then reloads", async () => {
    const versions = [Promise.reject(new Error("down")), Promise.resolve("0.9.0"), Promise.resolve("1.2.0")];
    const { d, states } = deps({ expectedVersion: "1.2.0", appVersion: vi.fn(() => versions.shift()!) });
    expect(await runRestart(d)).toBe("restarting");
    expect(d.reload).toHaveBeenCalledTimes(1);
    expect(d.appVersion).toHaveBeenCalledTimes(3);
    expect(states).toEqual(["working", "restarting"]);
  });

  it("without an expected version waits for health alone", async () => {
    const health = [false, true];
    const { d } = deps({ healthy: vi.fn(async () => health.shift()!) });
    expect(await runRestart(d)).toBe("restarting");
    expect(d.healthy).toHaveBeenCalledTimes(2);
    expect(d.reload).toHaveBeenCalled();
  });

  it("gives the manual instructions when the gateway never comes back within 40 s", async () => {
    const { d, states, elapsed } = deps({ healthy: async () => false });
    expect(await runRestart(d)).toBe("manual");
    expect(d.reload).not.toHaveBeenCalled();
    expect(states.at(-1)).toBe("manual");
    expect(elapsed()).toBeGreaterThanOrEqual(40_000);
    expect(elapsed()).toBeLessThan(43_000);
  });

  it.each([
    ["a development install", async () => ({ ok: true, restarting: false, dev_link: true }), "dev"],
    ["an answer that does not restart", async () => ({ ok: true, restarting: false }), "manual"],
    ["a failed request", async () => Promise.reject(new Error("HTTP 500")), "manual"],
  ])("%s gives %s without reloading", async (_name, restart, final) => {
    const { d } = deps({ restart });
    expect(await runRestart(d)).toBe(final);
    expect(d.reload).not.toHaveBeenCalled();
  });
});
