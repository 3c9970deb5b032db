// Where the user is, as an address fragment: the tab and its open item, so
// that Back and Forward move within the app and a place can be linked.
// "#/chat/<thread>", "#/agent/<task>", "#/projects/<project>", "#/todo",
// "#/memo/<file>", "#/log", "#/settings/<section>".
import type { Detail, MemoMode, Tab } from "./navigation";

export type Place =
  | { tab: "chat"; thread?: string }
  | { tab: "agent"; task?: string }
  | { tab: "projects"; project?: string }
  | { tab: "todo" }
  | { tab: "memo"; mode: MemoMode; memo?: string }
  | { tab: "settings"; section?: string };

/** The place the navigation state shows; read-only content (a preview) is no place of its own. */
export function placeOf(tab: Tab, memoMode: MemoMode, detail: Detail, activeId: string): Place {
  switch (tab) {
    case "chat":
      return activeId.trim() ? { tab, thread: activeId } : { tab };
    case "agent":
      return detail.kind === "agentTask" ? { tab, task: detail.id } : { tab };
    case "projects":
      return detail.kind === "project" ? { tab, project: detail.id } : { tab };
    case "todo":
      return { tab };
    case "memo":
      return detail.kind === "memo" && !detail.isNew && memoMode === "memo" && detail.filename
        ? { tab, mode: memoMode, memo: detail.filename }
        : { tab, mode: memoMode };
    case "settings":
      return detail.kind === "settings" ? { tab, section: detail.section } : { tab };
  }
}

/** The item a place names, or "" for the tab alone. */
export function placeItem(place: Place): string {
  switch (place.tab) {
    case "chat":
      return place.thread ?? "";
    case "agent":
      return place.task ?? "";
    case "projects":
      return place.project ?? "";
    case "memo":
      return place.memo ?? "";
    case "settings":
      return place.section ?? "";
    case "todo":
      return "";
  }
}

export function placeToHash(place: Place): string {
  const name = place.tab === "memo" && place.mode === "diary" ? "log" : place.tab;
  const item = placeItem(place);
  return `#/${name}${item ? `/${encodeURIComponent(item)}` : ""}`;
}

const ITEM_MAX = 300;

/** The place an address fragment names; nothing for other fragments ("", "#palette", "#columns"…). */
export function placeFromHash(hash: string): Place | null {
  const match = /^#?\/([a-z]+)(?:\/([^/]*))?\/?$/.exec(hash);
  if (!match) return null;
  let item = "";
  try {
    item = match[2] ? decodeURIComponent(match[2]) : "";
  } catch {
    return null;
  }
  if (item.length > ITEM_MAX || /[\u0000-\u001f]/.test(item) || item.trim() !== item) return null;
  const opt = <K extends string>(key: K) => (item ? ({ [key]: item } as Record<K, string>) : {});
  switch (match[1]) {
    case "chat":
      return { tab: "chat", ...opt("thread") };
    case "agent":
      return { tab: "agent", ...opt("task") };
    case "projects":
      return { tab: "projects", ...opt("project") };
    case "todo":
      return item ? null : { tab: "todo" };
    case "memo":
      return { tab: "memo", mode: "memo", ...opt("memo") };
    case "log":
      return item ? null : { tab: "memo", mode: "diary" };
    case "settings":
      return { tab: "settings", ...opt("section") };
    default:
      return null;
  }
}

/**
 * How a new place enters the history: a new entry, except when it only names
 * the item a tab opened by itself (the tab's entry had no item yet) or when
 * nothing changed.
 */
export function historyStep(from: Place | null, to: Place): "push" | "replace" | "none" {
  if (from && placeToHash(from) === placeToHash(to)) return "none";
  if (!from) return "replace";
  const sameTab = from.tab === to.tab && (from.tab !== "memo" || to.tab !== "memo" || from.mode === to.mode);
  return sameTab && placeItem(from) === "" ? "replace" : "push";
}
