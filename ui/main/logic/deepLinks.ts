// In-app links, pending open requests and the palette hand-over.

import type { PendingOpen } from "../../core/pendingOpen";

/** A target handed to the main window from elsewhere (column views, product links). */
export type OpenTarget = PendingOpen;

const PRODUCT_ID = /^[A-Za-z0-9_.:-]{1,80}$/;
const PRODUCT_LINK = /^korvel:\/\/(thread|agent-task)\/(.*)$/;

/** "korvel://thread/<id>" or "korvel://agent-task/<id>"; anything else gives null. */
export function parseProductLink(href: string): OpenTarget | null {
  const m = PRODUCT_LINK.exec(href.trim());
  if (!m || !PRODUCT_ID.test(m[2])) return null;
  return m[1] === "thread" ? { kind: "thread", id: m[2] } : { kind: "agentTask", id: m[2] };
}

/** Accepts an untyped value as an open target when it has the right shape. */
export function toOpenTarget(value: unknown): OpenTarget | null {
  if (value === null || typeof value !== "object") return null;
  const v = value as Record<string, unknown>;
  if ((v.kind === "agentTask" || v.kind === "thread") && typeof v.id === "string" && v.id.trim() !== "") {
    return { kind: v.kind, id: v.id };
  }
  if (v.kind === "file" && typeof v.path === "string" && v.path.trim() !== "") return { kind: "file", path: v.path };
  return null;
}

/** The attributes of the nearest enclosing link of a click inside rendered content. */
export interface LinkAttributes {
  agentTask?: string | null;
  thread?: string | null;
  file?: string | null;
  href?: string | null;
}

export type LinkClickAction =
  | { kind: "open"; target: OpenTarget }
  | { kind: "external"; url: string }
  /** leave the click to the browser */
  | { kind: "default" };

/** What a click on a link in a chat line, streamed answer or preview does. */
export function linkClickAction(link: LinkAttributes, isDesktop: boolean): LinkClickAction {
  if (link.agentTask != null) return { kind: "open", target: { kind: "agentTask", id: link.agentTask } };
  if (link.thread != null) return { kind: "open", target: { kind: "thread", id: link.thread } };
  if (link.file != null) return { kind: "open", target: { kind: "file", path: link.file } };
  const href = link.href ?? "";
  if (isDesktop && /^https?:\/\//i.test(href)) return { kind: "external", url: href };
  return { kind: "default" };
}

/** What the main window does with a "palette://submit" payload. */
export interface PaletteHandover {
  text: string;
  /** When present: open this conversation with an empty view before sending. */
  conversationId?: string;
}

export function paletteHandover(payload: unknown): PaletteHandover | null {
  if (payload === null || typeof payload !== "object") return null;
  const p = payload as Record<string, unknown>;
  if (typeof p.text !== "string" || p.text.trim() === "") return null;
  const out: PaletteHandover = { text: p.text };
  if (typeof p.conversation_id === "string" && p.conversation_id.trim() !== "") out.conversationId = p.conversation_id;
  return out;
}
