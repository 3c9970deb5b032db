import { cleanup, fireEvent, render } from "@solidjs/testing-library";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { EnvStatus } from "./logic/envStep";

const shell = vi.hoisted(() => ({
  checkEnvironment: vi.fn(),
  startGateway: vi.fn(),
  copyText: vi.fn(),
  openExternalUrlNative: vi.fn(),
  openTerminalWithCommand: vi.fn(),
}));
vi.mock("../core/bridge", async (original) => ({ ...(await original<typeof import("../core/bridge")>()), ...shell }));

const remote = vi.hoisted(() => ({ testRemoteConnection: vi.fn(), saveRemoteConnection: vi.fn() }));
vi.mock("../core/gateway", async (original) => ({ ...(await original<typeof import("../core/gateway")>()), ...remote }));

import { t } from "../core/i18n";
import { EnvScreen } from "./EnvScreen";

const down: EnvStatus = { node: null, python: null, brew: false, korvel: null, gateway_running: false, bundled: false };
const status = (over: Partial<EnvStatus>): EnvStatus => ({ ...down, ...over });

/** Renders the screen and lets the first check settle. */
async function mount(...answers: Array<EnvStatus | Error>) {
  for (const a of answers) {
    if (a instanceof Error) shell.checkEnvironment.mockRejectedValueOnce(a);
    else shell.checkEnvironment.mockResolvedValueOnce(a);
  }
  const onReady = vi.fn();
  const view = render(() => <EnvScreen onReady={onReady} />);
  await vi.advanceTimersByTimeAsync(0);
  // The screen is a dialog: it sits at the end of the document, not in the render container.
  const q = (sel: string) => document.body.querySelector<HTMLElement>(sel);
  const texts = (sel: string) => [...document.body.querySelectorAll(sel)].map((e) => e.textContent);
  return { ...view, onReady, q, texts, tick: () => vi.advanceTimersByTimeAsync(3000) };
}

