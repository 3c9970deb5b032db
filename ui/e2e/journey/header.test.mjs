// The chat header and the Chats sidebar at the default 980×640 window and on a
// phone: a readable title, the "⋯" menu by keyboard, renaming from the header
// and from a thread row, history search hits, and the way back from Columns.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { answerLine, launchChromium, requireBuiltInterface, screenshot, send, skipReason, waitFor, withMainWindow } from "./fixture.mjs";

const T = 5_000;
const WINDOW = { viewport: { width: 980, height: 640 } };
const PHONE = { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true };
const LONG_TITLE = "Quarterly planning for the farmers market stall, with suppliers and prices";
let browser;

/** Sends a message and waits until its answer has finished. */
async function converse(page, composer, text) {
  const answers = page.locator(".line-assistant:not(.line-streaming)");
  const before = await answers.count();
  await send(composer, text);
  await waitFor(async () => (await answers.count()) > before, `the answer to "${text}"`);
  await page.locator(".pending").waitFor({ state: "detached", timeout: T });
}

const width = (locator) => locator.evaluate((el) => el.getBoundingClientRect().width);
const focusedClass = (page) => page.evaluate(() => document.activeElement?.className ?? "");
const headerTitle = (page) => page.locator(".chat-main-header .chat-title-text");

/** Renames the shown conversation from the header and waits for the header to follow. */
async function renameFromHeader(page, title) {
  await page.locator(".chat-main-header .chat-title").click();
  const field = page.locator(".chat-title-input");
  await field.waitFor({ timeout: T });
  await field.fill(title);
  await field.press("Enter");
  await waitFor(async () => (await headerTitle(page).textContent()) === title, "the header to show the new title");
}

