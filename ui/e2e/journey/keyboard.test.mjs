// The keyboard alone through the kit's menus, tab lists and pop-overs, one of
// each kind in every area that has one.
//
// Menus: Enter or Space on the focused "⋯" button opens the list on its first
// item, ArrowDown moves to the next, Escape closes it and gives the focus back
// to the button. The chat list's menu goes further: the arrows wrap, End, and
// the confirmation its delete item opens keeps Tab inside itself and gives the
// focus back when cancelled. The to-do menu's project sub-menu opens with
// ArrowRight, closes with ArrowLeft, and a choice made in it closes the whole
// menu. Tab lists: the arrows, Home and End move the choice with the focus
// (wrapping at the ends), the chosen tab's panel shows, and Tab leaves the list.
// A pop-over (a to-do's date picker): Enter on its chip opens it with the
// focus inside, Escape closes it and gives the focus back to the chip.
//
// Areas with none of these parts: the board, a task, the diary and the grow
// view; no area but the to-dos has a pop-over, and only projects, schedules
// and settings have tab lists.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { launchChromium, requireBuiltInterface, send, skipReason, waitFor, withMainWindow } from "./fixture.mjs";
import { connectProject, makeRepo } from "./agentWork.mjs";

const T = 5_000;
const WINDOW = { viewport: { width: 980, height: 640 }, lang: "en" };
let browser;
const cleanups = [];

const focused = (page) =>
  page.evaluate(() => {
    const el = document.activeElement;
    return { text: el?.textContent?.trim() ?? "", role: el?.getAttribute("role") ?? "", cls: el?.className ?? "" };
  });

const focusIsOn = (locator) => locator.evaluate((el) => el === document.activeElement);

async function openSettings(page, section) {
  await page.locator('.sidebar-tab[data-tab="settings"]').click();
  await page.locator(`.settings-index-item[data-section='${section}']`).click();
}

async function openSchedules(page) {
  await openSettings(page, "skills");
  await page.locator(".main-panel .schedule-open-btn").or(page.locator(".main-panel").getByRole("button", { name: "Schedules", exact: true })).first().click();
  await page.locator(".schedules-panel").waitFor({ timeout: T });
}

async function addTodo(page, text) {
  await page.locator('.sidebar-tab[data-tab="todo"]').click();
  await page.locator(".todo-composer-input").fill(text);
  await page.locator(".todo-composer-input").press("Enter");
  await page.locator(".todo-row", { hasText: text }).waitFor({ timeout: T });
}

/** Where the focus is inside an open menu: the item's text, its place among the menu's own items (-1: none), and their number. */
const menuFocus = (page) =>
  page.evaluate(() => {
    const el = document.activeElement;
    const menu = el?.closest("[role=menu]");
    const items = menu ? [...menu.querySelectorAll("[role^=menuitem]")].filter((item) => item.closest("[role=menu]") === menu) : [];
    return { text: el?.textContent?.trim() ?? "", index: items.indexOf(el), count: items.length };
  });

/** Opens the menu of `trigger` with `key`, moves down once, closes it with Escape. */
async function walkMenu(page, trigger, key) {
  await trigger.waitFor({ timeout: T });
  await trigger.focus();
  await page.keyboard.press(key);
  await waitFor(async () => (await menuFocus(page)).index === 0, "the first item to take the focus", T);
  const { count } = await menuFocus(page);
  await page.keyboard.press("ArrowDown");
  const expected = count > 1 ? 1 : 0;
  await waitFor(async () => (await menuFocus(page)).index === expected, `ArrowDown to move to item ${expected + 1} of ${count}`, T);
  await page.keyboard.press("Escape");
  await waitFor(() => page.evaluate(() => !document.querySelector("[role=menu]")), "the menu to close", T);
  await waitFor(() => focusIsOn(trigger), "the focus back on the menu's button", T);
}

/** The chosen tab of the list, when it has the focus: its value and whether its panel shows. */
const tabFocus = (page) =>
  page.evaluate(() => {
    const el = document.activeElement;
    if (el?.getAttribute("role") !== "tab" || el.getAttribute("aria-selected") !== "true") return null;
    // A list whose tabs only set a value (no panels of their own) has no panel to show.
    const panelId = el.getAttribute("aria-controls");
    const panel = panelId ? document.getElementById(panelId) : null;
    return { value: el.getAttribute("data-value"), panelShown: panelId ? !!panel?.checkVisibility() : null };
  });

