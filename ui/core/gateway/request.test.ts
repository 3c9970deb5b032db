import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeFetch, reply } from "../api/fakeFetch";
import { gatewayBaseUrl, gatewayHealth, openExternalUrl, openFile, pickBackupArchive, pickDirectory, pickSaveFile, restartService, restartServiceAndReload } from ".";

function installBridge(invoke: (command: string, args?: Record<string, unknown>) => Promise<unknown>) {
  const fake = { label: "main", invoke: vi.fn(invoke), listen: () => () => {} };
  window.__KORVEL__ = fake;
  return fake;
}

afterEach(() => {
  delete window.__KORVEL__;
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("gatewayHealth", () => {
  it("reads ok and clients, defaulting clients to 0", async () => {
    const { calls } = fakeFetch(reply(200, { ok: 1 }));
    expect(await gatewayHealth()).toEqual({ ok: true, clients: 0 });
    expect(calls[0].url).toBe(`${gatewayBaseUrl}/health`);
  });

  it("throws the status error for a non-2xx answer", async () => {
    fakeFetch(reply(503, { ok: false }));
    await expect(gatewayHealth()).rejects.toThrow("HTTP 503");
  });
});

describe("restartService", () => {
  it("asks the shell first on the desktop and makes no request when it succeeds", async () => {
    const shell = installBridge(async () => null);
    const { calls } = fakeFetch(reply(200, {}));
    expect(await restartService()).toEqual({ ok: true, restarting: true });
    expect(shell.invoke).toHaveBeenCalledWith("start_gateway", undefined);
    expect(calls).toHaveLength(0);
  });

  it("falls back to the gateway when the shell fails and returns the body unchanged", async () => {
    installBridge(async () => Promise.reject("spawn failed"));
    const { calls } = fakeFetch(reply(200, { ok: true, restarting: true, dev_link: true }));
    expect(await restartService()).toEqual({ ok: true, restarting: true, dev_link: true });
    expect(calls[0]).toMatchObject({ url: `${gatewayBaseUrl}/api/service/restart`, init: { method: "POST" } });
    expect(calls[0].init.body).toBeUndefined();
  });
});

describe("restartServiceAndReload", () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });

  it("reloads at the deadline, about 92.5 s, when the gateway never answers", async () => {
    const { mock } = fakeFetch(new TypeError("Failed to fetch"));
    const reload = vi.fn();
    const done = restartServiceAndReload(reload);
    await vi.advanceTimersByTimeAsync(92_000);
    expect(reload).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(500);
    expect(reload).toHaveBeenCalledTimes(1);
    await done;
    // one restart request, then a probe every 1.5 s from 2.5 s on
    expect(mock.mock.calls.length).toBeGreaterThan(55);
  });

  it("reloads on the first healthy probe", async () => {
    fakeFetch(
      reply(200, { ok: true }), // restart
      reply(503), // probe at 2.5 s
      reply(200, { ok: false }), // probe at 4 s
      reply(200, { ok: true, clients: 1 }), // probe at 5.5 s
    );
    const reload = vi.fn();
    restartServiceAndReload(reload);
    await vi.advanceTimersByTimeAsync(5_499);
    expect(reload).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(reload).toHaveBeenCalledTimes(1);
  });
});

describe("openers and pickers", () => {
  it("opens a URL through the gateway when the shell's opener is missing", async () => {
    const { calls } = fakeFetch(reply(200, { ok: true }));
    await openExternalUrl("https://example.com/a?b=1");
    expect(calls[0].url).toBe(`${gatewayBaseUrl}/api/open-url`);
    expect(calls[0].headers.get("content-type")).toBe("application/json");
    expect(JSON.parse(String(calls[0].init.body))).toEqual({ url: "https://example.com/a?b=1" });
  });

  it("throws the status error when the gateway fallback fails too", async () => {
    fakeFetch(reply(500, {}));
    await expect(openExternalUrl("https://example.com")).rejects.toThrow("HTTP 500");
  });

  it("uses the shell's opener on the desktop and ignores its failure for files", async () => {
    const shell = installBridge(async (command) => (command === "opener:open_path" ? Promise.reject("no app") : null));
    fakeFetch(new TypeError("Failed to fetch"));
    await expect(openFile("/Users/me/a.pdf")).resolves.toBeUndefined();
    expect(shell.invoke).toHaveBeenCalledWith("opener:open_path", { path: "/Users/me/a.pdf" });
  });

  it("in a browser saves a file fetched with the token in a header, never opening an address that carries it", async () => {
    const open = vi.fn();
    vi.stubGlobal("open", open);
    const clicked: HTMLAnchorElement[] = [];
    const click = vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (this: HTMLAnchorElement) {
      clicked.push(this);
    });
    vi.stubGlobal("URL", Object.assign(URL, { createObjectURL: () => "blob:local/1", revokeObjectURL: () => {} }));
    const { calls } = fakeFetch(reply(200, "bytes"));
    await openFile("/tmp/run/report.pdf");
    expect(calls[0].url).toBe(`${gatewayBaseUrl}/api/file?path=%2Ftmp%2Frun%2Freport.pdf`);
    expect(open).not.toHaveBeenCalled();
    expect(clicked.map((a) => [a.getAttribute("href"), a.download])).toEqual([["blob:local/1", "report.pdf"]]);
    click.mockRestore();

    fakeFetch(reply(403, { error: "this file is not shared" }));
    await expect(openFile("/etc/x.pdf")).rejects.toThrow("HTTP 403");
  });

  it("passes the backup filter and directory flags to the native dialogs", async () => {
    const shell = installBridge(async (command) => (command === "dialog:save" ? "/tmp/out.tar.gz" : ["/a", "/b"]));
    const backup = [{ name: "Backup", extensions: ["tar.gz", "tgz", "gz"] }];
    expect(await pickSaveFile("korvel.tar.gz")).toBe("/tmp/out.tar.gz");
    expect(shell.invoke).toHaveBeenLastCalledWith("dialog:save", { default_path: "korvel.tar.gz", filters: backup });
    expect(await pickBackupArchive()).toBeNull(); // a list is not a path
    expect(shell.invoke).toHaveBeenLastCalledWith("dialog:open", { directory: false, multiple: false, filters: backup });
    await pickDirectory();
    expect(shell.invoke).toHaveBeenLastCalledWith("dialog:open", { directory: true, multiple: false });
  });

  it("gives nothing chosen in a browser", async () => {
    expect(await pickDirectory()).toBeNull();
    expect(await pickSaveFile()).toBeNull();
  });
});
