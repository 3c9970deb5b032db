import { describe, expect, it, vi } from "vitest";

vi.mock("../gateway", () => ({
  fileUrl: (path: string) => `http://127.0.0.1:8766/api/file?path=${encodeURIComponent(path)}&token=t%26k`,
  errorText: (e: unknown) => (e instanceof Error ? e.message : String(e)),
}));

import { escapeHtml } from "./escapeHtml";
import { renderMessageHtml } from "./renderMessageHtml";

function dom(html: string): HTMLElement {
  const box = document.createElement("div");
  box.innerHTML = html;
  return box;
}

describe("escapeHtml", () => {
  it("escapes the five HTML-special characters, ampersand first", () => {
    expect(escapeHtml(`<a href="x" title='y'>&amp;</a>`)).toBe(
      "&lt;a href=&quot;x&quot; title=&#39;y&#39;&gt;&amp;amp;&lt;/a&gt;",
    );
  });
});

describe("plain-text roles", () => {
  it.each([
    [
      "tag shown as text, address linked without the trailing ).",
      "see <b>x</b> (https://ex.com/a?b=1&c=2).",
      'see &lt;b&gt;x&lt;/b&gt; (<a href="https://ex.com/a?b=1&amp;c=2" target="_blank" rel="noreferrer noopener">https://ex.com/a?b=1&amp;c=2</a>).',
    ],
    [
      "address stops at quotes and angle brackets; Japanese punctuation moved out",
      `"http://a.jp/x"、http://b.jp。`,
      '&quot;<a href="http://a.jp/x" target="_blank" rel="noreferrer noopener">http://a.jp/x</a>&quot;、<a href="http://b.jp" target="_blank" rel="noreferrer noopener">http://b.jp</a>。',
    ],
    ["line breaks become <br/>", "a\nb\r\nc", "a<br/>b<br/>c"],
    ["no Markdown", "**bold** `code`", "**bold** `code`"],
    ["non-web schemes stay text", "javascript:alert(1) ftp://x", "javascript:alert(1) ftp://x"],
  ])("%s", (_name, text, html) => {
    expect(renderMessageHtml(text, "user")).toBe(html);
  });

  it("treats error and system lines the same way", () => {
    expect(renderMessageHtml("<i>x</i>", "error")).toBe("&lt;i&gt;x&lt;/i&gt;");
    expect(renderMessageHtml("<i>x</i>", "system")).toBe("&lt;i&gt;x&lt;/i&gt;");
  });
});

describe("assistant: inline-code paths", () => {
  it.each([
    ["/Users/me/notes/plan.md", true],
    ["/usr/local", false],
    ["/Users/me/projects/app", true],
    ["/a/b/c", true],
    ["~/notes/today.txt", true],
    ["C:\\Users\\me\\report.docx", true],
    ["D:/work/file.ts", true],
    ["/Users/me/My Notes/a.md", false],
    ["relative/path/to/file.md", false],
    ["/tmp/what?.md", false],
    ["/tmp/a.verylongext", false],
    ["npm run build", false],
  ])("`%s` → file link: %s", (path, linked) => {
    const link = dom(renderMessageHtml("open `" + path + "` now")).querySelector("a");
    if (!linked) {
      expect(link).toBeNull();
      return;
    }
    expect(link?.getAttribute("data-file")).toBe(path);
    expect(link?.className).toBe("file-link");
    expect(link?.title).toBe("Click to open");
    expect(link?.textContent).toBe(path);
    // No address, yet reachable by keyboard and announced as a link.
    expect([link?.getAttribute("tabindex"), link?.getAttribute("role")]).toEqual(["0", "link"]);
  });

  it("web links keep their own focus and role", () => {
    const link = dom(renderMessageHtml("[site](https://example.com)")).querySelector("a");
    expect([link?.getAttribute("tabindex"), link?.getAttribute("role")]).toEqual([null, null]);
  });

  it("decodes entities and trims before testing, and drops the code element", () => {
    const box = dom(renderMessageHtml("` /srv/a&b/x.log `"));
    expect(box.querySelector("a")?.getAttribute("data-file")).toBe("/srv/a&b/x.log");
    expect(box.querySelector("code")).toBeNull();
  });

  it.each([
    ["a web link", "[`/Users/me/notes/plan.md`](https://ex.com/doc)", "https://ex.com/doc"],
    ["a web link with text around the code", "[see `~/a/b.txt` here](http://ex.org/x)", "http://ex.org/x"],
    ["an autolinked address", "<https://ex.com/a> then `/tmp/after.md`", "https://ex.com/a"],
  ])("a path in code inside %s keeps the link's text and target", (_name, text, href) => {
    const box = dom(renderMessageHtml(text));
    const web = box.querySelector(`a[href="${href}"]`)!;
    expect(web).not.toBeNull();
    expect(web.textContent).toBe(box.querySelector("p a")!.textContent);
    expect(web.textContent!.length).toBeGreaterThan(0);
    expect(web.querySelector("a")).toBeNull();
    expect(web.getAttribute("target")).toBe("_blank");
  });

  it("still links a path in code after a closed web link, and keeps code in a thread link", () => {
    const after = dom(renderMessageHtml("[doc](https://ex.com/doc) and `/tmp/x/y.md`"));
    expect([...after.querySelectorAll("a")].map((a) => a.getAttribute("href") ?? a.getAttribute("data-file"))).toEqual([
      "https://ex.com/doc",
      "/tmp/x/y.md",
    ]);
    const thread = dom(renderMessageHtml("[`/Users/me/a.md`](korvel://thread/t-1)")).querySelector("a")!;
    expect([thread.getAttribute("data-thread"), thread.querySelector("code")?.textContent]).toEqual(["t-1", "/Users/me/a.md"]);
  });

  it("leaves code blocks alone", () => {
    const box = dom(renderMessageHtml("```\n/Users/me/a.md\n```"));
    expect(box.querySelector("a")).toBeNull();
    expect(box.querySelector("pre code")?.textContent).toBe("/Users/me/a.md\n");
  });
});

