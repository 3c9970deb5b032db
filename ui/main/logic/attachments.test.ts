import { describe, expect, it } from "vitest";
import { attachmentFromFile, memoAttachment, readAttachments } from "./attachments";

describe("attachments", () => {
  it("fills in a missing name and type", () => {
    expect(attachmentFromFile({ name: "", type: "", size: 3 }, "data:,x", "id1")).toEqual({
      id: "id1",
      filename: "file",
      mimeType: "application/octet-stream",
      dataUrl: "data:,x",
      size: 3,
    });
  });

  it("skips unreadable files and keeps the order of the others", async () => {
    const files = [
      { name: "a.txt", type: "text/plain", size: 1 },
      { name: "bad.bin", type: "", size: 9 },
      { name: "c.png", type: "image/png", size: 2 },
    ];
    let n = 0;
    const out = await readAttachments(
      files,
      async (f) => {
        if (f.name === "bad.bin") throw new Error("file read failed");
        return `data:${f.type};base64,AA==`;
      },
      () => `u${++n}`,
    );
    expect(out.map((a) => a.filename)).toEqual(["a.txt", "c.png"]);
  });

  it.each([
    ["title wins", "notes.md", "  Plan: A/B? ", "Plan AB.md"],
    ["file name without .md", "weekly.md", "  ", "weekly.md"],
    ["unsafe characters removed", 'a\\b*c"<d>|e.md', "", "abcde.md"],
  ])("names the discussed memo: %s", (_n, filename, title, name) => {
    expect(memoAttachment(filename, title, "x", "id").filename).toBe(name);
  });

  it("encodes the memo as UTF-8 base64 markdown with its byte length", () => {
    const a = memoAttachment("m.md", "", "こんにちは", "id");
    expect(a.mimeType).toBe("text/markdown");
    expect(a.size).toBe(15);
    const b64 = a.dataUrl.replace("data:text/markdown;base64,", "");
    expect(new TextDecoder().decode(Uint8Array.from(atob(b64), (c) => c.charCodeAt(0)))).toBe("こんにちは");
  });
});
