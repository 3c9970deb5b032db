// The To-do tab against the stand-in gateway, with the gateway's clock and
// the page's clock fixed to Wednesday 9 December 2026, 10:00: repeating
// to-dos typed in words get their rule and first date, and completing one
// moves it to its next date. Keyboard-only editing, the phone drawer, and
// screenshots at the window's and a phone's size, light and dark, en and ja.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { launchChromium, requireBuiltInterface, screenshot, skipReason, startGateway, waitFor } from "./fixture.mjs";

const T = 8_000;
const NOW = new Date(2026, 11, 9, 10, 0);
const WINDOW = { width: 980, height: 640 };
const PHONE = { viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true };
let browser;

/** A gateway and a main window whose clocks both read NOW, on the To-do tab. */
async function withTodoTab({ lang = "en", colorScheme = "light", viewport = WINDOW, ...options }, body) {
  const gateway = await startGateway();
  let context;
  try {
    await gateway.api("/api/_test/clock", { method: "POST", body: { epoch_ms: NOW.getTime() } });
    await gateway.skipFirstRun();
    context = await browser.newContext({ colorScheme, viewport, ...options });
    const page = await context.newPage();
    const errors = [];
    page.on("pageerror", (error) => errors.push(error.message));
    await page.clock.setFixedTime(NOW);
    await page.goto(`${gateway.origin}/?token=${gateway.token}&lang=${lang}`);
    const composer = page.locator(".compose-input");
    await waitFor(() => composer.isEnabled(), "the chat composer (live channel up)", T);
    if (options.isMobile) await page.locator(".menu-toggle").click();
    await page.locator('.sidebar-tab[data-tab="todo"]').click();
    await page.locator(".todo-pane").waitFor({ timeout: T });
    // On a phone, picking a filter closes the drawer over the list.
    if (options.isMobile) {
      await page.locator('.todo-nav[data-filter="upcoming"]').click();
      await waitFor(async () => !(await page.locator(".layout").getAttribute("class")).includes("sidebar-open"), "the drawer to close");
    }
    await body({ page, gateway });
    assert.deepEqual(errors, [], "page errors");
  } finally {
    await context?.close().catch(() => {});
    await gateway.stop();
  }
}

const visible = (page, selector) => page.locator(`.todo-list:not(.todo-list-off) ${selector}`);

/** The day header each shown row stands under, as [header, title] pairs. */
function rowsByDay(page) {
  return page.evaluate(() => {
    const list = document.querySelector(".todo-list:not(.todo-list-off)");
    return [...list.querySelectorAll(".todo-row")].map((row) => [
      row.closest(".todo-section")?.querySelector(".todo-section-header")?.textContent ?? "",
      row.querySelector(".todo-row-title")?.textContent ?? "",
    ]);
  });
}

async function addTodo(page, text) {
  const input = page.locator(".todo-composer-input");
  await input.fill(text);
  await input.press("Enter");
  await waitFor(async () => (await input.inputValue()) === "", `"${text}" to be accepted`, T);
}

