import { describe, expect, it } from "vitest";
import { forPlatform } from "./platform";

describe("texts said for the system the page runs on", () => {
  it.each([
    ["Refine the plan with AI (⌘+Enter to send)", "Refine the plan with AI (Ctrl+Enter to send)"],
    ["追加修正を入力（⌘+Enterで送信）", "追加修正を入力（Ctrl+Enterで送信）"],
    ["Processed on this Mac. Only what you approve is saved.", "Processed on this computer. Only what you approve is saved."],
    ["データはこのMacの中で処理されます。", "データはこのコンピューターの中で処理されます。"],
    ["Macintosh files stay", "Macintosh files stay"],
  ])("%s", (text, elsewhere) => {
    expect(forPlatform(text, false)).toBe(elsewhere);
    expect(forPlatform(text, true)).toBe(text);
  });
});
