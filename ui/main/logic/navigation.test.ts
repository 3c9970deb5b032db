import { describe, expect, it } from "vitest";
import {
  NAVIGATION_STORAGE_KEY,
  parseNavigationState,
  parseReturnPoint,
  serializeReturnPoint,
  planTabSwitch,
  readNavigationState,
  serializeNavigationState,
  writeNavigationState,
  type NavigationState,
} from "./navigation";

const defaults = { tab: "chat", memoMode: "memo", detail: { kind: "none" } };

describe("reading the stored navigation state", () => {
  it.each([
    ["nothing stored", null, defaults],
    ["malformed JSON", "{tab:", defaults],
    ["an array", "[]", defaults],
    ["a string", '"agent"', defaults],
    ["JSON null", "null", defaults],
    ["settings tab restores Chats", '{"tab":"settings"}', defaults],
    ["unknown tab", '{"tab":"nope","memoMode":"x"}', defaults],
    ["kept tab and mode", '{"tab":"projects","memoMode":"diary"}', { ...defaults, tab: "projects", memoMode: "diary" }],
    ["blank active id dropped", '{"activeId":"   "}', defaults],
    ["non-string active id dropped", '{"activeId":42}', defaults],
    ["active id kept", '{"activeId":"desktop-1"}', { ...defaults, activeId: "desktop-1" }],
    ["memo detail with blank name", '{"tab":"memo","detail":{"kind":"memo","filename":"  "}}', { ...defaults, tab: "memo" }],
    ["non-memo detail", '{"detail":{"kind":"agentTask","id":"t1"}}', defaults],
    [
      "saved memo detail",
      '{"tab":"memo","detail":{"kind":"memo","filename":"a.md","isNew":true}}',
      { ...defaults, tab: "memo", detail: { kind: "memo", filename: "a.md", isNew: false } },
    ],
  ])("%s", (_name, raw, expected) => {
    expect(parseNavigationState(raw)).toEqual(expected);
  });
});

describe("writing the navigation state", () => {
  it.each<[string, NavigationState, Record<string, unknown>]>([
    ["settings is written as chat", { tab: "settings", memoMode: "memo", detail: { kind: "none" } }, { tab: "chat", memoMode: "memo" }],
    [
      "a new memo is never stored",
      { tab: "memo", memoMode: "memo", detail: { kind: "memo", filename: "", isNew: true } },
      { tab: "memo", memoMode: "memo" },
    ],
    [
      "a saved memo is stored without isNew",
      { tab: "memo", memoMode: "diary", detail: { kind: "memo", filename: "n.md", isNew: false }, activeId: "c1" },
      { tab: "memo", memoMode: "diary", activeId: "c1", detail: { kind: "memo", filename: "n.md" } },
    ],
    [
      "other details are not stored",
      { tab: "agent", memoMode: "memo", detail: { kind: "agentTask", id: "t" } },
      { tab: "agent", memoMode: "memo" },
    ],
  ])("%s", (_name, state, expected) => {
    expect(JSON.parse(serializeNavigationState(state))).toEqual(expected);
  });

  it("round-trips through storage and ignores storage failures", () => {
    const map = new Map<string, string>();
    const storage = { getItem: (k: string) => map.get(k) ?? null, setItem: (k: string, v: string) => void map.set(k, v) };
    const state: NavigationState = { tab: "todo", memoMode: "diary", detail: { kind: "none" }, activeId: "x" };
    writeNavigationState(storage, state);
    expect(map.has(NAVIGATION_STORAGE_KEY)).toBe(true);
    expect(readNavigationState(storage)).toEqual(state);

    const broken = {
      getItem: () => {
        throw new Error("denied");
      },
      setItem: () => {
        throw new Error("quota");
      },
    };
    expect(() => writeNavigationState(broken, state)).not.toThrow();
    expect(readNavigationState(broken)).toEqual(defaults);
    expect(readNavigationState(null)).toEqual(defaults);
  });
});

describe("tab switch plan", () => {
  it("does nothing for the current tab", () => {
    expect(planTabSwitch("todo", "todo", "memo")).toBeNull();
  });

  it.each([
    ["chat", "projects", "memo", true, { kind: "firstProject" }],
    ["agent", "memo", "memo", false, { kind: "firstMemo" }],
    ["agent", "memo", "diary", false, { kind: "newestLogDate" }],
    ["todo", "settings", "memo", false, { kind: "settingsSection", section: "memory" }],
    ["chat", "todo", "memo", true, { kind: "none" }],
    ["memo", "chat", "memo", false, { kind: "none" }],
  ] as const)("%s → %s (%s)", (from, to, mode, organize, first) => {
    expect(planTabSwitch(from, to, mode)).toEqual({ organizeShownThread: organize, tab: to, firstItem: first });
  });
});

describe("the place a restart comes back to", () => {
  it.each([
    ["schedules under To-do", { tab: "todo", detail: { kind: "schedules" } }, { tab: "todo", detail: { kind: "schedules" } }],
    ["a settings section", { tab: "settings", detail: { kind: "settings", section: "models" } }, { tab: "settings", detail: { kind: "settings", section: "models" } }],
    ["an item not kept across reloads", { tab: "agent", detail: { kind: "agentTask", id: "t1" } }, { tab: "agent", detail: { kind: "none" } }],
  ] as const)("%s", (_name, point, expected) => {
    expect(parseReturnPoint(serializeReturnPoint(point))).toEqual(expected);
  });

  it.each([null, "", "not json", "[]", '{"tab":"nowhere"}', '{"detail":{"kind":"schedules"}}'])("nothing kept from %j", (raw) => {
    expect(parseReturnPoint(raw)).toBeNull();
  });
});
