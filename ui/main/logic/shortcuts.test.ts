import { describe, expect, it } from "vitest";
import { shortcutFor, type ShortcutKeyEvent } from "./shortcuts";

const press = (key: string, mods: Partial<ShortcutKeyEvent> = {}): ShortcutKeyEvent => ({
  key,
  metaKey: false,
  ctrlKey: false,
  altKey: false,
  ...mods,
});

describe("keyboard shortcuts", () => {
  const mac = { isMac: true, tab: "chat" as const, lightboxOpen: false };
  const linux = { ...mac, isMac: false };

  it.each([
    ["Cmd+1", press("1", { metaKey: true }), mac, { kind: "switchTab", tab: "chat" }],
    ["Cmd+3", press("3", { metaKey: true }), mac, { kind: "switchTab", tab: "projects" }],
    ["Cmd+6", press("6", { metaKey: true }), mac, { kind: "switchTab", tab: "settings" }],
    ["Cmd+7 does nothing", press("7", { metaKey: true }), mac, null],
    ["Cmd+Ctrl+1 ignored", press("1", { metaKey: true, ctrlKey: true }), mac, null],
    ["Cmd+Alt+1 ignored", press("1", { metaKey: true, altKey: true }), mac, null],
    ["Ctrl+1 on macOS ignored", press("1", { ctrlKey: true }), mac, null],
    ["Ctrl+2 elsewhere", press("2", { ctrlKey: true }), linux, { kind: "switchTab", tab: "agent" }],
    ["Meta+Ctrl+2 elsewhere ignored", press("2", { ctrlKey: true, metaKey: true }), linux, null],
    ["Meta+2 elsewhere ignored", press("2", { metaKey: true }), linux, null],
    ["Cmd+Shift+N keeps working, upper case", press("N", { metaKey: true, shiftKey: true }), mac, { kind: "newThread" }],
    ["Cmd+N on Memos", press("n", { metaKey: true }), { ...mac, tab: "memo" as const }, { kind: "newMemo" }],
    ["Cmd+N on To-do", press("n", { metaKey: true }), { ...mac, tab: "todo" as const }, { kind: "newThread" }],
    ["Cmd+F", press("f", { metaKey: true }), { ...mac, tab: "agent" as const }, { kind: "focusSearch" }],
    ["plain letter", press("n"), mac, null],
    ["Escape with lightbox", press("Escape"), { ...mac, lightboxOpen: true }, { kind: "closeLightbox" }],
    ["Escape without lightbox", press("Escape"), mac, null],
  ])("%s", (_name, event, ctx, expected) => {
    expect(shortcutFor(event, ctx)).toEqual(expected);
  });
});
