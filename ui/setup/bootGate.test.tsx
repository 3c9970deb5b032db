import { cleanup, render } from "@solidjs/testing-library";
import { afterEach, describe, expect, it, vi } from "vitest";
import { t } from "../core/i18n";

const gw = vi.hoisted(() => ({ fetchAppInfo: vi.fn() }));
vi.mock("../core/api", async (original) => ({ ...(await original<typeof import("../core/api")>()), ...gw }));

import { AlignmentStatus } from "./AlignmentStatus";
import { ALIGNED_LINE_MS, runBootGate } from "./bootGate";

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
  cleanup();
  vi.useRealTimers();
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

describe("start-up with a gateway from another release", () => {
  it("connects at once and shows the update's progress until it is done", async () => {
    let gatewayVersion = "0.1.36";
    gw.fetchAppInfo.mockImplementation(async () => ({ version: gatewayVersion }));
    const invoke = installShell({ check_environment: { gateway_running: true }, "app:version": "0.1.37", start_gateway: null });
    vi.useFakeTimers();
    const view = render(() => <AlignmentStatus />);
    const line = () => view.container.querySelector(".align-status");

    expect(await runBootGate()).toBe("connect");
    await vi.advanceTimersByTimeAsync(0);
    expect(invoke).toHaveBeenCalledWith("start_gateway", undefined);
    expect(line()?.getAttribute("role")).toBe("status");
    expect(line()?.textContent).toContain(t("setup.aligning"));
    expect(line()?.textContent).toContain("0.1.36 → 0.1.37");

    gatewayVersion = "0.1.37";
    await vi.advanceTimersByTimeAsync(1_500);
    expect(line()?.textContent).toContain(t("setup.aligned"));
    await vi.advanceTimersByTimeAsync(ALIGNED_LINE_MS);
    expect(line()).toBeNull();
  });
});