/** Moves the choice through the tab list `list` with the arrows, Home and End; Tab leaves the list. */
async function walkTabs(page, list) {
  await list.waitFor({ timeout: T });
  const values = await list.locator("[role=tab]").evaluateAll((tabs) => tabs.map((tab) => tab.getAttribute("data-value")));
  assert.ok(values.length > 1, "a list of more than one tab");
  await list.locator("[role=tab][aria-selected=true]").focus();
  await page.keyboard.press("Home");
  const last = values.length - 1;
  for (const [key, at] of [["Home", 0], ["ArrowRight", 1], ["End", last], ["ArrowRight", 0], ["ArrowLeft", last], ["Home", 0]]) {
    await page.keyboard.press(key);
    await waitFor(async () => (await tabFocus(page))?.value === values[at], `${values[at]} chosen and focused after ${key}`, T);
  }
  assert.notEqual((await tabFocus(page)).panelShown, false, "the chosen tab's panel shows");
  await page.keyboard.press("Tab");
  assert.notEqual((await focused(page)).role, "tab", "Tab leaves the list: only the chosen tab is a stop");
}

/** One "⋯" menu of each area that has one: how to reach its button, and the key that opens it. */
const MENUS = [
  {
    area: "chat (the conversation's actions)",
    key: "Space",
    async trigger({ page, composer }) {
      await send(composer, "Plan the market stall");
      await page.locator(".line-assistant:not(.line-streaming)").first().waitFor({ timeout: T });
      return page.locator(".chat-actions-more");
    },
  },
  {
    area: "connections (a project)",
    async trigger({ page, gateway }) {
      await gateway.api("/api/connections/local-project", { method: "POST", body: { label: "Notes site" } });
      await openSettings(page, "projects");
      return page.locator(".conn-project .conn-menu-btn").first();
    },
  },
  {
    area: "settings (a model)",
    async trigger({ page }) {
      await openSettings(page, "models");
      return page.locator(".model-item[data-model='codex'] .model-menu-button");
    },
  },
  {
    area: "columns (a conversation column)",
    async trigger({ page }) {
      await page.evaluate(() => (location.hash = "columns"));
      return page.locator(".conv-column-menu-button").first();
    },
  },
  {
    area: "schedules (a schedule)",
    key: "Space",
    async trigger({ page }) {
      await openSchedules(page);
      return page.locator('.schedule-row[data-schedule-id="diary-daily"] .schedule-menu-btn');
    },
  },
  {
    area: "skills (a skill)",
    async trigger({ page, gateway }) {
      await gateway.api("/api/skill-templates/memo-inbox/import", { method: "POST", body: {} });
      await openSettings(page, "skills");
      await page.locator('.skill-card[data-skill="memo-inbox"]').click();
      return page.locator(".skill-detail .skill-menu");
    },
  },
  {
    area: "memos (a memo)",
    async trigger({ page, gateway }) {
      await gateway.api("/api/memos", { method: "POST", body: { filename: "Keys", content: "First line\n" } });
      await page.locator('.sidebar-tab[data-tab="memo"]').click();
      await page.locator(".memo-list .memo-item").first().click();
      return page.locator(".memo-menu-btn");
    },
  },
  {
    area: "to-dos (a to-do)",
    async trigger({ page }) {
      await addTodo(page, "water the plants");
      return page.locator(".todo-row-menu-btn").first();
    },
  },
];

/** One tab list of each area that has one. */
const TAB_LISTS = [
  {
    area: "settings (the memory documents)",
    async list({ page }) {
      await openSettings(page, "memory");
      return page.getByRole("tablist", { name: "Memory" });
    },
  },
  {
    area: "projects (a project's pages)",
    async list({ page, gateway }) {
      await connectProject(gateway, await makeRepo("keyboard-tabs", cleanups));
      await page.locator('.sidebar-tab[data-tab="projects"]').click();
      return page.locator(".project-tabs");
    },
  },
  {
    area: "schedules (how often a schedule runs)",
    async list({ page }) {
      await openSchedules(page);
      await page.locator('.schedule-row[data-schedule-id="diary-daily"] .schedule-menu-btn').click();
      await page.locator(".schedule-menu-item").first().click();
      return page.locator(".schedule-freq-tabs");
    },
  },
];

