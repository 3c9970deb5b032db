// The keyboard alone through the chat list's "⋯" menu and the confirmation
// it leads to: the menu opens on its first item, arrows move and wrap,
// Escape gives the focus back to its button; the confirmation keeps Tab
// inside itself, starts on its own button, and Escape cancels it with
// nothing deleted and the focus back where it was. A tab list (the memory
// documents): the arrows and Home/End move the choice with the focus, and Tab
// leaves the list for the chosen document. A pop-over (a to-do's date
// picker): Enter on its chip opens it with the focus inside, Escape closes it
// and gives the focus back to the chip.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { launchChromium, requireBuiltInterface, send, skipReason, waitFor, withMainWindow } from "./fixture.mjs";

const T = 5_000;
let browser;

const focused = (page) =>
  page.evaluate(() => {
    const el = document.activeElement;
    return { text: el?.textContent?.trim() ?? "", role: el?.getAttribute("role") ?? "", cls: el?.className ?? "" };
  });

describe("keyboard only", { skip: skipReason() }, () => {
  before(async () => {
    requireBuiltInterface();
    browser = await launchChromium();
  });
  after(async () => browser?.close());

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

  test("the memory documents' tab list", async () => {
    await withMainWindow(browser, { viewport: { width: 980, height: 640 }, lang: "en", name: "keyboard-tabs" }, async ({ page }) => {
      await page.locator('.sidebar-tab[data-tab="settings"]').click();
      await page.locator(".settings-index-item[data-section='memory']").click();
      const list = page.getByRole("tablist", { name: "Memory" });
      await list.waitFor({ timeout: T });
      await list.locator("[role=tab][aria-selected=true]").focus();
      const chosen = () =>
        page.evaluate(() => {
          const el = document.activeElement;
          return el?.getAttribute("role") === "tab" && el.getAttribute("aria-selected") === "true" ? el.getAttribute("data-value") : null;
        });
      for (const [key, value] of [["ArrowRight", "user"], ["End", "decisions"], ["ArrowRight", "soul"], ["ArrowLeft", "decisions"], ["Home", "soul"], ["ArrowRight", "user"]]) {
        await page.keyboard.press(key);
        await waitFor(async () => (await chosen()) === value, `${value} chosen and focused after ${key}`);
      }
      assert.equal(await page.locator(".settings-profile-editor[data-target='user']").isVisible(), true);
      assert.equal(await page.locator(".settings-profile-editor[data-target='soul']").isVisible(), false);
      await page.keyboard.press("Tab");
      const after = await focused(page);
      assert.notEqual(after.role, "tab", "Tab leaves the list: only the chosen tab is a stop");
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
});
