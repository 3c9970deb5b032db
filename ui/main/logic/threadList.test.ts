import { describe, expect, it } from "vitest";
import type { LocalThread, ThreadMeta } from "./chatSend";
import {
  applyThreadListReload,
  canRename,
  deleteNeedsRequest,
  externalChannelLabel,
  filterByTag,
  normalizeTagFilter,
  renameTitleToSend,
  shownThreadList,
  threadTags,
} from "./threadList";

const meta = (id: string, updated_at = "2025-01-01T00:00:00Z", tags?: string[]): ThreadMeta => ({
  id,
  title: id,
  created_at: updated_at,
  updated_at,
  message_count: 1,
  ...(tags ? { tags } : {}),
});
const local = (...metas: ThreadMeta[]): Map<string, LocalThread> => new Map(metas.map((m) => [m.id, { meta: m, lines: [] }]));

describe("tags and the tag filter", () => {
  it("counts only the first five non-blank tags, trimmed", () => {
    expect(threadTags({ tags: [" a ", "", "b", "  ", "c", "d", "e", "f"] })).toEqual(["a", "b", "c", "d", "e"]);
    expect(threadTags({})).toEqual([]);
  });

  it.each([
    ["Work", ["w1", "w2"]],
    ["  ", null],
    ["sixth", []],
  ])("filter %j", (tag, ids) => {
    const threads = [meta("w1", undefined, ["WORK"]), meta("w2", undefined, ["x", " work "]), meta("o", undefined, ["a", "b", "c", "d", "e", "sixth"])];
    const filter = normalizeTagFilter(tag);
    if (ids === null) {
      expect(filter).toBeNull();
      return;
    }
    expect(filterByTag(threads, filter).map((t) => t.id)).toEqual(ids);
  });

  it("keeps every thread without a filter", () => {
    expect(filterByTag([meta("a"), meta("b")], null)).toHaveLength(2);
  });
});

describe("shown list and reloads", () => {
  it("puts unlisted local conversations first, newest first, then the gateway's list", () => {
    const threads = [meta("g2", "2025-03-01T00:00:00Z"), meta("g1", "2025-04-01T00:00:00Z")];
    const cache = local(meta("l1", "2025-01-01T00:00:00Z"), meta("g1"), meta("l2", "2025-05-01T00:00:00Z"));
    expect(shownThreadList(threads, cache).map((t) => t.id)).toEqual(["l2", "l1", "g2", "g1"]);
  });

  it.each([
    ["listed local entries are dropped; active known", "g1", null, ["l1"], null],
    ["active only local", "l1", null, ["l1"], null],
    ["active is the fresh conversation", "fresh", "fresh", ["l1"], null],
    ["active unknown everywhere opens the first thread", "gone", null, ["l1"], "g1"],
  ])("%s", (_n, activeId, freshId, cacheIds, openFirst) => {
    const out = applyThreadListReload([meta("g1"), meta("g2")], local(meta("l1"), meta("g2")), activeId, freshId);
    expect([...out.localThreads.keys()]).toEqual(cacheIds);
    expect(out.openFirst).toBe(openFirst);
  });

  it("opens nothing when the list is empty", () => {
    expect(applyThreadListReload([], new Map(), "gone", null).openFirst).toBeNull();
  });

  it.each([
    ["only local: no request", "l1", false],
    ["listed and cached: request", "g1", true],
    ["listed: request", "g2", true],
  ])("delete %s", (_n, id, expected) => {
    expect(deleteNeedsRequest(id, [meta("g1"), meta("g2")], local(meta("l1"), meta("g1")))).toBe(expected);
  });
});

describe("renaming", () => {
  const base = { viewingExternal: false, activeId: "g1", freshId: null, threads: [meta("g1")] };

  it.each([
    ["a listed thread", base, true],
    ["while viewing an outside thread", { ...base, viewingExternal: true }, false],
    ["the fresh conversation", { ...base, freshId: "g1" }, false],
    ["an unlisted conversation", { ...base, activeId: "l1" }, false],
    ["no active id", { ...base, activeId: "" }, false],
  ])("%s", (_n, ctx, expected) => {
    expect(canRename(ctx)).toBe(expected);
  });

  it.each([
    ["  New title ", "Old", "New title"],
    [" Old ", "Old", null],
    ["   ", "Old", null],
  ])("commit %j over %j", (edited, current, expected) => {
    expect(renameTitleToSend(edited, current)).toBe(expected);
  });
});

it.each([
  ["discord", "Discord"],
  ["telegram", "Telegram"],
  ["slack", "Telegram"],
])("channel %s is labelled %s", (channel, label) => {
  expect(externalChannelLabel(channel)).toBe(label);
});
