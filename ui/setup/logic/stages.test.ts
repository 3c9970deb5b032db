import { describe, expect, it, vi } from "vitest";
import { connectRemote, shouldStartOnboarding, showSetupWizard } from "./stages";

describe("start-up stages", () => {
  it.each([
    [{ needsSetup: true, needsOnboarding: true, liveStatus: "ok" }, false, true, false],
    [{ needsSetup: true, needsOnboarding: false, liveStatus: "connecting" }, false, false, false],
    [{ needsSetup: false, needsOnboarding: true, liveStatus: "ok" }, false, false, true],
    [{ needsSetup: false, needsOnboarding: true, liveStatus: "ok" }, true, false, false],
    [{ needsSetup: false, needsOnboarding: true, liveStatus: "down" }, false, false, false],
  ])("%j (already started %s)", (inputs, started, wizard, onboarding) => {
    expect(showSetupWizard(inputs)).toBe(wizard);
    expect(shouldStartOnboarding(inputs, started)).toBe(onboarding);
  });
});

describe("connecting to another Mac", () => {
  function deps(test: () => Promise<string>) {
    return {
      parseShareLink: (link: string) => (/^https?:\/\//.test(link.trim()) ? { base: link.trim(), token: "t" } : null),
      testRemoteConnection: vi.fn(test),
      saveRemoteConnection: vi.fn(),
      reload: vi.fn(),
    };
  }

  it("rejects a link that does not parse without a request", async () => {
    const d = deps(async () => "ok");
    expect(await connectRemote("ftp://mac.ts.net:8443/?token=x", d)).toBe("invalid");
    expect(d.testRemoteConnection).not.toHaveBeenCalled();
  });

  it.each([
    ["invalid", async () => "invalid", "invalid"],
    ["unreachable", async () => "unreachable", "unreachable"],
    ["a throwing test", async () => Promise.reject(new Error("x")), "unreachable"],
  ])("does not save on %s", async (_n, test, result) => {
    const d = deps(test);
    expect(await connectRemote("https://mac.ts.net:8443/?token=x", d)).toBe(result);
    expect(d.saveRemoteConnection).not.toHaveBeenCalled();
    expect(d.reload).not.toHaveBeenCalled();
  });

  it("saves and reloads on success", async () => {
    const d = deps(async () => "ok");
    expect(await connectRemote("https://mac.ts.net:8443/?token=x", d)).toBe("saved");
    expect(d.saveRemoteConnection).toHaveBeenCalledWith({ base: "https://mac.ts.net:8443/?token=x", token: "t" });
    expect(d.reload).toHaveBeenCalledTimes(1);
  });
});