describe("keyboard only", { skip: skipReason() }, () => {
  before(async () => {
    requireBuiltInterface();
    browser = await launchChromium();
  });
  after(async () => {
    await browser?.close();
    for (const clean of cleanups.splice(0)) await clean();
  });

  for (const { area, key = "Enter", trigger } of MENUS) {
    test(`the "⋯" menu in ${area}`, async () => {
      await withMainWindow(browser, { ...WINDOW, name: "keyboard-menu" }, async (app) => {
        await walkMenu(app.page, await trigger(app), key);
      });
    });
  }

  for (const { area, list } of TAB_LISTS) {
    test(`the tab list in ${area}`, async () => {
      await withMainWindow(browser, { ...WINDOW, name: "keyboard-tabs" }, async (app) => {
        await walkTabs(app.page, await list(app));
      });
    });
  }

  test("a conversation's menu and the confirmation it opens", async () => {
    await withMainWindow(browser, { viewport: { width: 980, height: 640 }, lang: "en", name: "keyboard" }, async ({ page, composer }) => {
      await send(composer, "Plan the market stall");
      await page.locator(".line-assistant:not(.line-streaming)").first().waitFor({ timeout: T });
      await page.locator(".pending").waitFor({ state: "detached", timeout: T });
      const row = page.locator(".chat-thread").first();
      await row.waitFor({ timeout: T });
      const button = row.locator(".thread-menu-btn");
      await button.focus();

      await page.keyboard.press("Enter");
      await waitFor(async () => (await focused(page)).text === "Rename thread", "the first item to take the focus");
      assert.equal((await focused(page)).role, "menuitem");
      await page.keyboard.press("ArrowUp");
      assert.equal((await focused(page)).text, "Delete", "ArrowUp from the first item wraps to the last");
      assert.match((await focused(page)).cls, /\bdanger\b/, "the delete item is drawn as a danger item");
      await page.keyboard.press("ArrowDown");
      assert.equal((await focused(page)).text, "Rename thread", "ArrowDown from the last item wraps to the first");
      await page.keyboard.press("Escape");
      await page.locator(".chat-thread [role=menu]").waitFor({ state: "detached", timeout: T });
      await waitFor(async () => /thread-menu-btn/.test((await focused(page)).cls), "the focus back on the menu button");

      await page.keyboard.press("Enter");
      await waitFor(async () => (await focused(page)).text === "Rename thread", "the menu to open again");
      await page.keyboard.press("End");
      assert.equal((await focused(page)).text, "Delete");
      await page.keyboard.press("Enter");
      const dialog = page.getByRole("alertdialog");
      await dialog.waitFor({ timeout: T });
      assert.ok(await dialog.evaluate((el) => el.contains(document.activeElement)), "the confirmation takes the focus");
      for (let i = 0; i < 3; i += 1) {
        await page.keyboard.press("Tab");
        assert.ok(await dialog.evaluate((el) => el.contains(document.activeElement)), "Tab stays inside the confirmation");
      }
      await page.keyboard.press("Escape");
      await dialog.waitFor({ state: "detached", timeout: T });
      assert.equal(await page.locator(".chat-thread").count(), 1, "nothing was deleted");
      await waitFor(async () => /thread-menu-btn/.test((await focused(page)).cls), "the focus back on the menu button after the confirmation");
    });
  });

  test("a to-do's date picker pop-over", async () => {
    await withMainWindow(browser, { viewport: { width: 980, height: 640 }, lang: "en", name: "keyboard-popover" }, async ({ page }) => {
      await page.locator('.sidebar-tab[data-tab="todo"]').click();
      await page.locator(".todo-composer-input").focus();
      await page.keyboard.type("water the plants today");
      await page.keyboard.press("Enter");
      const chip = page.locator(".todo-row-due").first();
      await chip.waitFor({ timeout: T });
      await chip.focus();
      await page.keyboard.press("Enter");
      await waitFor(
        () => page.evaluate(() => !!document.activeElement?.closest(".datepicker-popover")),
        "the focus inside the pop-over",
        T,
      );
      await page.keyboard.press("Escape");
      await page.locator(".datepicker").waitFor({ state: "detached", timeout: T });
      await waitFor(async () => /todo-row-due/.test((await focused(page)).cls), "the focus back on the chip", T);
    });
  });

  test("the to-do menu's project sub-menu", async () => {
    await withMainWindow(browser, { ...WINDOW, name: "keyboard-submenu" }, async ({ page, gateway }) => {
      const projectId = await connectProject(gateway, await makeRepo("keyboard-sub", cleanups));
      await addTodo(page, "file the garden plans");
      const button = page.locator(".todo-row-menu-btn").first();
      await button.focus();
      await page.keyboard.press("Enter");
      await waitFor(async () => (await menuFocus(page)).index === 0, "the menu open on its first item", T);
      const sub = page.locator(".todo-menu-project");
      for (let i = 0; i < 6 && !(await focusIsOn(sub)); i += 1) await page.keyboard.press("ArrowDown");
      assert.ok(await focusIsOn(sub), "the arrows reach the project item");
      await page.keyboard.press("ArrowRight");
      await waitFor(async () => (await focused(page)).role === "menuitemradio", "the sub-menu open on its first choice", T);
      assert.equal((await focused(page)).text, "No project");
      await page.keyboard.press("ArrowLeft");
      await waitFor(() => focusIsOn(sub), "ArrowLeft back on the sub-menu's item", T);
      assert.equal(await page.locator("[role=menuitemradio]").count(), 0, "the sub-menu closed");
      await page.keyboard.press("ArrowRight");
      await waitFor(async () => (await focused(page)).role === "menuitemradio", "the sub-menu open again", T);
      await page.keyboard.press("ArrowDown");
      await page.keyboard.press("Enter");
      await waitFor(() => page.evaluate(() => !document.querySelector("[role=menu]")), "the whole menu to close", T);
      await waitFor(() => focusIsOn(button), "the focus back on the menu's button", T);
      await waitFor(async () => (await gateway.api("/api/todos")).items[0]?.project_connection_id === projectId, "the project linked", T);
    });
  });
});
