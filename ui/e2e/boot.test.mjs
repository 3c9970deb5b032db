// Boots the built interface (ui/dist, from `npm run build`) in Chromium.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { readdir, readFile } from "node:fs/promises";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { distDir, launchChromium, serveDirectory } from "./support.mjs";

let server, browser;

before(async () => {
  assert.ok(existsSync(join(distDir, "index.html")), "ui/dist is missing: run `npm run build` first");
  server = await serveDirectory(distDir);
  browser = await launchChromium();
});

after(async () => {
  await browser?.close();
  await server?.close();
});

async function openPage(path, { colorScheme = "light", storage = {} } = {}) {
  const context = await browser.newContext({ colorScheme });
  await context.addInitScript((entries) => {
    if (sessionStorage.getItem("seeded")) return;
    sessionStorage.setItem("seeded", "1");
    for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
  }, storage);
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  await page.goto(server.origin + path);
  await page.waitForSelector("#root > *");
  return { page, context, errors };
}

const chatTabLabel = (page) => page.getAttribute('.sidebar-tab[data-tab="chat"]', "aria-label");
const themeState = (page) =>
  page.evaluate(() => ({
    theme: document.documentElement.getAttribute("data-theme"),
    preference: document.documentElement.getAttribute("data-theme-preference"),
    chrome: document.querySelector('meta[name="theme-color"]')?.getAttribute("content"),
  }));

describe("built files", () => {
  test("one hashed module script and one style sheet, after the early theme script", async () => {
    const html = await readFile(join(distDir, "index.html"), "utf8");
    const scripts = [...html.matchAll(/<script type="module" crossorigin src="\.?\/(assets\/[\w-]+-[\w-]{8}\.js)"><\/script>/g)];
    const sheets = [...html.matchAll(/<link rel="stylesheet" crossorigin href="\.?\/(assets\/[\w-]+-[\w-]{8}\.css)">/g)];
    assert.equal(scripts.length, 1);
    assert.equal(sheets.length, 1);
    const themeScript = html.indexOf('localStorage.getItem("korvel-theme")');
    assert.ok(themeScript > 0 && themeScript < scripts[0].index && themeScript < sheets[0].index);
    for (const file of ["manifest.webmanifest", "sw.js", "icon.png", "icon-192.png", "icon-512.png", "icon-maskable-512.png"]) {
      assert.ok(existsSync(join(distDir, file)), file);
    }
    // Any orientation; the maskable icon is one of its own (a plain icon masked
    // to a circle would lose its corners).
    const manifest = JSON.parse(await readFile(join(distDir, "manifest.webmanifest"), "utf8"));
    assert.equal(manifest.orientation, undefined);
    for (const icon of manifest.icons) {
      assert.ok(existsSync(join(distDir, icon.src.slice(1))), icon.src);
      assert.ok(icon.purpose === "any" || icon.purpose === "maskable", `${icon.src}: one purpose`);
    }
    assert.equal(manifest.icons.filter((icon) => icon.purpose === "maskable").length, 1);
    // Everything else is split off and loaded on demand (the dialog module, the
    // Markdown renderer, the palette, the first-run screens, the areas' views):
    // the root document preloads nothing beyond its one script (the early
    // script adds the page language's texts, checked in the browser below).
    assert.deepEqual(html.match(/<link rel="modulepreload"[^>]*>/g) ?? [], [], "nothing else loads with the first screen");
    const entry = scripts[0][1].slice("assets/".length);
    const others = (await readdir(join(distDir, "assets"))).filter((f) => f.endsWith(".js") && f !== entry);
    for (const prefix of ["markdown-", "PaletteView-", "EnvScreen-", "SetupWizard-", "ColumnsView-"]) {
      assert.ok(others.some((f) => f.startsWith(prefix)), `${prefix} is its own chunk`);
    }
  });
});