describe("chat header and history", { skip: skipReason() }, () => {
  before(async () => {
    requireBuiltInterface();
    browser = await launchChromium();
  });
  after(async () => browser?.close());

  for (const lang of ["en", "ja"]) {
    test(`at 980×640 the title keeps the header's room and the "⋯" menu works by keyboard (${lang})`, async () => {
      await withMainWindow(browser, { ...WINDOW, lang, name: `header-${lang}` }, async ({ page, composer }) => {
        await converse(page, composer, "Plan the market stall");
        const header = page.locator(".chat-main-header");

        // The rename field has room to edit in.
        await page.locator(".chat-main-header .chat-title").click();
        const field = page.locator(".chat-title-input");
        await field.waitFor({ timeout: T });
        const fieldShare = (await width(field)) / (await width(header));
        assert.ok(fieldShare >= 0.4, `rename field takes ${(fieldShare * 100).toFixed(0)}% of the header`);
        await field.press("Escape");
        await renameFromHeader(page, LONG_TITLE);

        const titleShare = (await width(page.locator(".chat-main-header .chat-title"))) / (await width(header));
        assert.ok(titleShare >= 0.4, `title takes ${(titleShare * 100).toFixed(0)}% of the header`);
        assert.ok(await page.locator(".chat-main-header .columns-open").isVisible(), "Columns stays in the header");
        assert.ok(!(await page.locator(".conversation-actions-wide").isVisible()), "the action buttons are collapsed");
        await screenshot(page, `header-980-${lang}`);

        // Enter opens the menu on its first item; arrows move and wrap; Tab reaches the model select.
        const more = page.locator(".chat-actions-more");
        await more.focus();
        await page.keyboard.press("Enter");
        await waitFor(async () => (await focusedClass(page)).includes("chat-action-proposal"), "the first item to take focus");
        const items = await page.locator(".chat-actions-popover [role=menuitem]").allTextContents();
        assert.equal(items.length, 3, `menu items: ${items}`);
        await page.keyboard.press("ArrowDown");
        assert.match(await focusedClass(page), /chat-action-memo/);
        await page.keyboard.press("ArrowUp");
        await page.keyboard.press("ArrowUp");
        assert.match(await focusedClass(page), /chat-action-memory/);
        assert.equal(await page.locator(".chat-actions-popover select").count(), 1, "the model select is in the menu");
        await page.keyboard.press("Tab");
        assert.equal(await page.evaluate(() => document.activeElement?.tagName), "SELECT");
        await screenshot(page, `header-980-${lang}-menu`);
        await page.keyboard.press("Escape");
        await page.locator(".chat-actions-popover").waitFor({ state: "detached", timeout: T });
        assert.match(await focusedClass(page), /chat-actions-more/, "focus is back on the menu button");

        // Space opens it too; Tab past the end leaves and closes it.
        await page.keyboard.press(" ");
        await waitFor(async () => (await focusedClass(page)).includes("chat-action-proposal"), "Space to open the menu");
        for (let i = 0; i < 4; i += 1) await page.keyboard.press("Tab");
        await page.locator(".chat-actions-popover").waitFor({ state: "detached", timeout: T });

        // Choosing an item by keyboard runs it: the memo prompt opens.
        await more.focus();
        await page.keyboard.press("Enter");
        await waitFor(async () => (await focusedClass(page)).includes("chat-action-proposal"), "the menu to open again");
        await page.keyboard.press("ArrowDown");
        await page.keyboard.press("Enter");
        await page.locator(".chat-actions-popover").waitFor({ state: "detached", timeout: T });
        const dialog = page.getByRole("dialog");
        await dialog.waitFor({ timeout: T });
        await page.keyboard.press("Escape");
        await dialog.waitFor({ state: "detached", timeout: T });
      });
    });
  }

  test("a thread row's menu renames the conversation in place", async () => {
    await withMainWindow(browser, { ...WINDOW, name: "row-rename" }, async ({ gateway, page, composer }) => {
      await converse(page, composer, "Groceries for the week");
      const row = page.locator(".thread-item", { hasText: "Groceries for the week" });
      await row.hover();
      await row.locator(".thread-menu-btn").click();
      const entries = await row.locator("[role=menuitem]").allTextContents();
      assert.deepEqual(entries, ["Rename thread", "Copy conversation", "Delete"]);
      await row.getByRole("menuitem", { name: "Rename thread" }).click();
      const field = page.locator(".thread-rename-input");
      assert.equal(await field.inputValue(), "Groceries for the week");
      assert.ok(await field.evaluate((el) => el === document.activeElement), "the field has the focus");
      await screenshot(page, "row-rename-980");
      await field.fill("Weekly shop");
      await field.press("Enter");
      await page.locator(".thread-item .thread-title", { hasText: "Weekly shop" }).waitFor({ timeout: T });
      await waitFor(async () => (await headerTitle(page).textContent()) === "Weekly shop", "the header to follow");
      const listed = (await gateway.api("/api/threads")).threads.map((thread) => thread.title);
      assert.deepEqual(listed, ["Weekly shop"]);
      await waitFor(
        async () => (await focusedClass(page)).includes("thread-open"),
        "the renamed row to keep the focus",
      );
    });
  });

  test("search hits read like the chat, open at their line, and Escape clears the search", async () => {
    await withMainWindow(browser, { ...WINDOW, name: "search" }, async ({ page, composer }) => {
      await converse(page, composer, "Remember the **apricot** jam and `jar` sizes");
      for (const filler of ["Filler one about weather", "Filler two about trains", "Filler three about books", "Filler four about music"]) {
        await converse(page, composer, filler);
      }
      await page.locator(".new-thread-btn").click();
      await converse(page, composer, "Something else entirely");

      const search = page.locator(".thread-search-input");
      await search.fill("apricot");
      const hits = page.locator(".search-hit");
      await waitFor(async () => (await hits.count()) === 2, "two hits");
      // The gateway orders hits; each reads its speaker like the chat does.
      assert.deepEqual((await page.locator(".hit-role").allTextContents()).sort(), ["Agent", "You"]);
      for (const snippet of await page.locator(".hit-snippet").allTextContents()) {
        assert.match(snippet, /apricot jam and jar sizes/);
        assert.doesNotMatch(snippet, /[*`]/);
      }
      await screenshot(page, "search-980");

      // The user's line is far above the end; opening the hit brings it to view, marked.
      await hits.filter({ has: page.locator(".hit-role-user") }).click();
      // The mark lasts a moment only: read the line in the frame it shows.
      const marked = await (
        await page.waitForFunction(
          () => {
            const el = document.querySelector(".line.line-search-hit");
            if (!el) return null;
            const area = el.closest(".chat-messages").getBoundingClientRect();
            const box = el.getBoundingClientRect();
            return { text: el.textContent, shown: box.top >= area.top && box.bottom <= area.bottom };
          },
          null,
          { timeout: T },
        )
      ).jsonValue();
      assert.match(marked.text, /apricot/);
      assert.ok(marked.shown, "the marked line is inside the message area");
      await screenshot(page, "search-opened-980");
      await page.locator(".line.line-search-hit").waitFor({ state: "detached", timeout: T });

      // Escape empties the search and brings back the grouped list.
      await search.focus();
      await page.keyboard.press("Escape");
      assert.equal(await search.inputValue(), "");
      await page.locator(".thread-group").first().waitFor({ timeout: T });

      // From a week on, a hit shows the platform's date for the page's language
      // (the page reloaded ten days later).
      await page.clock.setFixedTime(Date.now() + 10 * 86_400_000);
      await page.reload();
      await waitFor(() => composer.isEnabled(), "the composer after the reload", 8_000);
      await search.fill("apricot");
      await waitFor(async () => (await hits.count()) === 2, "the hits again");
      const expected = await page.evaluate(() => {
        const today = new Date();
        return new Intl.DateTimeFormat(document.documentElement.lang).format(today.getTime() - 10 * 86_400_000);
      });
      await waitFor(
        async () => (await page.locator(".hit-time").allTextContents()).every((text) => text === expected),
        `hit dates ${expected}`,
      );
    });
  });

  test("Columns leads to a view with a way back, by its button and by Escape", async () => {
    await withMainWindow(browser, { ...WINDOW, name: "columns" }, async ({ page, composer }) => {
      await converse(page, composer, "Keep this conversation");
      for (const leave of ["button", "Escape"]) {
        await page.locator(".chat-main-header .columns-open").click();
        const back = page.locator(".columns-back");
        await back.waitFor({ timeout: T });
        if (leave === "button") {
          await screenshot(page, "columns-980");
          await back.click();
        } else {
          await page.keyboard.press("Escape");
        }
        await answerLine(page, 'You said: "Keep this conversation').waitFor({ timeout: T });
        // back on the main window, which keeps its place (the conversation) in the address
        assert.match(await page.evaluate(() => location.hash), /^#\/chat\/desktop-/);
        assert.equal(await headerTitle(page).textContent(), "Keep this conversation");
      }
    });
  });

  test("on a phone the title stays readable and the menu holds the actions", async () => {
    await withMainWindow(browser, { ...PHONE, lang: "ja", name: "header-phone" }, async ({ page, composer }) => {
      await composer.fill("Plan the market stall");
      await page.locator(".compose-send").click();
      await answerLine(page, "と受け取りました").waitFor({ timeout: T });
      await renameFromHeader(page, LONG_TITLE);
      const share = (await width(page.locator(".chat-main-header .chat-title"))) / (await width(page.locator(".chat-main-header")));
      assert.ok(share >= 0.4, `title takes ${(share * 100).toFixed(0)}% of the header`);
      await screenshot(page, "header-phone-ja");
      await page.locator(".chat-actions-more").click();
      await page.locator(".chat-actions-popover").waitFor({ timeout: T });
      assert.equal(await page.locator(".chat-actions-popover [role=menuitem]").count(), 3);
      await screenshot(page, "header-phone-ja-menu");
    });
  });
});