describe("assistant: product links", () => {
  const id80 = "a".repeat(80);
  it.each([
    ["korvel://thread/desktop-lx1-ab12cd", "data-thread", "desktop-lx1-ab12cd", "file-link thread-link", "Open this thread"],
    ["korvel://agent-task/task_1.2:3-x", "data-agent-task", "task_1.2:3-x", "file-link agent-task-link", "Click to open"],
    [`korvel://thread/${id80}`, "data-thread", id80, "file-link thread-link", "Open this thread"],
  ])("%s", (href, attr, id, cls, title) => {
    const link = dom(renderMessageHtml(`[the link](${href} "old title")`)).querySelector("a")!;
    expect(link.getAttribute(attr)).toBe(id);
    expect(link.className).toBe(cls);
    expect(link.title).toBe(title);
    expect(link.textContent).toBe("the link");
    expect(link.hasAttribute("href")).toBe(false);
  });

  it.each([
    ["an 81-character id", `korvel://thread/${"a".repeat(81)}`],
    ["a bad character in the id", "korvel://thread/a$b"],
    ["another korvel address", "korvel://settings/x"],
  ])("%s stays an ordinary link whose address is removed", (_name, href) => {
    const link = dom(renderMessageHtml(`[x](${href})`)).querySelector("a")!;
    expect(link.hasAttribute("href")).toBe(false);
    expect(link.hasAttribute("data-thread")).toBe(false);
    expect(link.textContent).toBe("x");
  });
});

describe("assistant: outside links and sanitising", () => {
  it("opens web links in a new tab and keeps an explicit target", () => {
    const box = dom(
      renderMessageHtml('[a](https://ex.com) <a href="http://ex.org" target="_self" rel="x">b</a>'),
    );
    const [a, b] = Array.from(box.querySelectorAll("a"));
    expect([a.getAttribute("target"), a.getAttribute("rel")]).toEqual(["_blank", "noreferrer noopener"]);
    expect([b.getAttribute("target"), b.getAttribute("rel")]).toEqual(["_self", "x"]);
  });

  it.each([
    ["script element", "hi <script>window.x=1</script>", "script"],
    ["event attribute", '<img src="x.png" onerror="alert(1)">', "[onerror]"],
    ["javascript link", "[c](javascript:alert(1))", "a[href]"],
    ["iframe", '<iframe src="https://ex.com"></iframe>', "iframe"],
    ["style element", "<style>body{}</style>", "style"],
    ["task-list box", "- [ ] todo", "input"],
    ["foreign data attribute", '<span data-x="1" aria-label="l" id="i">s</span>', "[data-x],[aria-label],[id]"],
  ])("drops %s", (_name, text, selector) => {
    expect(dom(renderMessageHtml(text)).querySelector(selector)).toBeNull();
  });

  it("renders GFM with single line breaks kept", () => {
    const box = dom(renderMessageHtml("a\nb\n\n| h |\n|---|\n| c |\n\n~~d~~"));
    expect(box.querySelector("p br")).not.toBeNull();
    expect(box.querySelector("table td")?.textContent).toBe("c");
    expect(box.querySelector("del")?.textContent).toBe("d");
  });
});

describe("assistant: attachment lines", () => {
  it("shows an image attachment through the gateway file address", () => {
    const img = dom(renderMessageHtml("Here:\n  Attachment:  /tmp/shots/A (1)[x].PNG  \nthanks")).querySelector("img")!;
    expect(img.getAttribute("src")).toBe(
      "http://127.0.0.1:8766/api/file?path=%2Ftmp%2Fshots%2FA%20(1)%5Bx%5D.PNG&token=t%26k",
    );
    expect(img.getAttribute("alt")).toBe("A 1x.PNG");
  });

  it.each([
    ["another type", "attachment: /tmp/a.zip"],
    ["a relative path", "attachment: shots/a.png"],
    ["text before the word", "see attachment: /tmp/a.png"],
  ])("leaves %s as text", (_name, line) => {
    const box = dom(renderMessageHtml(line));
    expect(box.querySelector("img")).toBeNull();
    expect(box.textContent).toContain(line.replace(/^.*?attachment/, "attachment"));
  });
});
