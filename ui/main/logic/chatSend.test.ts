import { describe, expect, it } from "vitest";
import { messageTitle, sendChat, type Attachment, type ChatSendState, type SendEnv } from "./chatSend";

const png: Attachment = { id: "a1", filename: "shot.png", mimeType: "image/png", dataUrl: "data:image/png;base64,AA==", size: 2 };
const pdf: Attachment = { id: "a2", filename: "report.pdf", mimeType: "application/pdf", dataUrl: "data:application/pdf;base64,AQ==", size: 1 };
const csv: Attachment = { id: "a3", filename: "t.csv", mimeType: "text/csv", dataUrl: "data:text/csv;base64,YQ==", size: 1 };

function state(over: Partial<ChatSendState> = {}): ChatSendState {
  return {
    activeId: "c1",
    freshId: null,
    lines: [],
    running: new Set(),
    progress: "",
    composerText: "draft",
    attachments: [],
    threads: [],
    localThreads: new Map(),
    ...over,
  };
}

const env: SendEnv = {
  socketOpen: true,
  now: "2025-05-01T10:00:00.000Z",
  texts: { sending: "Sending…", gatewayDown: "Cannot connect" },
};

describe("sending a chat message", () => {
  it("sends trimmed text with empty attachment lists and marks the turn running", () => {
    const out = sendChat(state(), "  hello  ", env);
    expect(out.kind).toBe("sent");
    if (out.kind !== "sent") return;
    expect(out.frame).toStrictEqual({ type: "message", text: "hello", conversation_id: "c1", images: [], files: [] });
    expect(out.state.lines).toEqual([{ role: "user", text: "hello" }]);
    expect(out.state.running.has("c1")).toBe(true);
    expect(out.state.progress).toBe("Sending…");
    expect(out.state.composerText).toBe("");
  });

  it("a question asked again after an interrupted turn stands once; a plain send or another last line adds it", () => {
    const asked = state({ lines: [{ role: "assistant", text: "earlier" }, { role: "user", text: "tell me", id: "m2" }] });
    const cases: [ChatSendState, boolean, number][] = [
      [asked, true, 2],
      [asked, false, 3],
      [state({ lines: [{ role: "user", text: "tell me" }, { role: "assistant", text: "told" }] }), true, 3],
    ];
    for (const [before, again, count] of cases) {
      const out = sendChat(before, " tell me ", { ...env, again });
      if (out.kind !== "sent") throw new Error(out.kind);
      expect(out.state.lines).toHaveLength(count);
      expect(out.state.lines.at(-1)).toMatchObject({ role: "user", text: "tell me" });
      expect(out.frame.text).toBe("tell me");
    }
  });

  it("sends an image alone as \"(attachment)\" with the image in images", () => {
    const out = sendChat(state({ attachments: [png] }), "", env);
    if (out.kind !== "sent") throw new Error(out.kind);
    expect(out.state.lines.at(-1)).toEqual({ role: "user", text: "📎 shot.png" });
    expect(out.frame).toStrictEqual({
      type: "message",
      text: "(attachment)",
      conversation_id: "c1",
      images: [{ dataUrl: png.dataUrl, mimeType: "image/png", filename: "shot.png" }],
      files: [],
    });
    expect(out.state.attachments).toEqual([]);
  });

  it("shows text, a blank line and one clip line per file; files carry their size", () => {
    const out = sendChat(state({ attachments: [pdf, csv] }), "see these", env);
    if (out.kind !== "sent") throw new Error(out.kind);
    expect(out.state.lines.at(-1)?.text).toBe("see these\n\n📎 report.pdf\n📎 t.csv");
    expect(out.frame.images).toEqual([]);
    expect(out.frame.files).toStrictEqual([
      { dataUrl: pdf.dataUrl, mimeType: "application/pdf", filename: "report.pdf", size: 1 },
      { dataUrl: csv.dataUrl, mimeType: "text/csv", filename: "t.csv", size: 1 },
    ]);
  });

  it.each([
    ["blank text and no attachments", state(), "   "],
    ["a turn of this conversation running", state({ running: new Set(["c1"]) }), "again"],
  ])("does nothing for %s", (_n, s, text) => {
    const out = sendChat(s, text, env);
    expect(out).toEqual({ kind: "ignored", state: s });
  });

  it("still sends while another conversation is running", () => {
    expect(sendChat(state({ running: new Set(["other"]) }), "hi", env).kind).toBe("sent");
  });

  it("keeps the composer and attachments when the socket is down", () => {
    const s = state({ composerText: "typed", attachments: [png], lines: [{ role: "user", text: "old" }] });
    const out = sendChat(s, "typed", { ...env, socketOpen: false });
    expect(out.kind).toBe("gatewayDown");
    expect(out.state.composerText).toBe("typed");
    expect(out.state.attachments).toEqual([png]);
    expect(out.state.lines).toEqual([{ role: "user", text: "old" }, { role: "error", text: "Cannot connect" }]);
    expect(out.state.running.size).toBe(0);
  });

  it("sends in the imported conversation when one is given", () => {
    const out = sendChat(state(), "hi", { ...env, conversationId: "imported-1" });
    if (out.kind !== "sent") throw new Error(out.kind);
    expect(out.frame.conversation_id).toBe("imported-1");
    expect(out.state.activeId).toBe("imported-1");
    expect(out.state.localThreads.has("imported-1")).toBe(true);
  });
});