describe("boot in the browser", () => {
  test("the language follows ?lang, then the stored choice; only its texts are preloaded", async () => {
    const cases = [
      ["/?lang=ja", {}, "ja", "会話"],
      ["/?lang=en", { "korvel-locale": "ja" }, "en", "Chats"],
      ["/", { "korvel-locale": "ja" }, "ja", "会話"],
    ];
    for (const [path, storage, lang, label] of cases) {
      const { page, context, errors } = await openPage(path, { storage });
      assert.equal(await chatTabLabel(page), label, path);
      assert.equal(await page.evaluate(() => document.querySelector("#root")?.childElementCount), 1);
      // The early script names the dictionary before the first script runs.
      const preloaded = await page.evaluate(() =>
        [...document.querySelectorAll('link[rel="modulepreload"]')].map((link) => new URL(link.href).pathname.split("/").pop()),
      );
      const other = lang === "ja" ? "en" : "ja";
      assert.ok(preloaded.some((file) => file.startsWith(`${lang}-`)), `${path}: ${preloaded}`);
      assert.ok(!preloaded.some((file) => file.startsWith(`${other}-`)), `${path}: ${preloaded}`);
      assert.deepEqual(errors, []);
      await context.close();
    }
  });

  test("the theme follows the stored preference and the OS colour scheme", async () => {
    const cases = [
      ["dark", undefined, { theme: "dark", preference: "system", chrome: "#1e1e1e" }],
      ["light", undefined, { theme: "light", preference: "system", chrome: "#f7f7f8" }],
      ["dark", "blue", { theme: "dark", preference: "system", chrome: "#1e1e1e" }],
      ["dark", "light", { theme: "light", preference: "light", chrome: "#f7f7f8" }],
      ["light", "dark", { theme: "dark", preference: "dark", chrome: "#1e1e1e" }],
    ];
    for (const [colorScheme, stored, expected] of cases) {
      const storage = stored === undefined ? {} : { "korvel-theme": stored };
      const { page, context } = await openPage("/", { colorScheme, storage });
      assert.deepEqual(await themeState(page), expected, `${colorScheme} OS, stored ${stored}`);
      assert.equal(
        await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue("--bg").trim()),
        expected.chrome,
      );
      await context.close();
    }
  });

  test("switching the OS scheme repaints a page that follows the system", async () => {
    const { page, context } = await openPage("/");
    await page.emulateMedia({ colorScheme: "dark" });
    await page.waitForFunction(() => document.documentElement.getAttribute("data-theme") === "dark");
    assert.equal((await themeState(page)).chrome, "#1e1e1e");
    await context.close();
  });

  test("the fragment picks the view and changes it without reloading", async () => {
    const { page, context } = await openPage("/?lang=en#palette");
    assert.ok(await page.$(".palette"));
    assert.equal(await page.$(".layout"), null);
    await page.evaluate(() => {
      window.__samePage = true;
      location.hash = "columns";
    });
    await page.waitForSelector('[data-route="columns"]', { state: "attached" });
    await page.evaluate(() => (location.hash = ""));
    await page.waitForSelector(".layout");
    assert.equal(await page.evaluate(() => window.__samePage), true);
    await context.close();
  });

  test("the service worker keeps gateway calls off the cache and serves the shell from it", async () => {
    const { page, context } = await openPage("/");
    await page.waitForFunction(() => navigator.serviceWorker?.controller != null, null, { timeout: 10_000 });
    const count = (path) => server.hits.filter((p) => p === path).length;
    const before = { api: count("/api/probe"), health: count("/health"), manifest: count("/manifest.webmanifest"), missing: count("/missing.png") };
    await page.evaluate(async () => {
      for (const path of ["/api/probe", "/api/probe", "/health", "/manifest.webmanifest", "/manifest.webmanifest", "/missing.png", "/missing.png"]) {
        await fetch(path).catch(() => {});
      }
    });
    assert.equal(count("/api/probe") - before.api, 2);
    assert.equal(count("/health") - before.health, 1);
    assert.equal(count("/manifest.webmanifest") - before.manifest, 0);
    assert.equal(count("/missing.png") - before.missing, 2, "an error answer is never kept in the cache");
    const cached = await page.evaluate(async () => (await caches.match("/missing.png")) !== undefined);
    assert.equal(cached, false);
    await context.close();
  });
});
