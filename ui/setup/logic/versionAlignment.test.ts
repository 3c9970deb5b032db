import { describe, expect, it, vi } from "vitest";
import { bootGate, createVersionAlignment, type AlignmentDeps, type AlignmentProgress } from "./versionAlignment";

/** A fake clock: sleeping moves time on at once. */
function setup(opts: { app?: string; gateway: string | (() => string); restartFails?: boolean; desktop?: boolean; remote?: boolean }) {
  let now = 0;
  const gatewayVersion = typeof opts.gateway === "function" ? opts.gateway : () => opts.gateway as string;
  const deps: AlignmentDeps = {
    isDesktop: opts.desktop ?? true,
    isRemote: opts.remote ?? false,
    appVersion: async () => opts.app ?? "0.1.37",
    fetchAppInfo: vi.fn(async () => ({ version: gatewayVersion() })),
    restartService: vi.fn(async () => {
      if (opts.restartFails) throw new Error("start failed");
      return { ok: true, restarting: true };
    }),
    reload: vi.fn(),
    sleep: async (ms) => {
      now += ms;
    },
    now: () => now,
    onProgress: (p) => progress.push(`${p.phase} ${p.from}→${p.to}`),
  };
  const progress: string[] = [];
  return { deps, align: createVersionAlignment(deps), elapsed: () => now, progress };
}

describe("startup alignment", () => {
  it.each([
    ["unknown gateway version", "unknown"],
    ["empty gateway version", ""],
    ["same version", "0.1.37"],
  ])("does not restart for %s", async (_n, gateway) => {
    const { deps, align } = setup({ gateway });
    await align.startup();
    expect(deps.restartService).not.toHaveBeenCalled();
  });

  it("restarts once, waits for the new version and never reloads", async () => {
    let restarted = false;
    const { deps, align, elapsed } = setup({ gateway: () => (restarted ? "0.1.37" : "0.1.36") });
    vi.mocked(deps.restartService).mockImplementation(async () => {
      restarted = true;
      return {};
    });
    await align.startup();
    expect(deps.restartService).toHaveBeenCalledTimes(1);
    expect(deps.reload).not.toHaveBeenCalled();
    expect(elapsed()).toBe(1_500);
    expect(align.started).toBe(true);
    await align.startup();
    expect(deps.restartService).toHaveBeenCalledTimes(1);
  });

  it("clears the mark after the 45 s deadline so a later trigger may try again", async () => {
    const { deps, align, elapsed } = setup({ gateway: "0.1.36" });
    await align.startup();
    expect(elapsed()).toBeGreaterThanOrEqual(45_000);
    expect(elapsed()).toBeLessThanOrEqual(46_500);
    expect(align.started).toBe(false);
    await align.periodic("0.1.36");
    expect(deps.restartService).toHaveBeenCalledTimes(2);
  });

  it("clears the mark when the restart throws", async () => {
    const { align } = setup({ gateway: "0.1.36", restartFails: true });
    await align.startup();
    expect(align.started).toBe(false);
  });

  it("does nothing when the app information cannot be read", async () => {
    const { deps, align } = setup({ gateway: "0.1.36" });
    vi.mocked(deps.fetchAppInfo).mockRejectedValue(new Error("down"));
    await align.startup();
    expect(deps.restartService).not.toHaveBeenCalled();
  });
});

describe("alignment progress", () => {
  const agreesAfterRestart = () => {
    let restarted = false;
    const made = setup({ gateway: () => (restarted ? "0.1.37" : "0.1.36") });
    vi.mocked(made.deps.restartService).mockImplementation(async () => {
      restarted = true;
      return {};
    });
    return made;
  };
  it.each([
    ["startup, versions agree after the restart", agreesAfterRestart, (a: ReturnType<typeof setup>["align"]) => a.startup(), ["updating 0.1.36→0.1.37", "done 0.1.36→0.1.37"]],
    ["startup, deadline passes", () => setup({ gateway: "0.1.36" }), (a: ReturnType<typeof setup>["align"]) => a.startup(), ["updating 0.1.36→0.1.37", "failed 0.1.36→0.1.37"]],
    ["startup, restart throws", () => setup({ gateway: "0.1.36", restartFails: true }), (a: ReturnType<typeof setup>["align"]) => a.startup(), ["updating 0.1.36→0.1.37", "failed 0.1.36→0.1.37"]],
    ["startup, same version", () => setup({ gateway: "0.1.37" }), (a: ReturnType<typeof setup>["align"]) => a.startup(), []],
    ["periodic, versions agree", agreesAfterRestart, (a: ReturnType<typeof setup>["align"]) => a.periodic("0.1.36"), ["updating 0.1.36→0.1.37", "done 0.1.36→0.1.37"]],
    ["periodic, restart throws", () => setup({ gateway: "0.1.36", restartFails: true }), (a: ReturnType<typeof setup>["align"]) => a.periodic("0.1.36"), ["updating 0.1.36→0.1.37", "failed 0.1.36→0.1.37"]],
    ["periodic, deadline passes", () => setup({ gateway: "0.1.36" }), (a: ReturnType<typeof setup>["align"]) => a.periodic("0.1.36"), ["updating 0.1.36→0.1.37", "failed 0.1.36→0.1.37"]],
  ] as const)("%s", async (_name, make, run, expected) => {
    const { align, progress } = make();
    await run(align);
    expect(progress).toEqual(expected);
  });

  it("a failing progress listener does not stop the alignment", async () => {
    const { deps, align } = agreesAfterRestart();
    const seen: AlignmentProgress["phase"][] = [];
    const listening = createVersionAlignment({
      ...deps,
      onProgress: (p) => {
        seen.push(p.phase);
        throw new Error("view gone");
      },
    });
    await listening.startup();
    expect(seen).toEqual(["updating", "done"]);
    expect(listening.started).toBe(true);
    expect(align.started).toBe(false);
  });
});

