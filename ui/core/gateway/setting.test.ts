import { describe, expect, it, vi } from "vitest";
import { computeGatewaySetting, type GatewayEnv, type KeyValueStorage } from "./setting";
import { fileUrlWithSetting, requestWithSetting } from "./request";
import { fakeFetch, reply } from "../api/fakeFetch";

function memoryStorage(entries: Record<string, string> = {}): KeyValueStorage & { data: Map<string, string> } {
  const data = new Map(Object.entries(entries));
  return {
    data,
    getItem: (key) => data.get(key) ?? null,
    setItem: (key, value) => void data.set(key, value),
    removeItem: (key) => void data.delete(key),
  };
}

function env(pageUrl: string | null, stored: Record<string, string> = {}, bridgePresent = false) {
  const storage = memoryStorage(stored);
  const replaceAddress = vi.fn();
  const value: GatewayEnv = { bridgePresent, pageUrl, storage, replaceAddress };
  return { env: value, storage, replaceAddress };
}

const remote = (record: unknown) => ({ "korvel-remote": JSON.stringify(record) });

interface SettingCase {
  name: string;
  page: string | null;
  stored: Record<string, string>;
  bridge: boolean;
  kind: string;
  base: string;
  live: string;
  token: string;
}

describe("gateway setting", () => {
  it.each<SettingCase>([
    {
      name: "desktop ignores a stored page token",
      page: "korvel-app://localhost/index.html",
      stored: { "korvel-token": "secret" },
      bridge: true,
      kind: "desktop",
      base: "http://127.0.0.1:8766",
      live: "ws://127.0.0.1:8766/ws",
      token: "",
    },
    {
      name: "browser on https takes the token from the address",
      page: "https://mac.tail.ts.net:8766/app/?x=1&token=a%2Bb&y=2#/todo",
      stored: {},
      bridge: false,
      kind: "browser",
      base: "https://mac.tail.ts.net:8766",
      live: "wss://mac.tail.ts.net:8766/ws?token=a%2Bb",
      token: "a+b",
    },
    {
      name: "browser opened later uses the stored token",
      page: "http://192.0.2.4:8766/",
      stored: { "korvel-token": "kept" },
      bridge: false,
      kind: "browser",
      base: "http://192.0.2.4:8766",
      live: "ws://192.0.2.4:8766/ws?token=kept",
      token: "kept",
    },
    {
      name: "browser without any token",
      page: "http://192.0.2.4:8766/",
      stored: {},
      bridge: false,
      kind: "browser",
      base: "http://192.0.2.4:8766",
      live: "ws://192.0.2.4:8766/ws",
      token: "",
    },
    {
      name: "remote https with an empty token wins over the desktop",
      page: "korvel-app://localhost/",
      stored: { ...remote({ base: "https://other.ts.net", token: "" }), "korvel-token": "page" },
      bridge: true,
      kind: "remote",
      base: "https://other.ts.net",
      live: "wss://other.ts.net/ws",
      token: "",
    },
    {
      name: "remote http with a token",
      page: "http://localhost:5173/",
      stored: remote({ base: "http://other:8766", token: "t k" }),
      bridge: false,
      kind: "remote",
      base: "http://other:8766",
      live: "ws://other:8766/ws?token=t%20k",
      token: "t k",
    },
    {
      name: "remote whose base is no URL falls back to the default live channel; a non-string token reads as empty",
      page: null,
      stored: remote({ base: "not a url", token: 5 }),
      bridge: false,
      kind: "remote",
      base: "not a url",
      live: "ws://127.0.0.1:8766/ws",
      token: "",
    },
    {
      name: "malformed remote record counts as absent",
      page: "http://192.0.2.4:8766/",
      stored: { "korvel-remote": "{not json" },
      bridge: false,
      kind: "browser",
      base: "http://192.0.2.4:8766",
      live: "ws://192.0.2.4:8766/ws",
      token: "",
    },
    {
      name: "remote record with an empty base counts as absent",
      page: "file:///Users/me/index.html",
      stored: remote({ base: "", token: "x" }),
      bridge: false,
      kind: "none",
      base: "http://127.0.0.1:8766",
      live: "ws://127.0.0.1:8766/ws",
      token: "",
    },
  ])("$name", ({ page, stored, bridge, kind, base, live, token }) => {
    const setting = computeGatewaySetting(env(page, stored, bridge).env);
    expect(setting.kind).toBe(kind);
    expect(setting.baseUrl).toBe(base);
    expect(setting.liveChannelUrl).toBe(live);
    expect(kind === "desktop" ? "" : setting.token()).toBe(token);
  });

  it("stores an address token and removes only it from the address bar", () => {
    const { env: e, storage, replaceAddress } = env("https://mac:8766/app/index.html?x=1&token=abc&y=a%20b#/memo?q=1");
    const setting = computeGatewaySetting(e);
    expect(storage.data.get("korvel-token")).toBe("abc");
    expect(replaceAddress).toHaveBeenCalledTimes(1);
    expect(replaceAddress).toHaveBeenCalledWith("/app/index.html?x=1&y=a%20b#/memo?q=1");
    setting.token();
    expect(replaceAddress).toHaveBeenCalledTimes(1);
  });

  it("replaces an older stored token with a new address token", () => {
    const { env: e, storage, replaceAddress } = env("http://mac:8766/?token=new", { "korvel-token": "old" });
    expect(computeGatewaySetting(e).token()).toBe("new");
    expect(storage.data.get("korvel-token")).toBe("new");
    expect(replaceAddress).toHaveBeenCalledWith("/");
  });

  it("keeps working when storage throws", () => {
    const broken: KeyValueStorage = {
      getItem: () => {
        throw new Error("denied");
      },
      setItem: () => {
        throw new Error("denied");
      },
      removeItem: () => {},
    };
    expect(computeGatewaySetting({ bridgePresent: false, pageUrl: "http://mac:8766/", storage: broken }).token()).toBe("");
    const withAddressToken = computeGatewaySetting({ bridgePresent: false, pageUrl: "http://mac:8766/?token=t", storage: broken });
    expect(withAddressToken.kind).toBe("browser");
    expect(withAddressToken.token()).toBe("t");
  });
});

