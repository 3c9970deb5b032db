import { createEffect, createRoot } from "solid-js";
import { describe, expect, it, vi } from "vitest";
import { createMarkdownLoader } from "./markdownLoader";

const renderer = { renderMarkdown: (text: string) => `<p>${text}</p>` };
const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("Markdown renderer loading", () => {
  it("tries again after a failed load, on the next render, and the views follow once it is there", async () => {
    const importRenderer = vi
      .fn<() => Promise<typeof renderer>>()
      .mockRejectedValueOnce(new TypeError("Failed to fetch dynamically imported module"))
      .mockResolvedValue(renderer);
    const loader = createMarkdownLoader(importRenderer);
    const seen: (string | null)[] = [];
    const dispose = createRoot((dispose) => {
      createEffect(() => seen.push(loader.html("**hi**")));
      return dispose;
    });
    await flush();
    expect(importRenderer).toHaveBeenCalledTimes(1);
    expect(seen).toEqual([null]);

    // the next render of an answer asks again
    expect(loader.html("again")).toBeNull();
    expect(importRenderer).toHaveBeenCalledTimes(2);
    await flush();
    expect(seen).toEqual([null, "<p>**hi**</p>"]);
    expect(loader.html("x")).toBe("<p>x</p>");
    expect(importRenderer).toHaveBeenCalledTimes(2);
    dispose();
  });

  it("shares one import between callers, reports failure without throwing, and loads on an explicit call (reconnect)", async () => {
    let fail!: (error: Error) => void;
    const importRenderer = vi
      .fn<() => Promise<typeof renderer>>()
      .mockImplementationOnce(() => new Promise((_resolve, reject) => (fail = reject)))
      .mockResolvedValue(renderer);
    const loader = createMarkdownLoader(importRenderer);
    const first = loader.load();
    const second = loader.load();
    expect(loader.html("a")).toBeNull();
    expect(importRenderer).toHaveBeenCalledTimes(1);
    fail(new Error("offline"));
    await expect(Promise.all([first, second])).resolves.toEqual([false, false]);

    await expect(loader.load()).resolves.toBe(true);
    await expect(loader.load()).resolves.toBe(true);
    expect(importRenderer).toHaveBeenCalledTimes(2);
    expect(loader.html("b")).toBe("<p>b</p>");
  });

  it("renders other roles as plain text without loading anything", () => {
    const importRenderer = vi.fn(async () => renderer);
    const loader = createMarkdownLoader(importRenderer);
    expect(loader.html("<b>x</b>", "user")).toBe("&lt;b&gt;x&lt;/b&gt;");
    expect(importRenderer).not.toHaveBeenCalled();
  });
});