describe("periodic alignment", () => {
  it.each([
    ["outside the desktop", { desktop: false }, "0.1.36"],
    ["with a remote connection", { remote: true }, "0.1.36"],
    ["unknown version", {}, "unknown"],
    ["same version", {}, "0.1.37"],
  ])("skips %s", async (_n, flags, gateway) => {
    const { deps, align } = setup({ gateway, ...flags });
    await align.periodic(gateway);
    expect(deps.restartService).not.toHaveBeenCalled();
  });

  it("restarts and reloads once the versions agree", async () => {
    let polls = 0;
    const { deps, align } = setup({ gateway: () => (++polls >= 3 ? "0.1.37" : "0.1.36") });
    await align.periodic("0.1.36");
    expect(deps.restartService).toHaveBeenCalledTimes(1);
    expect(deps.reload).toHaveBeenCalledTimes(1);
  });

  it("keeps the mark after the deadline: no further attempt in this page", async () => {
    const { deps, align } = setup({ gateway: "0.1.36" });
    await align.periodic("0.1.36");
    expect(deps.reload).not.toHaveBeenCalled();
    await align.periodic("0.1.36");
    await align.startup();
    expect(deps.restartService).toHaveBeenCalledTimes(1);
  });

  it("never runs alongside the startup alignment", async () => {
    const { deps, align } = setup({ gateway: "0.1.36" });
    await Promise.all([align.startup(), align.periodic("0.1.36")]);
    expect(deps.restartService).toHaveBeenCalledTimes(1);
  });

  it("leaves a gateway the start-up check is still reading to it, so the connected window is not reloaded", async () => {
    let restarted = false;
    const { deps, align, progress } = setup({ gateway: () => (restarted ? "0.1.37" : "0.1.36") });
    vi.mocked(deps.restartService).mockImplementation(async () => {
      restarted = true;
      return {};
    });
    // the start-up read is slow; the window has connected and refreshes its app information meanwhile
    let answer!: () => void;
    vi.mocked(deps.fetchAppInfo).mockImplementationOnce(
      () => new Promise((resolve) => (answer = () => resolve({ version: "0.1.36" }))),
    );
    const startup = align.startup();
    await align.periodic("0.1.36");
    answer();
    await startup;
    expect(deps.restartService).toHaveBeenCalledTimes(1);
    expect(deps.reload).not.toHaveBeenCalled();
    expect(progress).toEqual(["updating 0.1.36→0.1.37", "done 0.1.36→0.1.37"]);
  });
});

describe("boot gate", () => {
  const gate = (over: Partial<Parameters<typeof bootGate>[0]>) => {
    const deps = {
      isDesktop: true,
      isRemote: false,
      checkEnvironment: vi.fn(async () => ({ gateway_running: true })),
      startupAlignment: vi.fn(async () => {}),
      ...over,
    };
    return { deps, result: bootGate(deps) };
  };

  it.each([
    ["gateway running", {}, "connect", 1],
    ["gateway not running", { checkEnvironment: vi.fn(async () => ({ gateway_running: false })) }, "env-screen", 0],
    ["check fails", { checkEnvironment: vi.fn(async () => Promise.reject(new Error("no bridge"))) }, "connect", 0],
    ["browser", { isDesktop: false }, "connect", 0],
    ["remote", { isRemote: true }, "connect", 0],
  ])("%s", async (_n, over, outcome, alignments) => {
    const { deps, result } = gate(over);
    expect(await result).toBe(outcome);
    expect(deps.startupAlignment).toHaveBeenCalledTimes(alignments);
  });

  it("connects at once while the version alignment is still running, and whatever it ends with", async () => {
    for (const startupAlignment of [() => new Promise<void>(() => {}), () => Promise.reject(new Error("restart failed"))]) {
      const { deps, result } = gate({ startupAlignment: vi.fn(startupAlignment) });
      expect(await result).toBe("connect");
      expect(deps.startupAlignment).toHaveBeenCalledTimes(1);
    }
  });

  it("skips the environment check in a browser", async () => {
    const { deps, result } = gate({ isDesktop: false });
    await result;
    expect(deps.checkEnvironment).not.toHaveBeenCalled();
  });
});
