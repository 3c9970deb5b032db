import { describe, expect, it, vi } from "vitest";
import { ANDROID_RELOAD_KEY, applyAndroidWebViewReload } from "./androidReload";

type Options = { android?: boolean; visible?: boolean; stored?: string | null; now?: number; storageFails?: boolean };

function env(options: Options) {
  const values = new Map<string, string>();
  if (options.stored != null) values.set(ANDROID_RELOAD_KEY, options.stored);
  const reload = vi.fn();
  const session = {
    getItem: (key: string) => {
      if (options.storageFails) throw new Error("denied");
      return values.get(key) ?? null;
    },
    setItem: (key: string, value: string) => {
      if (options.storageFails) throw new Error("denied");
      values.set(key, value);
    },
  };
  return {
    values,
    reload,
    env: {
      isAndroidWebView: () => options.android ?? true,
      isVisible: () => options.visible ?? true,
      now: () => options.now ?? 100_000,
      session,
      reload,
    },
  };
}

describe("Android web-view reload", () => {
  it.each<[string, Options, boolean]>([
    ["not an Android web view", { android: false }, false],
    ["hidden page", { visible: false }, false],
    ["never reloaded", { stored: null }, true],
    ["reloaded 2,999 ms ago", { stored: "97001" }, false],
    ["reloaded 3,000 ms ago", { stored: "97000" }, true],
    ["garbage in storage", { stored: "soon" }, true],
    ["storage unavailable", { storageFails: true }, true],
  ])("%s", (_name, options, reloads) => {
    const { env: e, reload, values } = env(options);
    expect(applyAndroidWebViewReload(e)).toBe(reloads);
    expect(reload).toHaveBeenCalledTimes(reloads ? 1 : 0);
    if (reloads && !options.storageFails) expect(values.get(ANDROID_RELOAD_KEY)).toBe("100000");
  });
});
