import { describe, expect, it, vi } from "vitest";
import { accessKeyFromPaste, checkAccessKey, createAccessGuard } from "./access";
import { computeGatewaySetting } from "./setting";

function memoryStorage(initial: Record<string, string> = {}) {
  const data = new Map(Object.entries(initial));
  return {
    data,
    getItem: (key: string) => data.get(key) ?? null,
    setItem: (key: string, value: string) => void data.set(key, value),
    removeItem: (key: string) => void data.delete(key),
  };
}

/** A gateway that accepts one key. */
function gatewayAccepting(good: string) {
  return vi.fn(async (_url: string, init: RequestInit) => {
    const sent = new Headers(init.headers).get("x-korvel-local-token");
    return { status: sent === good ? 200 : 401 };
  });
}

const settle = () => new Promise((done) => setTimeout(done, 0));

describe("the access key of a browser page", () => {
  it("a refused key from the address gives way to the stored key it replaced, when that one works", async () => {
    const storage = memoryStorage({ "korvel-token": "old-good" });
    let replaced = "";
    const setting = computeGatewaySetting({
      bridgePresent: false,
      pageUrl: "https://phone.example/?token=new-wrong#x",
      storage,
      replaceAddress: () => {},
      onReplaced: (previous) => (replaced = previous),
    });
    expect(setting.token()).toBe("new-wrong");
    expect(replaced).toBe("old-good");

    const reload = vi.fn();
    const fetch = gatewayAccepting("old-good");
    const guard = createAccessGuard({ baseUrl: setting.baseUrl, storage, replacedToken: replaced, fetch, reload });
    guard.noteStatus(401);
    guard.noteStatus(401);
    await settle();
    expect(fetch).toHaveBeenCalledTimes(1);
    expect(fetch.mock.calls[0][0]).toBe("https://phone.example/api/app-info");
    expect(storage.data.get("korvel-token")).toBe("old-good");
    expect(reload).toHaveBeenCalledTimes(1);
    expect(guard.refused()).toBe(false);
  });

  it.each([
    ["no earlier key", "", 0],
    ["an earlier key that is refused too", "old-wrong", 1],
  ])("with %s a 401 is a refusal, not a lost connection", async (_what, earlier, checks) => {
    const storage = memoryStorage({ "korvel-token": "new" });
    const reload = vi.fn();
    const fetch = gatewayAccepting("the-real-one");
    const guard = createAccessGuard({ baseUrl: "http://h", storage, replacedToken: earlier, fetch, reload });
    guard.noteStatus(503);
    expect(guard.refused()).toBe(false);
    guard.noteStatus(401);
    await settle();
    expect(guard.refused()).toBe(true);
    expect(fetch).toHaveBeenCalledTimes(checks);
    expect(reload).not.toHaveBeenCalled();
    expect(storage.data.get("korvel-token")).toBe("new");
  });

  it("once the address key was accepted, a later 401 does not bring the old key back", async () => {
    const storage = memoryStorage({ "korvel-token": "new" });
    const fetch = gatewayAccepting("old");
    const reload = vi.fn();
    const guard = createAccessGuard({ baseUrl: "http://h", storage, replacedToken: "old", fetch, reload });
    guard.noteStatus(200);
    guard.noteStatus(401);
    await settle();
    expect(fetch).not.toHaveBeenCalled();
    expect(guard.refused()).toBe(true);
  });

  it("the same key from the address is no replacement", () => {
    const onReplaced = vi.fn();
    const storage = memoryStorage({ "korvel-token": "same" });
    computeGatewaySetting({ bridgePresent: false, pageUrl: "http://h/?token=same", storage, onReplaced }).token();
    computeGatewaySetting({ bridgePresent: false, pageUrl: "http://h/", storage, onReplaced }).token();
    expect(onReplaced).not.toHaveBeenCalled();
  });

  it("checks a key: 2xx ok, 401 refused, anything else or no answer unreachable", async () => {
    const answers: [() => Promise<{ status: number }>, string][] = [
      [async () => ({ status: 204 }), "ok"],
      [async () => ({ status: 401 }), "refused"],
      [async () => ({ status: 403 }), "unreachable"],
      [() => Promise.reject(new TypeError("Failed to fetch")), "unreachable"],
    ];
    for (const [answer, verdict] of answers) {
      expect(await checkAccessKey({ baseUrl: "http://h", fetch: answer }, "k")).toBe(verdict);
    }
  });

  it.each([
    ["http://192.168.1.5:8766/?token=abc&lang=ja", "abc"],
    ["  https://mac.tail.ts.net/#x?token=no  ", ""],
    ["abc123", "abc123"],
    ["two words", ""],
    ["", ""],
    ["http://[bad", ""],
  ])("the key in a paste of %j is %j", (paste, key) => {
    expect(accessKeyFromPaste(paste)).toBe(key);
  });
});
