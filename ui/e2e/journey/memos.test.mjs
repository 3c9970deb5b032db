// Memos against the stand-in gateway: a new memo written, the page reloaded
// mid-edit and the text still there, the memo found by a word of its text and
// by a related word, a PDF made and its path shown; the editor worked by
// keyboard alone. Screenshots of the list and the editor in the window and on
// a phone, light and dark, in both languages.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { after, before, describe, test } from "node:test";
import { launchChromium, requireBuiltInterface, screenshot, skipReason, waitFor, withMainWindow } from "./fixture.mjs";

const T = 8_000;
const WINDOW = { width: 980, height: 640 };
const PHONE = { viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true };
let browser;

const TEXT = {
  en: { first: "# Greenhouse plan", rest: "Tomato seedlings go into the greenhouse in April.\n\nWater them **every morning**.\n\n#garden" },
  ja: { first: "# 温室の計画", rest: "トマトの苗は4月に温室へ移す。\n\n毎朝**水やり**をする。\n\n#庭" },
};

async function openMemos(page) {
  await page.locator('.sidebar-tab[data-tab="memo"]').click();
  await page.locator(".memo-sidebar").waitFor({ timeout: T });
}

async function setTheme(page, theme) {
  await page.evaluate((value) => {
    document.documentElement.dataset.theme = value;
  }, theme);
}

async function shots(page, name) {
  for (const theme of ["light", "dark"]) {
    await setTheme(page, theme);
    await screenshot(page, `${name}-${theme}`);
  }
  await setTheme(page, "light");
}

