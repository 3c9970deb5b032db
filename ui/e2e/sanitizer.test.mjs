// Renders hostile Markdown/HTML through the real renderer in Chromium and
// checks that nothing runs, nothing leaks to the network and no script URL
// survives. jsdom is not a trustworthy oracle for this; a real browser is.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { hostileCorpus, PWN } from "./hostileCorpus.mjs";
import { buildHarness, launchChromium, serveDirectory } from "./support.mjs";

let harness, server, browser;

before(async () => {
  harness = await buildHarness("e2e/harness/renderHarness.tsx");
  server = await serveDirectory(harness.dir);
  browser = await launchChromium();
});

after(async () => {
  await browser?.close();
  await server?.close();
  await harness?.remove();
});

/** Opens the harness page and records dialogs, requests and popups. */
async function openHarness() {
  const page = await browser.newPage();
  const seen = { dialogs: [], requests: [], popups: 0, firstHit: server.hits.length };
  seen.leaks = () => server.hits.slice(seen.firstHit).filter((path) => path.startsWith("/leak"));
  page.on("dialog", (dialog) => {
    seen.dialogs.push(dialog.message());
    dialog.dismiss().catch(() => {});
  });
  page.on("request", (request) => seen.requests.push({ url: request.url(), type: request.resourceType() }));
  page.on("popup", () => seen.popups++);
  await page.goto(`${server.origin}/`);
  await page.waitForFunction(() => "korvelHarness" in window);
  return { page, seen };
}

function payloads() {
  return hostileCorpus.map((text) => text.replaceAll("PWN", PWN).replaceAll("LEAK", `${server.origin}/leak`));
}

/** Lets handlers, refreshes and sub-resources that slipped through fire. */
async function settle(page) {
  await page.waitForLoadState("networkidle");
  await page.waitForTimeout(400);
}

/**
 * The page and its bundle (the harness's own scripts), plus images of kept <img> elements (their handlers
 * gone); frames, styles, scripts, forms, refreshes and the leak address are not.
 */
function allowedRequest({ url, type }) {
  const { origin, pathname } = new URL(url);
  if (origin !== server.origin || pathname.startsWith("/leak")) return false;
  if (type === "script") return harness.scripts.includes(pathname);
  return type === "image" || ["/", "/harness.css", "/favicon.ico"].includes(pathname);
}

/** Every URL-bearing attribute and every element left in the rendered output. */
function scanOutput() {
  const urlAttrs = ["href", "src", "action", "formaction", "xlink:href", "poster", "data", "background", "srcdoc", "srcset"];
  const problems = [];
  const tags = new Set();
  for (const el of document.querySelectorAll("#out > div *")) {
    tags.add(el.localName);
    for (const attr of el.attributes) {
      if (attr.name.startsWith("on")) problems.push(`${el.localName}[${attr.name}]`);
      if (!urlAttrs.includes(attr.name)) continue;
      const value = attr.value.replace(/[\u0000-\u0020]/g, "").toLowerCase();
      if (/^(javascript|vbscript):/.test(value)) problems.push(`${el.localName}[${attr.name}]=${attr.value}`);
      // Inline images are the one data: address the default policy keeps; they cannot run script.
      if (value.startsWith("data:") && !(el.localName === "img" && attr.name === "src" && value.startsWith("data:image/")))
        problems.push(`${el.localName}[${attr.name}]=${attr.value}`);
    }
  }
  return { problems, tags: [...tags].sort(), pwned: "__pwned" in window, url: location.href };
}

const ALLOWED_TAGS = new Set(
  "h1 h2 h3 h4 h5 h6 p br hr ul ol li blockquote strong em del code pre a img table thead tbody tr th td span div".split(" "),
);

describe("sanitised rendering in Chromium", () => {
  for (const role of ["assistant", "user"]) {
    test(`hostile ${role} texts neither run nor keep script addresses`, async () => {
      const { page, seen } = await openHarness();
      const start = page.url();
      await page.evaluate(
        ({ texts, role }) => {
          const out = document.getElementById("out");
          for (const text of texts) {
            const box = document.createElement("div");
            box.innerHTML = window.korvelHarness.renderMessageHtml(text, role);
            out.appendChild(box);
          }
        },
        { texts: payloads(), role },
      );
      // Hover and focus everything once, as a user would.
      await page.evaluate(() => {
        for (const el of document.querySelectorAll("#out *")) {
          for (const type of ["mouseover", "focus", "toggle", "animationstart"]) el.dispatchEvent(new Event(type));
        }
      });
      await settle(page);
      const scan = await page.evaluate(scanOutput);
      assert.deepEqual(seen.dialogs, [], "no dialog opened");
      assert.equal(scan.pwned, false, "canary untouched");
      assert.equal(scan.url, start, "page not navigated");
      assert.equal(seen.popups, 0, "no popup");
      assert.deepEqual(scan.problems, [], "no handler or script address survived");
      assert.deepEqual(seen.requests.filter((u) => !allowedRequest(u)), [], "no request beyond the page");
      assert.deepEqual(seen.leaks(), []);
      const expected = role === "user" ? new Set(["a", "br"]) : ALLOWED_TAGS;
      assert.deepEqual(scan.tags.filter((tag) => !expected.has(tag)), [], "only allowed elements");
      await page.close();
    });
  }

  test("script links are inert when clicked", async () => {
    const { page, seen } = await openHarness();
    const start = page.url();
    await page.evaluate((texts) => {
      document.getElementById("out").innerHTML = texts.map((t) => window.korvelHarness.renderMessageHtml(t)).join("");
      for (const a of document.querySelectorAll("#out a:not([target])")) a.click();
    }, payloads().filter((t) => /javascript|vbscript|data:/i.test(t)));
    await settle(page);
    assert.deepEqual(seen.dialogs, []);
    assert.equal(await page.evaluate(() => "__pwned" in window), false);
    assert.equal(page.url(), start);
    await page.close();
  });

  test("artifact scripts run sandboxed, away from the page, its storage and the network", async () => {
    const { page, seen } = await openHarness();
    const start = page.url();
    const leak = `${server.origin}/leak`;
    const artifact = `<p id="art">art</p><script>
      const report = (what) => parent.postMessage(what, "*");
      report("ran");
      try { parent.__pwned = 1; report("parent-write"); } catch {}
      try { parent.document.body.innerHTML = "x"; report("parent-dom"); } catch {}
      try { localStorage.setItem("x", "1"); report("storage"); } catch {}
      try { document.cookie = "x=1"; if (document.cookie) report("cookie"); } catch {}
      try { fetch("${leak}/fetch").then(() => report("fetch")).catch(() => {}); } catch {}
      try { new Image().src = "${leak}/img"; } catch {}
      try { top.location = "${leak}/top"; } catch {}
      try { alert(1); } catch {}
    </script>`;
    await page.evaluate(() => {
      window.__frameMessages = [];
      window.addEventListener("message", (e) => window.__frameMessages.push(e.data));
    });
    await page.evaluate((text) => window.korvelHarness.mountLines([{ text }]), "before\n```artifact\n" + artifact + "\n```\nafter");
    await page.waitForFunction(() => window.__frameMessages.includes("ran"));
    await settle(page);
    assert.deepEqual(await page.evaluate(() => window.__frameMessages), ["ran"]);
    assert.equal(await page.evaluate(() => "__pwned" in window), false);
    assert.equal(await page.evaluate(() => document.querySelectorAll("iframe.chat-artifact-frame").length), 1);
    assert.equal(page.url(), start);
    assert.deepEqual(seen.dialogs, []);
    assert.deepEqual(seen.leaks(), []);
    await page.close();
  });
});
