import { describe, expect, it, vi } from "vitest";

const fetchFileText = vi.fn<(path: string) => Promise<string>>();
const fetchFileDataUrl = vi.fn<(path: string) => Promise<string>>();
vi.mock("../api", () => ({
  fetchFileText: (path: string) => fetchFileText(path),
  fetchFileDataUrl: (path: string) => fetchFileDataUrl(path),
}));

import { canPreviewFile, loadFilePreview } from "./filePreview";

describe("canPreviewFile", () => {
  it.each([
    ["/a/b/notes.MD", true],
    ["C:\\work\\data.Json", true],
    ["/a/b.c/run.sh", true],
    ["/a/b/archive.tar.gz", false],
    ["/a/b.md/file", false],
    ["/a/b/Makefile", false],
    // in a browser there is no system viewer: pictures show in the app
    ["/a/b/image.png", true],
    ["/a/b/photo.JPEG", true],
    ["/a/b/drawing.svg", false],
  ])("%s → %s", (path, ok) => {
    expect(canPreviewFile(path)).toBe(ok);
  });
});

describe("loadFilePreview", () => {
  it("strips metadata from Markdown and fences everything else", async () => {
    fetchFileText.mockResolvedValueOnce("title: x\nBody");
    expect(await loadFilePreview("/n/Plan.markdown")).toEqual({ name: "Plan.markdown", content: "Body" });
    fetchFileText.mockResolvedValueOnce('{"a":1}');
    expect(await loadFilePreview("C:\\d\\x.json")).toEqual({ name: "x.json", content: '```\n{"a":1}\n```' });
  });

  it("shows a picture from its content, not from an address", async () => {
    fetchFileDataUrl.mockResolvedValueOnce("data:image/png;base64,AAAA");
    expect(await loadFilePreview("/run/shot (1).png")).toEqual({ name: "shot (1).png", content: "![shot 1.png](<data:image/png;base64,AAAA>)" });
  });

  it("fails with the fetch error", async () => {
    fetchFileText.mockRejectedValueOnce(new Error("HTTP 404"));
    await expect(loadFilePreview("/x.md")).rejects.toThrow("HTTP 404");
  });
});