describe("the To-do tab", { skip: skipReason() }, () => {
  before(async () => {
    requireBuiltInterface();
    browser = await launchChromium();
  });
  after(async () => browser?.close());

  test("repeats typed in words get their rule and date; completing one moves it on", async () => {
    await withTodoTab({}, async ({ page, gateway }) => {
      const input = page.locator(".todo-composer-input");
      await input.fill("毎週月曜 ゴミ出し");
      assert.equal(await page.locator(".todo-composer-mark").textContent(), "毎週月曜");
      assert.equal(await page.locator(".todo-composer-next").textContent(), "Dec 14");
      assert.equal(await page.locator(".todo-composer-rule").textContent(), "every Mon");
      await input.press("Enter");
      await waitFor(async () => (await input.inputValue()) === "", "the first to-do to be accepted", T);

      await input.fill("every weekday standup");
      assert.equal(await page.locator(".todo-composer-rule").textContent(), "weekdays");
      assert.equal(await page.locator(".todo-composer-next").textContent(), "Today");
      await screenshot(page, "todo-composer-repeat-en");
      await input.press("Enter");

      await waitFor(async () => (await rowsByDay(page)).length === 2, "both rows", T);
      assert.deepEqual(await rowsByDay(page), [
        ["Dec 9 (Wed)", "standup"],
        ["Dec 14 (Mon)", "ゴミ出し"],
      ]);
      const recur = await visible(page, ".todo-row-recur").allTextContents();
      assert.deepEqual(recur.map((s) => s.trim()), ["weekdays", "every Mon"]);
      const stored = (await gateway.api("/api/todos")).items;
      assert.deepEqual(
        stored.map((t) => [t.text, t.recur, new Date(t.due).getTime()]).sort(),
        [
          ["standup", "weekly:MON,TUE,WED,THU,FRI", new Date(2026, 11, 9, 12).getTime()],
          ["ゴミ出し", "weekly:MON", new Date(2026, 11, 14, 12).getTime()],
        ].sort(),
      );

      // Done today: the stand-up moves to tomorrow, a done copy goes to Done.
      await visible(page, '.todo-row:has-text("standup") .todo-check').click();
      await waitFor(
        async () => JSON.stringify(await rowsByDay(page)) === JSON.stringify([["Dec 10 (Thu)", "standup"], ["Dec 14 (Mon)", "ゴミ出し"]]),
        "the stand-up on Thursday",
        T,
      ).catch(async (error) => {
        error.message += `\nrows: ${JSON.stringify(await rowsByDay(page))}\nstored: ${JSON.stringify((await gateway.api("/api/todos")).items)}`;
        throw error;
      });
      assert.equal(await page.locator('.todo-nav[data-filter="done"] .todo-nav-count').textContent(), "1");
      await screenshot(page, "todo-scheduled-en");
      await page.locator('.todo-nav[data-filter="done"]').click();
      assert.deepEqual(await visible(page, ".todo-row-title").allTextContents(), ["standup"]);
    });
  });

  test("works from the keyboard alone: add, edit in place, the row menu", async () => {
    await withTodoTab({}, async ({ page }) => {
      await page.locator(".todo-composer-input").focus();
      await page.keyboard.type("write the report");
      await page.keyboard.press("Enter");
      const title = visible(page, ".todo-row-title");
      await title.first().waitFor({ timeout: T });
      await title.first().focus();
      await page.keyboard.press("Enter");
      const edit = page.locator(".todo-row-title-input");
      await edit.waitFor({ timeout: T });
      assert.equal(await edit.evaluate((el) => el === document.activeElement), true);
      await page.keyboard.press("End");
      await page.keyboard.type(" today");
      await page.keyboard.press("Enter");
      await waitFor(async () => (await title.first().textContent()) === "write the report today", "the edited text", T);

      // Tab from the text reaches the date chip, then the row menu.
      await title.first().focus();
      await page.keyboard.press("Tab");
      assert.ok(await page.evaluate(() => document.activeElement.matches(".todo-row-due.todo-row-chip")), "the date chip has the focus");
      await page.keyboard.press("Enter");
      await page.locator(".datepicker-popover .datepicker").waitFor({ timeout: T });
      await page.keyboard.press("Escape");
      await waitFor(async () => (await page.locator(".datepicker").count()) === 0, "the picker to close", T);
      await page.keyboard.press("Tab");
      await page.keyboard.press("Enter");
      await page.locator(".todo-menu").waitFor({ timeout: T });
      assert.equal(await page.evaluate(() => document.activeElement.textContent), "Add note");
      await page.keyboard.press("Enter");
      const note = page.locator(".todo-row-note-input");
      await note.waitFor({ timeout: T });
      await waitFor(() => note.evaluate((el) => el === document.activeElement), "the note field to take the focus", T);
      await page.keyboard.type("two pages");
      await page.keyboard.press("Control+Enter");
      await visible(page, ".todo-row-note").waitFor({ timeout: T });
      assert.equal(await visible(page, ".todo-row-note").textContent(), "two pages");
    });
  });

  for (const lang of ["en", "ja"]) {
    for (const colorScheme of ["light", "dark"]) {
      test(`looks right (${lang}, ${colorScheme}) in the window and on a phone`, async () => {
        await withTodoTab({ lang, colorScheme }, async ({ page, gateway }) => {
          // One overdue and one timed to-do, as the agent would add them; the tab shows them when opened again.
          const yesterday = new Date(2026, 11, 8, 12).toISOString();
          await gateway.api("/api/skill/todo-add", { method: "POST", body: { args: { text: "Return the library books", due: yesterday } } });
          await gateway.api("/api/skill/todo-add", { method: "POST", body: { args: { text: "Call the dentist", due: new Date(2026, 11, 10, 9, 30).toISOString() } } });
          await page.locator('.sidebar-tab[data-tab="chat"]').click();
          await page.locator('.sidebar-tab[data-tab="todo"]').click();
          for (const text of ["毎週月曜 ゴミ出し", "every weekday standup", "Buy a birthday present for Mika"]) await addTodo(page, text);
          await page.locator(".todo-composer-input").fill("隔週金曜 定例の資料");
          await waitFor(async () => (await rowsByDay(page)).length === 5, "five scheduled rows", T);
          await screenshot(page, `todo-window-${lang}-${colorScheme}`);
          await visible(page, ".todo-row-menu-btn").first().click();
          await screenshot(page, `todo-menu-${lang}-${colorScheme}`);
        });
        await withTodoTab({ lang, colorScheme, ...PHONE }, async ({ page }) => {
          await addTodo(page, "毎週月曜 ゴミ出し");
          await addTodo(page, "Buy milk");
          await page.locator(".menu-toggle").click();
          await page.locator('.todo-nav[data-filter="upcoming"]').click();
          await waitFor(async () => !(await page.locator(".layout").getAttribute("class")).includes("sidebar-open"), "the drawer to close");
          await page.waitForTimeout(300);
          await screenshot(page, `todo-phone-${lang}-${colorScheme}`);
        });
      });
    }
  }
});
