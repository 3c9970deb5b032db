import { describe, expect, it } from "vitest";
import { NO_DETAIL } from "./navigation";
import { historyStep, placeFromHash, placeOf, placeToHash, type Place } from "./place";

describe("the place in the address", () => {
  it.each<[Place, string]>([
    [{ tab: "chat" }, "#/chat"],
    [{ tab: "chat", thread: "desktop-abc-123" }, "#/chat/desktop-abc-123"],
    [{ tab: "agent", task: "task 1/2" }, "#/agent/task%201%2F2"],
    [{ tab: "projects", project: "conn-9" }, "#/projects/conn-9"],
    [{ tab: "todo" }, "#/todo"],
    [{ tab: "memo", mode: "memo" }, "#/memo"],
    [{ tab: "memo", mode: "memo", memo: "買い物 #2.md" }, "#/memo/%E8%B2%B7%E3%81%84%E7%89%A9%20%232.md"],
    [{ tab: "memo", mode: "diary" }, "#/log"],
    [{ tab: "settings", section: "skills" }, "#/settings/skills"],
  ])("%j ⇄ %s", (place, hash) => {
    expect(placeToHash(place)).toBe(hash);
    expect(placeFromHash(hash)).toEqual(place);
  });

  it.each(["", "#", "#palette", "#columns", "#proposal-columns", "#/nowhere", "#/todo/x", "#/log/x", "#/chat/%E0%A4%A", "#/chat/a/b", `#/memo/${"x".repeat(301)}`, "#/chat/%0Aa"])(
    "%j names no place",
    (hash) => {
      expect(placeFromHash(hash)).toBeNull();
    },
  );

  it("follows the navigation state; a preview or a new memo is no place of its own", () => {
    expect(placeOf("chat", "memo", NO_DETAIL, "t1")).toEqual({ tab: "chat", thread: "t1" });
    expect(placeOf("agent", "memo", { kind: "agentTask", id: "k" }, "t1")).toEqual({ tab: "agent", task: "k" });
    expect(placeOf("memo", "memo", { kind: "memo", filename: "", isNew: true }, "t1")).toEqual({ tab: "memo", mode: "memo" });
    expect(placeOf("memo", "diary", NO_DETAIL, "t1")).toEqual({ tab: "memo", mode: "diary" });
    const preview = { kind: "preview", state: { title: "r", content: "", source: "output", key: "k" } } as const;
    expect(placeOf("agent", "memo", preview, "t1")).toEqual({ tab: "agent" });
  });

  it.each<[Place | null, Place, string]>([
    [null, { tab: "chat", thread: "a" }, "replace"],
    [{ tab: "chat", thread: "a" }, { tab: "chat", thread: "a" }, "none"],
    [{ tab: "chat", thread: "a" }, { tab: "chat", thread: "b" }, "push"],
    [{ tab: "chat", thread: "a" }, { tab: "todo" }, "push"],
    // a tab that opens its first item by itself keeps one entry
    [{ tab: "memo", mode: "memo" }, { tab: "memo", mode: "memo", memo: "a.md" }, "replace"],
    [{ tab: "settings" }, { tab: "settings", section: "memory" }, "replace"],
    [{ tab: "memo", mode: "memo", memo: "a.md" }, { tab: "memo", mode: "memo" }, "push"],
    [{ tab: "memo", mode: "memo" }, { tab: "memo", mode: "diary" }, "push"],
  ])("from %j to %j: %s", (from, to, step) => {
    expect(historyStep(from, to)).toBe(step);
  });
});
