import { describe, expect, it } from "vitest";
import { chooseLanguage, type LanguageSources } from "./language";

const fails = () => {
  throw new Error("blocked");
};

describe("chooseLanguage", () => {
  it.each<[string, LanguageSources, "ja" | "en"]>([
    ["Japanese browser", { browserLanguage: "ja-JP" }, "ja"],
    ["upper-case Japanese browser", { browserLanguage: "JA" }, "ja"],
    ["British browser", { browserLanguage: "en-GB" }, "en"],
    ["French browser", { browserLanguage: "fr" }, "en"],
    ["empty browser language", { browserLanguage: "" }, "en"],
    ["no browser language", { browserLanguage: null }, "en"],
    ["nothing at all", {}, "en"],
    ["lang=EN beats a Japanese browser", { queryLanguage: () => "EN", browserLanguage: "ja-JP" }, "en"],
    ["lang=de falls through to storage", { queryLanguage: () => "de", storedLanguage: () => "ja", browserLanguage: "en-US" }, "ja"],
    ["lang=de falls through to the browser", { queryLanguage: () => "de", storedLanguage: () => null, browserLanguage: "ja-JP" }, "ja"],
    ["stored ja on an English browser", { queryLanguage: () => null, storedLanguage: () => "ja", browserLanguage: "en-US" }, "ja"],
    ["lang=en beats stored ja", { queryLanguage: () => "en", storedLanguage: () => "ja", browserLanguage: "ja-JP" }, "en"],
    ["stored en-US on a Japanese browser", { storedLanguage: () => "en-US", browserLanguage: "ja-JP" }, "en"],
    ["unknown stored value is ignored", { storedLanguage: () => "fr", browserLanguage: "ja-JP" }, "ja"],
    ["unreadable address is skipped", { queryLanguage: fails, storedLanguage: () => "ja", browserLanguage: "en" }, "ja"],
    ["blocked storage is skipped", { queryLanguage: () => null, storedLanguage: fails, browserLanguage: "ja-JP" }, "ja"],
  ])("%s", (_name, sources, expected) => {
    expect(chooseLanguage(sources)).toBe(expected);
  });
});
