import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const bridge = vi.hoisted(() => ({ present: false, setAppTheme: vi.fn(async (_t: string | null) => {}) }));
vi.mock("./bridge", () => ({ hasBridge: () => bridge.present, setAppTheme: bridge.setAppTheme }));

type ThemeModule = typeof import("./theme");

let osDark = false;
let schemeListeners: Array<() => void> = [];

function fakeMatchMedia(query: string) {
  return {
    get matches() {
      return query === "(prefers-color-scheme: dark)" && osDark;
    },
    addEventListener: (_type: string, cb: () => void) => schemeListeners.push(cb),
  } as unknown as MediaQueryList;
}

async function freshTheme(stored?: string): Promise<ThemeModule> {
  vi.resetModules();
  localStorage.clear();
  if (stored !== undefined) localStorage.setItem("korvel-theme", stored);
  const theme = await import("./theme");
  theme.initTheme();
  return theme;
}

const root = () => document.documentElement;
const chromeColor = () => document.querySelector<HTMLMetaElement>('meta[name="theme-color"]')?.content;

beforeEach(() => {
  osDark = false;
  schemeListeners = [];
  bridge.present = false;
  bridge.setAppTheme.mockClear();
  window.matchMedia = fakeMatchMedia;
  document.head.innerHTML = "";
});
afterEach(() => vi.useRealTimers());

describe("applying a theme", () => {
  it.each([
    ["blue", true, "system", "dark", "#1e1e1e"],
    [undefined, false, "system", "light", "#f7f7f8"],
    ["dark", false, "dark", "dark", "#1e1e1e"],
    ["light", true, "light", "light", "#f7f7f8"],
  ])("stored %s on a dark OS=%s → %s/%s", async (stored, dark, pref, resolved, color) => {
    osDark = dark;
    const theme = await freshTheme(stored);
    expect(theme.applyTheme()).toBe(resolved);
    expect(root().getAttribute("data-theme-preference")).toBe(pref);
    expect(root().getAttribute("data-theme")).toBe(resolved);
    expect(chromeColor()).toBe(color);
  });

  it("falls back to system and light without media queries or storage", async () => {
    const theme = await freshTheme("dark");
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("blocked");
    });
    // @ts-expect-error simulating a platform without matchMedia
    delete window.matchMedia;
    theme.initTheme();
    expect(theme.applyTheme()).toBe("light");
    expect(theme.themePreference()).toBe("system");
    vi.restoreAllMocks();
  });

  it("follows the OS only while the preference is system", async () => {
    const theme = await freshTheme("system");
    theme.applyTheme();
    osDark = true;
    schemeListeners.forEach((cb) => cb());
    expect(root().getAttribute("data-theme")).toBe("dark");
    theme.chooseTheme("light");
    osDark = false;
    schemeListeners.forEach((cb) => cb());
    osDark = true;
    schemeListeners.forEach((cb) => cb());
    expect(root().getAttribute("data-theme")).toBe("light");
  });

  it("tells listeners and the desktop shell; removed listeners hear nothing", async () => {
    bridge.present = true;
    const theme = await freshTheme();
    const heard: string[] = [];
    const stop = theme.onThemeChange((p, r) => heard.push(`${p}/${r}`));
    theme.applyTheme("dark");
    theme.applyTheme("system");
    stop();
    theme.applyTheme("light");
    expect(heard).toEqual(["dark/dark", "system/light"]);
    expect(bridge.setAppTheme.mock.calls.map((c) => c[0])).toEqual(["dark", null, "light"]);
  });

  it("survives a failing shell call", async () => {
    bridge.present = true;
    bridge.setAppTheme.mockRejectedValueOnce("no shell");
    const theme = await freshTheme();
    expect(theme.applyTheme("dark")).toBe("dark");
  });
});

describe("local choice and gateway values", () => {
  it("ignores gateway values while a local pick is unconfirmed, then follows them again", async () => {
    const theme = await freshTheme("light");
    theme.chooseTheme("dark");
    expect(localStorage.getItem("korvel-theme")).toBe("dark");
    expect(theme.applyThemeFromSettings("light")).toBe(false);
    expect(root().getAttribute("data-theme")).toBe("dark");
    theme.confirmThemeSaved("light");
    expect(theme.applyThemeFromSettings("light")).toBe(false);
    theme.confirmThemeSaved("dark");
    expect(theme.applyThemeFromSettings("light")).toBe(true);
    expect(root().getAttribute("data-theme")).toBe("light");
    expect(localStorage.getItem("korvel-theme")).toBe("light");
  });

  it("keeps the later pick when the answer to an earlier one arrives last", async () => {
    const theme = await freshTheme();
    const answers: Record<string, (v: { theme_preference: string }) => void> = {};
    const save = (p: string) => new Promise<{ theme_preference: string }>((r) => (answers[p] = r));
    const first = theme.pickTheme("light", save);
    const second = theme.pickTheme("dark", save);
    answers.dark({ theme_preference: "dark" });
    expect(await second).toBe("saved");
    answers.light({ theme_preference: "light" });
    expect(await first).toBe("superseded");
    expect(theme.themePreference()).toBe("dark");
    expect(theme.applyThemeFromSettings("system")).toBe(true);
  });

  it.each([
    ["a different stored value", () => Promise.resolve({ theme_preference: "light" }), "failed"],
    ["a missing value", () => Promise.resolve({}), "failed"],
  ])("reports %s as a failed save and keeps the pick pending", async (_name, save, outcome) => {
    const theme = await freshTheme();
    expect(await theme.pickTheme("dark", save)).toBe(outcome);
    expect(theme.applyThemeFromSettings("light")).toBe(false);
  });

  it("rethrows a rejected save of the latest pick and keeps it pending", async () => {
    const theme = await freshTheme();
    await expect(theme.pickTheme("dark", () => Promise.reject(new Error("HTTP 500")))).rejects.toThrow("HTTP 500");
    expect(theme.applyThemeFromSettings("light")).toBe(false);
  });
});

describe("theme synchronisation", () => {
  it("reads the gateway now, on focus, on becoming visible and every 15 s, ignoring failures", async () => {
    vi.useFakeTimers();
    const theme = await freshTheme("light");
    const { startThemeSync } = await import("./themeSync");
    const values: unknown[] = ["dark", "bogus", new Error("down"), "light", "dark"];
    const read = vi.fn(async () => {
      const v = values.shift();
      if (v instanceof Error) throw v;
      return v;
    });
    const stop = startThemeSync(read);
    await vi.advanceTimersByTimeAsync(0);
    expect(theme.themePreference()).toBe("dark");
    await vi.advanceTimersByTimeAsync(15_000);
    expect(theme.themePreference()).toBe("dark");
    window.dispatchEvent(new Event("focus"));
    await vi.advanceTimersByTimeAsync(0);
    document.dispatchEvent(new Event("visibilitychange"));
    await vi.advanceTimersByTimeAsync(0);
    expect(theme.themePreference()).toBe("light");
    expect(read).toHaveBeenCalledTimes(4);
    stop();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(read).toHaveBeenCalledTimes(4);
  });
});