describe("remembering the written conversation", () => {
  it("moves a listed thread to the top with the new update time", () => {
    const threads = [
      { id: "a", title: "A", created_at: "", updated_at: "2025-04-30T00:00:00Z", message_count: 1 },
      { id: "c1", title: "C", created_at: "", updated_at: "2025-01-01T00:00:00Z", message_count: 3 },
    ];
    const out = sendChat(state({ threads }), "hi", env);
    if (out.kind !== "sent") throw new Error(out.kind);
    expect(out.state.threads.map((t) => [t.id, t.updated_at])).toEqual([
      ["c1", env.now],
      ["a", "2025-04-30T00:00:00Z"],
    ]);
    expect(out.state.localThreads.size).toBe(0);
  });

  it("caches an unlisted conversation, keeps its creation time and clears the fresh id", () => {
    const long = "Plan the quarterly review with the whole team and the partners";
    const first = sendChat(state({ freshId: "c1" }), long, env);
    if (first.kind !== "sent") throw new Error(first.kind);
    expect(first.state.freshId).toBeNull();
    expect(first.state.localThreads.get("c1")?.meta).toEqual({
      id: "c1",
      title: "Plan the quarterly review with the whole…",
      created_at: env.now,
      updated_at: env.now,
      message_count: 1,
    });

    const later = "2025-05-01T11:00:00.000Z";
    const withReply = { ...first.state, running: new Set<string>(), lines: [...first.state.lines, { role: "assistant" as const, text: "ok" }] };
    const second = sendChat(withReply, "", { ...env, now: later });
    expect(second.kind).toBe("ignored");
    const third = sendChat({ ...withReply, attachments: [png] }, "", { ...env, now: later });
    if (third.kind !== "sent") throw new Error(third.kind);
    expect(third.state.localThreads.get("c1")?.meta).toMatchObject({ title: "c1", created_at: env.now, updated_at: later, message_count: 3 });
    expect(third.state.localThreads.get("c1")?.lines).toHaveLength(3);
  });
});

describe("message title", () => {
  it.each([
    ["  a\n\tb   c ", "a b c"],
    ["x".repeat(40), "x".repeat(40)],
    ["x".repeat(41), `${"x".repeat(40)}…`],
    ["😀".repeat(41), `${"😀".repeat(40)}…`],
    ["   ", ""],
  ])("%j", (text, title) => {
    expect(messageTitle(text)).toBe(title);
  });
});
