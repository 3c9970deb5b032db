import { cleanup, fireEvent, render, screen } from "@solidjs/testing-library";
import { afterEach, describe, expect, it, vi } from "vitest";

const env = vi.hoisted(() => ({ desktop: true }));
const shell = vi.hoisted(() => ({
  checkForUpdate: vi.fn(async (_force: boolean): Promise<unknown> => ({ version: "0.2.0", currentVersion: "0.1.37", date: "", body: "" })),
  downloadAndInstallUpdate: vi.fn(async (_v: string) => {}),
  restartIntoUpdate: vi.fn(async () => {}),
  onUpdateProgress: vi.fn(() => () => {}),
  updateStatus: vi.fn(async (): Promise<unknown> => ({ mode: "on", skipped: null, version: "0.1.37" })),
  retrySkippedUpdate: vi.fn(async () => {}),
}));
const service = vi.hoisted(() => ({ restart: vi.fn(async (): Promise<unknown> => ({ ok: true, restarting: false, dev_link: true })) }));
vi.mock("../core/bridge", async (original) => ({ ...(await original<typeof import("../core/bridge")>()), ...shell }));
vi.mock("../core/gateway", async (original) => ({
  ...(await original<typeof import("../core/gateway")>()),
  isDesktop: () => env.desktop,
}));
vi.mock("../core/api", async (original) => ({
  ...(await original<typeof import("../core/api")>()),
  fetchAppInfo: vi.fn(async () => ({ version: "0.1.37", workspace: "/home/me/korvel", locale: "ja" })),
  restartService: service.restart,
}));

import { fetchAppInfo } from "../core/api";
import { InfoSection } from "./InfoSection";

afterEach(() => {
  cleanup();
  vi.clearAllMocks();
  env.desktop = true;
});

describe("application information", () => {
  it("shows the version and folders, then the offered update; a failed install shows the reinstall hint and why", async () => {
    shell.downloadAndInstallUpdate.mockRejectedValueOnce(new Error("the downloaded update does not match its signature"));
    render(() => <InfoSection />);
    expect(await screen.findByText("v0.1.37")).toBeTruthy();
    expect(screen.getByText("/home/me/korvel")).toBeTruthy();
    fireEvent.click(await screen.findByRole("button", { name: "Update now" }));
    expect(await screen.findByText(/Couldn't update automatically/)).toBeTruthy();
    expect(screen.getByText("the downloaded update does not match its signature")).toBeTruthy();
    expect(shell.restartIntoUpdate).not.toHaveBeenCalled();
  });

  it("says up to date only after a check that answered, and why it could not check otherwise", async () => {
    shell.checkForUpdate.mockResolvedValueOnce(null);
    render(() => <InfoSection />);
    expect(await screen.findByText("You're on the latest version")).toBeTruthy();
    cleanup();
    shell.checkForUpdate.mockRejectedValueOnce(new Error("the update server answered HTTP 404"));
    render(() => <InfoSection />);
    // The line is the interface's; the shell's words wait behind "Details".
    expect(await screen.findByText("Couldn't check for updates. Try again later.")).toBeTruthy();
    expect(screen.getByText("Details").closest("details")?.textContent).toContain("HTTP 404");
    expect(screen.queryByText("You're on the latest version")).toBeNull();
  });

  it.each([
    ["package", "Updates come with your package manager"],
    ["off", "Updates are off in this build"],
  ])("a build that does not update itself (%s) says so, without checking or an error", async (mode, line) => {
    shell.updateStatus.mockResolvedValueOnce({ mode, skipped: null, version: "0.1.37" });
    render(() => <InfoSection />);
    expect(await screen.findByText(line)).toBeTruthy();
    expect(shell.checkForUpdate).not.toHaveBeenCalled();
    expect(screen.queryByText(/Couldn't check/)).toBeNull();
    expect(screen.queryByText("Details")).toBeNull();
    expect(screen.queryByRole("button", { name: /Download the latest version/ })).toBeNull();
  });

  it("names a version passed over for failing to start, with Try again and the download link", async () => {
    shell.updateStatus.mockResolvedValueOnce({ mode: "on", skipped: "0.3.0", version: "0.2.0" });
    shell.checkForUpdate.mockResolvedValueOnce(null);
    render(() => <InfoSection />);
    expect(await screen.findByText("v0.3.0")).toBeTruthy();
    expect(screen.getByText(/did not start, twice/)).toBeTruthy();
    expect(screen.getByRole("button", { name: /Download the latest version/ })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    expect(shell.retrySkippedUpdate).toHaveBeenCalledTimes(1);
  });

  it("in a browser there is no update block and no check", async () => {
    env.desktop = false;
    render(() => <InfoSection />);
    expect(await screen.findByText("v0.1.37")).toBeTruthy();
    expect(screen.queryByRole("button", { name: /Download the latest version/ })).toBeNull();
    expect(shell.checkForUpdate).not.toHaveBeenCalled();
  });

  it.each([
    ["a development install gives its own note", async () => ({ ok: true, restarting: false, dev_link: true }), /development \(linked\) install/],
    ["a failed restart gives the manual instructions", async () => Promise.reject(new Error("HTTP 500")), /Couldn't restart automatically/],
  ])("restarting the service: %s, with the command", async (_name, answer, note) => {
    env.desktop = false;
    service.restart.mockImplementationOnce(answer);
    render(() => <InfoSection />);
    fireEvent.click(await screen.findByRole("button", { name: "Restart service" }));
    expect(await screen.findByText(note)).toBeTruthy();
    expect(screen.getByText("Restart: korvel service restart")).toBeTruthy();
  });

  it("a failed read shows why, and each empty value shows a dash", async () => {
    env.desktop = false;
    vi.mocked(fetchAppInfo).mockRejectedValueOnce(new Error("HTTP 502"));
    render(() => <InfoSection />);
    expect(await screen.findByText("HTTP 502")).toBeTruthy();
    cleanup();
    vi.mocked(fetchAppInfo).mockResolvedValueOnce({ version: "0.1.37" });
    render(() => <InfoSection />);
    expect(await screen.findByText("v0.1.37")).toBeTruthy();
    expect(screen.getAllByText("—")).toHaveLength(4);
    expect(screen.getByText("auto")).toBeTruthy();
  });
});