beforeEach(() => {
  vi.useFakeTimers();
  for (const fn of [...Object.values(shell), ...Object.values(remote)]) fn.mockReset();
  shell.startGateway.mockResolvedValue(null);
  shell.copyText.mockResolvedValue(null);
  shell.openExternalUrlNative.mockResolvedValue(null);
  shell.openTerminalWithCommand.mockResolvedValue(null);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("EnvScreen per environment", () => {
  it.each([
    {
      name: "built-in engine, gateway down",
      s: status({ bundled: true }),
      rows: [`✓${t("env.bundled_runtime")}${t("env.ready")}`, `—${t("env.gateway")}${t("env.not_found")}`],
      title: "env.gateway_down_title",
      command: null,
      buttons: [t("env.starting")],
      autoStart: true,
    },
    {
      name: "Homebrew but no Node.js",
      s: status({ brew: true, python: "3.12.1" }),
      rows: [`—Node.js${t("env.not_found")}`, "✓Python3.12.1", `—korvel CLI${t("env.not_found")}`, `—${t("env.gateway")}${t("env.not_found")}`],
      title: "env.node_missing_title",
      command: "brew install node",
      buttons: [t("env.copy"), t("env.open_terminal")],
      autoStart: false,
    },
    {
      name: "no Homebrew, no Python",
      s: status({ node: "v22.1.0", korvel: "0.1.37" }),
      rows: [`✓Node.jsv22.1.0`, `—Python${t("env.not_found")}`, "✓korvel CLI0.1.37", `—${t("env.gateway")}${t("env.not_found")}`],
      title: "env.python_missing_title",
      command: null,
      buttons: [`${t("env.open_site")}: python.org`],
      // Python is not needed to start the gateway.
      autoStart: true,
    },
    {
      name: "everything but the gateway",
      s: status({ node: "v22.1.0", python: "3.12.1", korvel: "0.1.37", brew: true }),
      rows: ["✓Node.jsv22.1.0", "✓Python3.12.1", "✓korvel CLI0.1.37", `—${t("env.gateway")}${t("env.not_found")}`],
      title: "env.gateway_down_title",
      command: "korvel service install",
      buttons: [t("env.starting"), t("env.copy"), t("env.open_terminal")],
      autoStart: true,
    },
  ])("$name", async ({ s, rows, title, command, buttons, autoStart }) => {
    shell.checkEnvironment.mockResolvedValue(s);
    const { q, texts, tick } = await mount();
    expect(texts(".env-status-row")).toEqual(rows);
    expect(texts(".env-status-mark.ok").length + texts(".env-status-mark.missing").length).toBe(rows.length);
    expect(q(".env-action-title")?.textContent).toBe(t(title));
    expect(q(".env-command")?.textContent ?? null).toBe(command);
    expect(texts(".env-actions button")).toEqual(buttons);
    await tick();
    await tick();
    expect(shell.startGateway).toHaveBeenCalledTimes(autoStart ? 1 : 0);
    if (autoStart && q(".env-start")) expect(q(".env-start")).toHaveProperty("disabled", true);
  });

  it("opens the official download page for a link step", async () => {
    const { q } = await mount(status({}));
    fireEvent.click(q(".env-open-site")!);
    expect(shell.openExternalUrlNative).toHaveBeenCalledWith(expect.stringMatching(/^https:\/\/nodejs\.org\//));
  });

  it("opens Terminal with the command", async () => {
    const { q } = await mount(status({ node: "v22", python: "3", brew: true }));
    fireEvent.click(q(".env-open-terminal")!);
    expect(shell.openTerminalWithCommand).toHaveBeenCalledWith("npm install -g korvel && korvel service install");
  });
});

describe("EnvScreen polling", () => {
  it("keeps the last record when a check fails, then signals ready once and stops", async () => {
    shell.checkEnvironment.mockResolvedValueOnce(status({ brew: true }));
    shell.checkEnvironment.mockRejectedValueOnce("worker failed");
    shell.checkEnvironment.mockResolvedValue(status({ gateway_running: true }));
    const { q, onReady, tick } = await mount();
    await tick();
    expect(q(".env-command")?.textContent).toBe("brew install node");
    expect(onReady).not.toHaveBeenCalled();
    await tick();
    expect(onReady).toHaveBeenCalledTimes(1);
    const calls = shell.checkEnvironment.mock.calls.length;
    await tick();
    await tick();
    expect(shell.checkEnvironment).toHaveBeenCalledTimes(calls);
    expect(onReady).toHaveBeenCalledTimes(1);
  });

  it("skips a tick while a slow check is still running", async () => {
    let answer!: (s: EnvStatus) => void;
    shell.checkEnvironment.mockReturnValueOnce(new Promise((r) => (answer = r)));
    const { tick, onReady } = await mount();
    await tick();
    await tick();
    expect(shell.checkEnvironment).toHaveBeenCalledTimes(1);
    answer(status({ gateway_running: true }));
    await vi.advanceTimersByTimeAsync(0);
    expect(onReady).toHaveBeenCalledTimes(1);
  });

  it("stops polling when unmounted", async () => {
    shell.checkEnvironment.mockResolvedValue(status({}));
    const { unmount, tick } = await mount();
    unmount();
    await tick();
    expect(shell.checkEnvironment).toHaveBeenCalledTimes(1);
  });
});

describe("EnvScreen copy button", () => {
  it("reads Copied for 2 s after the last copy", async () => {
    shell.checkEnvironment.mockResolvedValue(status({ brew: true }));
    const { q } = await mount();
    const copy = q(".env-copy")!;
    fireEvent.click(copy);
    await vi.advanceTimersByTimeAsync(0);
    expect(shell.copyText).toHaveBeenCalledWith("brew install node");
    expect(copy.textContent).toBe(t("env.copied"));
    await vi.advanceTimersByTimeAsync(1500);
    fireEvent.click(copy);
    await vi.advanceTimersByTimeAsync(1500);
    expect(copy.textContent).toBe(t("env.copied"));
    await vi.advanceTimersByTimeAsync(500);
    expect(copy.textContent).toBe(t("env.copy"));
  });

  it("does not claim a failed copy", async () => {
    shell.checkEnvironment.mockResolvedValue(status({ brew: true }));
    shell.copyText.mockRejectedValue("pbcopy missing");
    const { q } = await mount();
    fireEvent.click(q(".env-copy")!);
    await vi.advanceTimersByTimeAsync(0);
    expect(q(".env-copy")!.textContent).toBe(t("env.copy"));
  });
});

describe("EnvScreen remote alternative", () => {
  async function openForm(link: string) {
    shell.checkEnvironment.mockResolvedValue(status({}));
    const view = await mount();
    fireEvent.click(view.q(".env-remote-toggle")!);
    const input = view.q(".env-remote-input") as HTMLInputElement;
    const connect = view.q(".env-remote-connect") as HTMLButtonElement;
    expect(connect.disabled).toBe(true);
    fireEvent.input(input, { target: { value: link } });
    return { ...view, input, connect };
  }

  it.each([
    ["not a link", "ftp://mac.example:8443/?token=x", null, "settings.connection_err_invalid"],
    ["token refused", "https://mac.example:8443/?token=x", "invalid", "settings.connection_err_invalid"],
    ["no answer", "https://mac.example:8443/?token=x", "unreachable", "settings.connection_err_unreachable"],
  ])("%s shows its error", async (_name, link, outcome, key) => {
    if (outcome) remote.testRemoteConnection.mockResolvedValue(outcome);
    const { q, connect } = await openForm(link);
    fireEvent.click(connect);
    await vi.advanceTimersByTimeAsync(0);
    expect(q(".env-remote-error")?.textContent).toBe(t(key));
    expect(remote.testRemoteConnection).toHaveBeenCalledTimes(outcome ? 1 : 0);
    expect(remote.saveRemoteConnection).not.toHaveBeenCalled();
    expect(connect.disabled).toBe(false);
  });

  it("saves a reachable connection, disabled while testing", async () => {
    let answer!: (v: string) => void;
    remote.testRemoteConnection.mockReturnValue(new Promise((r) => (answer = r)));
    const { q, connect } = await openForm("  https://mac.example:8443/path?token=abc  ");
    fireEvent.click(connect);
    expect(connect.disabled).toBe(true);
    expect(connect.textContent).toBe(t("settings.connection_connecting"));
    remote.saveRemoteConnection.mockImplementation(() => {
      throw new Error("storage unavailable");
    });
    answer("ok");
    await vi.advanceTimersByTimeAsync(0);
    expect(remote.saveRemoteConnection).toHaveBeenCalledWith({ base: "https://mac.example:8443", token: "abc" });
    // a link that cannot be kept says why instead of reloading
    expect(q(".env-remote-error")?.textContent).toBe("storage unavailable");
  });
});
