import { describe, expect, it } from "vitest";
import { ANDROID_RELOAD_STORAGE_KEY, androidReloadDue } from "./androidReload";

function memoryStore(initial?: string) {
  const map = new Map<string, string>();
  if (initial !== undefined) map.set(ANDROID_RELOAD_STORAGE_KEY, initial);
  return { map, getItem: (k: string) => map.get(k) ?? null, setItem: (k: string, v: string) => void map.set(k, v) };
}

describe("Android web-view reload rule", () => {
  it("reloads on return from the background and not again within 3 seconds", () => {
    const storage = memoryStore();
    const base = { isAndroidWebView: true, visible: true, storage };
    expect(androidReloadDue({ ...base, now: 100_000 })).toBe(true);
    expect(storage.map.get(ANDROID_RELOAD_STORAGE_KEY)).toBe("100000");
    expect(androidReloadDue({ ...base, now: 102_999 })).toBe(false);
    expect(androidReloadDue({ ...base, now: 103_000 })).toBe(true);
  });

  it.each([
    ["not an Android web view", { isAndroidWebView: false, visible: true }, false],
    ["hidden page", { isAndroidWebView: true, visible: false }, false],
  ])("never reloads a %s", (_n, flags, expected) => {
    expect(androidReloadDue({ ...flags, now: 1e9, storage: memoryStore() })).toBe(expected);
  });

  it("treats a garbled stored time as absent and reloads even when storage fails", () => {
    expect(androidReloadDue({ isAndroidWebView: true, visible: true, now: 10_000, storage: memoryStore("abc") })).toBe(true);
    const failing = {
      getItem: () => {
        throw new Error("no session storage");
      },
      setItem: () => {
        throw new Error("no session storage");
      },
    };
    expect(androidReloadDue({ isAndroidWebView: true, visible: true, now: 10_000, storage: failing })).toBe(true);
  });
});
