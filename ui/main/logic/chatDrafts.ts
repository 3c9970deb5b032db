// Composer drafts kept per conversation in local storage, so a half-written
// message survives a reload or a visit to another conversation. The stored
// record is bounded: a few dozen conversations, each draft cut to a fixed
// length, and a total size, the oldest drafts going first.

export const DRAFTS_STORAGE_KEY = "korvel-chat-drafts-v1";

export interface DraftLimits {
  /** Conversations with a kept draft. */
  maxDrafts: number;
  /** Characters kept of one draft. */
  maxChars: number;
  /** Characters kept over all drafts. */
  maxTotalChars: number;
}

export const DRAFT_LIMITS: DraftLimits = { maxDrafts: 50, maxChars: 20_000, maxTotalChars: 200_000 };

export interface Draft {
  text: string;
  /** When it was last changed, in milliseconds. */
  at: number;
}

/** Drafts by key (a conversation id, or "external:<channel>:<thread id>"). */
export type Drafts = ReadonlyMap<string, Draft>;

/** The key a draft is kept under: the conversation, or the thread from another channel being viewed. */
export function draftKey(activeId: string, external: { channel: string; id: string } | null): string {
  if (external) return `external:${external.channel}:${external.id}`;
  return activeId.trim();
}

/** Cuts a text to at most `max` characters without splitting a surrogate pair. */
function cut(text: string, max: number): string {
  if (text.length <= max) return text;
  let end = max;
  const code = text.charCodeAt(end - 1);
  if (code >= 0xd800 && code <= 0xdbff) end -= 1;
  return text.slice(0, end);
}

/** Keeps the newest drafts within the count and total-size limits. */
function bound(drafts: Map<string, Draft>, limits: DraftLimits): Map<string, Draft> {
  const newestFirst = [...drafts.entries()].sort((a, b) => b[1].at - a[1].at);
  const kept = new Map<string, Draft>();
  let total = 0;
  for (const [key, draft] of newestFirst) {
    if (kept.size >= limits.maxDrafts || total + draft.text.length > limits.maxTotalChars) continue;
    kept.set(key, draft);
    total += draft.text.length;
  }
  return kept;
}

/**
 * The drafts after the text under `key` changed. A text that is blank after
 * trimming removes the draft (a sent or emptied composer keeps nothing).
 */
export function setDraft(drafts: Drafts, key: string, text: string, now: number, limits = DRAFT_LIMITS): Drafts {
  if (!key) return drafts;
  if (text.trim() === "") {
    if (!drafts.has(key)) return drafts;
    const next = new Map(drafts);
    next.delete(key);
    return next;
  }
  const kept = cut(text, limits.maxChars);
  if (drafts.get(key)?.text === kept) return drafts;
  const next = new Map(drafts);
  next.set(key, { text: kept, at: now });
  return bound(next, limits);
}

export function draftText(drafts: Drafts, key: string): string {
  return drafts.get(key)?.text ?? "";
}

/** Reads the stored drafts; anything unreadable counts as none, and the limits are applied again. */
export function parseDrafts(raw: string | null, limits = DRAFT_LIMITS): Drafts {
  if (!raw) return new Map();
  let value: unknown;
  try {
    value = JSON.parse(raw);
  } catch {
    return new Map();
  }
  if (!value || typeof value !== "object" || Array.isArray(value)) return new Map();
  const drafts = new Map<string, Draft>();
  for (const [key, entry] of Object.entries(value as Record<string, unknown>)) {
    if (!key || !entry || typeof entry !== "object") continue;
    const { text, at } = entry as { text?: unknown; at?: unknown };
    if (typeof text !== "string" || text.trim() === "") continue;
    drafts.set(key, { text: cut(text, limits.maxChars), at: typeof at === "number" && Number.isFinite(at) ? at : 0 });
  }
  return bound(drafts, limits);
}

export function serializeDrafts(drafts: Drafts): string {
  // No prototype, so no key can stand for one.
  const out: Record<string, Draft> = Object.create(null) as Record<string, Draft>;
  for (const [key, draft] of drafts) out[key] = { text: draft.text, at: draft.at };
  return JSON.stringify(out);
}
