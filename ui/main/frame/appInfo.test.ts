import { describe, expect, it, vi } from "vitest";

const shell = vi.hoisted(() => ({ desktop: true }));
vi.mock("../../core/gateway", async (original) => ({
  ...(await original<typeof import("../../core/gateway")>()),
  isDesktop: () => shell.desktop,
}));
vi.mock("../../setup/bootGate", () => ({ alignGatewayVersion: vi.fn(async () => {}) }));

import { checkShellUpdate, setUpdateQuery } from "./appInfo";
import { shellUpdateFound } from "./windowState";

describe("desktop update check", () => {
  it("runs at most once per five minutes unless forced, and keeps the flag when a check fails", async () => {
    const query = vi.fn(async () => true);
    setUpdateQuery(query);
    const t0 = 1_000_000;
    await checkShellUpdate(false, t0);
    await checkShellUpdate(false, t0 + 60_000);
    expect(query).toHaveBeenCalledTimes(1);
    expect(shellUpdateFound()).toBe(true);

    await checkShellUpdate(true, t0 + 120_000);
    expect(query).toHaveBeenCalledTimes(2);
    await checkShellUpdate(false, t0 + 120_000 + 299_999);
    expect(query).toHaveBeenCalledTimes(2);

    query.mockRejectedValueOnce(new Error("offline"));
    await checkShellUpdate(false, t0 + 120_000 + 300_000);
    expect(query).toHaveBeenCalledTimes(3);
    expect(shellUpdateFound()).toBe(true);
  });

  it("makes no check in a browser", async () => {
    shell.desktop = false;
    const query = vi.fn(async () => true);
    setUpdateQuery(query);
    expect(await checkShellUpdate(true)).toBe(false);
    expect(query).not.toHaveBeenCalled();
  });
});
