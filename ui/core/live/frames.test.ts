import { describe, expect, it } from "vitest";
import { buildMessageFrame } from "./frames";

const png = { dataUrl: "data:image/png;base64,AA", mimeType: "image/png", filename: "shot.png", size: 2 };
const pdf = { dataUrl: "data:application/pdf;base64,BB", mimeType: "", filename: "", size: 10 };

describe("message frame", () => {
  it.each([
    ["text only, trimmed", "  hello \n", [], { text: "hello", images: [], files: [] }],
    ["attachments without text", "   ", [png], { text: "(attachment)", images: [{ dataUrl: png.dataUrl, mimeType: "image/png", filename: "shot.png" }], files: [] }],
    [
      "a file without type or name",
      "see",
      [pdf],
      { text: "see", images: [], files: [{ dataUrl: pdf.dataUrl, mimeType: "application/octet-stream", filename: "file", size: 10 }] },
    ],
  ])("%s", (_name, text, attachments, expected) => {
    expect(buildMessageFrame(text, "desktop-1", attachments)).toEqual({ type: "message", conversation_id: "desktop-1", ...expected });
  });

  it("carries no attachment lists when none are given (column views)", () => {
    expect(buildMessageFrame(" hi ", "c")).toEqual({ type: "message", text: "hi", conversation_id: "c" });
  });
});