describe("request headers and file addresses", () => {
  const browser = (token: string) => computeGatewaySetting(env("http://mac:8766/", token ? { "korvel-token": token } : {}).env);

  it.each([
    { name: "page token replaces the caller's header", setting: () => browser("page"), header: "page" },
    { name: "caller's header kept when no token is held", setting: () => browser(""), header: "caller" },
    {
      name: "desktop sends no token of its own",
      setting: () => computeGatewaySetting(env("korvel-app://localhost/", { "korvel-token": "page" }, true).env),
      header: "caller",
    },
  ])("$name", async ({ setting, header }) => {
    const { calls } = fakeFetch(reply(200, {}));
    await requestWithSetting(setting(), "http://mac:8766/api/x", { headers: { "x-korvel-local-token": "caller", accept: "text/plain" } });
    expect(calls[0].headers.get("x-korvel-local-token")).toBe(header);
    expect(calls[0].headers.get("accept")).toBe("text/plain");
    expect(calls[0].init.cache).toBe("no-store");
  });

  it("keeps a caller's own cache option and adds the token header", async () => {
    const { calls } = fakeFetch(reply(200, {}));
    await requestWithSetting(browser("page"), "http://mac:8766/api/x", { cache: "reload", method: "POST" });
    expect(calls[0].init).toMatchObject({ cache: "reload", method: "POST" });
    expect(calls[0].headers.get("x-korvel-local-token")).toBe("page");
  });

  it.each([
    { name: "browser with token", setting: () => browser("a&b"), url: "http://mac:8766/api/file?path=%2Ftmp%2Fx%20y.png&token=a%26b" },
    { name: "browser without token", setting: () => browser(""), url: "http://mac:8766/api/file?path=%2Ftmp%2Fx%20y.png" },
    {
      name: "desktop",
      setting: () => computeGatewaySetting(env("korvel-app://localhost/", { "korvel-token": "page" }, true).env),
      url: "http://127.0.0.1:8766/api/file?path=%2Ftmp%2Fx%20y.png",
    },
    {
      name: "remote uses the record's token",
      setting: () => computeGatewaySetting(env("korvel-app://localhost/", remote({ base: "https://o.ts.net", token: "r" }), true).env),
      url: "https://o.ts.net/api/file?path=%2Ftmp%2Fx%20y.png&token=r",
    },
  ])("fileUrl: $name", ({ setting, url }) => {
    expect(fileUrlWithSetting(setting(), "/tmp/x y.png")).toBe(url);
  });
});
