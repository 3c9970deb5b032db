import { afterEach, describe, expect, it, vi } from "vitest";

const gw = vi.hoisted(() => ({ fetchAppInfo: vi.fn() }));
vi.mock("../core/api", async (original) => ({ ...(await original<typeof import("../core/api")>()), ...gw }));

import { runBootGate } from "./bootGate";

function installShell(answers: Record<string, unknown>) {
  const invoke = vi.fn(async (command: string) => {
    if (!(command in answers)) throw `unknown command ${command}`;
    return answers[command];
  });
  window.__KORVEL__ = { label: "main", invoke, listen: () => () => {} };
  return invoke;
}

afterEach(() => {
  delete window.__KORVEL__;
});

describe("runBootGate", () => {
  it("connects at once in a browser", async () => {
    expect(await runBootGate()).toBe("connect");
  });

  it.each([
    ["gateway down", { gateway_running: false }, "env-screen"],
    ["gateway up, same version", { gateway_running: true }, "connect"],
  ])("on the desktop: %s", async (_name, env, result) => {
    gw.fetchAppInfo.mockResolvedValue({ version: "0.1.37" });
    const invoke = installShell({ check_environment: env, "app:version": "0.1.37" });
    expect(await runBootGate()).toBe(result);
    expect(invoke).not.toHaveBeenCalledWith("start_gateway", undefined);
  });

  it("proceeds as if the gateway ran when the check fails", async () => {
    installShell({});
    expect(await runBootGate()).toBe("connect");
  });
});
