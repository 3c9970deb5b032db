import { afterEach, describe, expect, it, vi } from "vitest";
import keyList from "./keys.txt?raw";
import { lookupText } from "./index";

describe("lookupText", () => {
  const japanese = { "tabs.chat": "会話", "schedules.day_of_month_unit": "日" };
  const english = { "tabs.chat": "Chats", "tabs.memo": "Memos", "schedules.day_of_month_unit": "" };

  it.each([
    ["present in the dictionary", "tabs.chat", japanese, "会話"],
    ["missing gives the key", "status.reconnecting", japanese, "status.reconnecting"],
    ["an empty text is a text, not a miss", "schedules.day_of_month_unit", english, ""],
    ["inherited names are not texts", "constructor", japanese, "constructor"],
    ["inherited names are not texts (toString)", "toString", japanese, "toString"],
    ["__proto__ is not a text", "__proto__", japanese, "__proto__"],
  ])("%s", (_name, key, dictionary, expected) => {
    expect(lookupText(key, dictionary)).toBe(expected);
  });
});

describe("one dictionary at a time", () => {
  it("loads the page's language, and the other when switched, with every key a text", async () => {
    vi.resetModules();
    const i18n = await import("./index");
    const keys = keyList.split("\n").filter((line) => line !== "");
    expect(i18n.t("tabs.chat")).toBe("tabs.chat"); // nothing loaded yet
    for (const [language, chat] of [["ja", "会話"], ["en", "Chats"]] as const) {
      await i18n.loadDictionary(language);
      expect(i18n.t("tabs.chat")).toBe(chat);
      expect(keys.filter((key) => i18n.t(key) === key && key !== "")).toEqual([]);
    }
  });
});

describe("language fixed at load", () => {
  afterEach(() => {
    window.history.replaceState(null, "", "/");
    window.localStorage.clear();
    vi.restoreAllMocks();
    vi.resetModules();
  });

  async function load() {
    vi.resetModules();
    const i18n = await import("./index");
    await i18n.loadDictionary();
    return i18n;
  }

  it("follows the page's lang parameter and marks the document", async () => {
    window.history.replaceState(null, "", "/?lang=ja");
    const i18n = await load();
    expect(i18n.currentLanguage).toBe("ja");
    expect(document.documentElement.lang).toBe("ja");
    expect(i18n.t("tabs.chat")).toBe("会話");
    expect(i18n.t("agent.status." + "paused")).toBe("agent.status.paused");
  });

  it("reads the stored locale when the address names none", async () => {
    window.localStorage.setItem("korvel-locale", "ja");
    const i18n = await load();
    expect(i18n.currentLanguage).toBe("ja");
  });

  it("uses the browser language and keeps English for an English browser", async () => {
    vi.spyOn(window.navigator, "language", "get").mockReturnValue("en-GB");
    const i18n = await load();
    expect(i18n.currentLanguage).toBe("en");
    expect(document.documentElement.lang).toBe("en");
    expect(i18n.t("tabs.chat")).toBe("Chats");
    expect(i18n.t("schedules.day_of_month_unit")).toBe("");
  });

  it("still chooses when storage is blocked", async () => {
    vi.spyOn(window.navigator, "language", "get").mockReturnValue("ja-JP");
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new DOMException("blocked", "SecurityError");
    });
    const i18n = await load();
    expect(i18n.currentLanguage).toBe("ja");
  });
});