describe("memos", { skip: skipReason() }, () => {
  before(async () => {
    requireBuiltInterface();
    browser = await launchChromium();
  });
  after(async () => browser?.close());

  test("a memo survives a reload mid-edit, is found by text and by a related word, and becomes a PDF", async () => {
    await withMainWindow(browser, { name: "memos-journey", viewport: WINDOW }, async ({ page, gateway }) => {
      await openMemos(page);
      await page.locator(".memo-new-btn").click();
      const body = page.locator(".memo-body-input");
      await body.waitFor({ timeout: T });
      await waitFor(() => body.evaluate((el) => el === document.activeElement), "the new memo's text to take the focus");
      await page.keyboard.type(`${TEXT.en.first}\n${TEXT.en.rest}`);

      // Reloading before the memo was ever saved: the text comes back.
      await page.reload();
      await page.locator(".memo-body-input").waitFor({ timeout: T });
      await waitFor(async () => (await page.locator(".memo-body-input").inputValue()).includes("every morning"), "the typed text after the reload");
      assert.equal((await page.locator(".memo-notice").textContent()).trim(), "Unsaved text restored.");
      assert.deepEqual((await gateway.api("/api/memos")).memos, [], "nothing was saved by typing");
      await page.keyboard.type(" More."); // still editable where it was left off
      await screenshot(page, "memos-draft-restored-en-light");

      // Leaving the editor saves and finalises it; the list shows it.
      await page.locator('.sidebar-tab[data-tab="todo"]').click();
      await waitFor(async () => (await gateway.api("/api/memos")).memos.length === 1, "the memo to be saved");
      const [saved] = (await gateway.api("/api/memos")).memos;
      const { content } = await gateway.api(`/api/memos/${encodeURIComponent(saved.filename)}`);
      assert.match(content, /#garden More\.\s*$/);
      await openMemos(page);
      const entry = page.locator(".memo-list .memo-item", { hasText: "Greenhouse" });
      await entry.waitFor({ timeout: T });
      // Entering the tab opened the first memo for reading.
      await page.locator(".memo-read").waitFor({ timeout: T });
      assert.equal(await page.locator(".memo-read strong").textContent(), "every morning");
      assert.deepEqual(await page.locator(".memo-tag").allTextContents(), ["#garden"]);
      await shots(page, "memos-reading-en");

      // Found by a word of its text, and by a related word it does not contain.
      const search = page.locator(".memo-search-input");
      await search.fill("seedlings");
      await waitFor(async () => (await page.locator(".memo-list:not(.memo-related) .memo-item").count()) === 1, "the text match");
      await search.fill("greenhouses");
      await page.locator(".memo-related .memo-item", { hasText: "Greenhouse" }).waitFor({ timeout: T });
      assert.equal(await page.locator(".memo-list:not(.memo-related) .memo-item").count(), 0);
      assert.equal((await page.locator(".memo-related-heading").textContent()).trim(), "Related");
      await shots(page, "memos-related-en");
      await page.locator(".memo-search-clear").click();

      // The PDF: made from the menu, its path shown and the file there.
      await page.locator(".memo-menu-btn").click();
      await page.locator('.memo-menu-item[data-action="pdf"]').click();
      const path = page.locator(".memo-pdf-path");
      await path.waitFor({ timeout: 20_000 });
      const pdf = (await path.textContent()).trim();
      assert.match(pdf, /\.pdf$/);
      assert.ok(existsSync(pdf), `the PDF exists at ${pdf}`);
      assert.equal(await page.locator(".memo-error").count(), 0);
      await screenshot(page, "memos-pdf-en-light");
    });
  });

  test("Ctrl+S saves a new memo at once and says so; unsaved text says it is unsaved", async () => {
    await withMainWindow(browser, { name: "memos-save-key", viewport: WINDOW }, async ({ page, gateway }) => {
      await openMemos(page);
      await page.locator(".memo-new-btn").click();
      const body = page.locator(".memo-body-input");
      await waitFor(() => body.evaluate((el) => el === document.activeElement), "the new memo's text to take the focus");
      await page.keyboard.type("Seed order\n\nBasil and thyme.");
      const status = page.locator(".memo-status");
      await waitFor(async () => (await status.textContent())?.trim() === "Not saved", "the unsaved mark");
      await page.keyboard.press("Control+s");
      await waitFor(async () => (await gateway.api("/api/memos")).memos.length === 1, "the memo to be saved by Ctrl+S");
      await waitFor(async () => (await status.textContent())?.trim() === "Saved", "the saved mark");
      assert.equal(await body.evaluate((el) => el === document.activeElement), true, "still writing");
      // Typed on: unsaved again until saved (by the pause or by the key).
      await page.keyboard.type(" Mint.");
      await page.keyboard.press("Control+s");
      await waitFor(async () => {
        const [memo] = (await gateway.api("/api/memos")).memos;
        return (await gateway.api(`/api/memos/${encodeURIComponent(memo.filename)}`)).content.includes("thyme. Mint.");
      }, "the second save");
      await waitFor(async () => (await status.textContent())?.trim() === "Saved", "the saved mark again");
      assert.equal((await gateway.api("/api/memos")).memos.length, 1, "one memo, saved twice");
    });
  });

  test("by keyboard alone: open, edit, retitle and delete a memo", async () => {
    await withMainWindow(browser, { name: "memos-keyboard", viewport: WINDOW }, async ({ page, gateway }) => {
      await gateway.api("/api/memos", { method: "POST", body: { filename: "Keys", content: "First line\n\n#kb\n" } });
      await gateway.api("/api/memos", { method: "POST", body: { filename: "Other", content: "Other memo\n" } });
      await openMemos(page);
      await page.locator(".memo-new-btn").focus();
      await page.keyboard.press("Tab"); // the search box
      await page.keyboard.type("first");
      await page.keyboard.press("Tab"); // the clear button
      await page.keyboard.press("Tab"); // the one entry left
      await page.keyboard.press("Enter");
      const read = page.locator(".memo-read");
      await read.waitFor({ timeout: T });

      // Reading view → edit with Enter, back with Escape (which saves).
      await read.focus();
      await page.keyboard.press("Enter");
      const body = page.locator(".memo-body-input");
      await waitFor(() => body.evaluate((el) => el === document.activeElement), "the text area to take the focus");
      await page.keyboard.press("Control+End");
      await page.keyboard.type(" and more");
      await page.keyboard.press("Escape");
      await read.waitFor({ timeout: T });
      await waitFor(async () => (await gateway.api("/api/memos/Keys.md")).content === "First line and more\n\n#kb\n", "the edit to be saved");

      // The title: Enter on the heading, type, Enter.
      await page.locator(".memo-title").focus();
      await page.keyboard.press("Enter");
      await page.locator(".memo-title-input").waitFor({ timeout: T });
      await page.keyboard.press("Control+A");
      await page.keyboard.type('Keys "quoted"');
      await page.keyboard.press("Enter");
      await waitFor(
        async () => (await gateway.api("/api/memos/Keys.md")).content.startsWith('---\ntitle: "Keys \\"quoted\\""\n---\n\nFirst line and more'),
        "the title in the front matter",
      );
      assert.equal((await page.locator(".memo-title").textContent()).trim(), 'Keys "quoted"');

      // The menu: Enter opens it on its first entry, arrows move, Escape closes.
      await page.locator(".memo-menu-btn").focus();
      await page.keyboard.press("Enter");
      await waitFor(() => page.locator('.memo-menu-item[data-action="discuss"]').evaluate((el) => el === document.activeElement), "focus in the menu");
      await page.keyboard.press("ArrowUp");
      await waitFor(() => page.locator('.memo-menu-item[data-action="delete"]').evaluate((el) => el === document.activeElement), "the last entry");
      await page.keyboard.press("Enter");
      await page.locator(".confirm-box").waitFor({ timeout: T });
      await page.keyboard.press("Enter");
      await waitFor(async () => (await gateway.api("/api/memos")).memos.every((m) => m.filename !== "Keys.md"), "the memo to be deleted");
      await waitFor(async () => (await page.locator(".memo-editor").count()) === 0, "the editor to close");
    });
  });

  for (const lang of ["en", "ja"]) {
    for (const [size, options] of [["window", { viewport: WINDOW }], ["phone", PHONE]]) {
      test(`screens: ${lang}, ${size}`, async () => {
        await withMainWindow(browser, { lang, name: `memos-${lang}-${size}`, ...options }, async ({ page, gateway }) => {
          const text = TEXT[lang];
          await gateway.api("/api/memos", { method: "POST", body: { filename: "Shopping", content: "Milk, eggs and bread\n" } });
          await gateway.api("/api/memos", { method: "POST", body: { filename: text.first.slice(2), content: `${text.first}\n\n${text.rest}\n` } });
          if (size === "phone") await page.locator(".menu-toggle").click();
          await openMemos(page);
          await page.locator(".memo-item").first().waitFor({ timeout: T });
          await page.locator(".memo-pin").first().click();
          await page.locator(".memo-pin.pinned").waitFor({ timeout: T });
          if (size === "phone") {
            await page.waitForTimeout(400);
            await shots(page, `memos-list-${lang}-${size}`);
          }
          await page.locator(".memo-open", { hasText: text.first.slice(2) }).click();
          await page.locator(".memo-read").waitFor({ timeout: T });
          await page.waitForTimeout(400);
          await shots(page, `memos-editor-${lang}-${size}`);
          await page.locator(".memo-menu-btn").click();
          await shots(page, `memos-menu-${lang}-${size}`);
        });
      });
    }
  }
});
