// Overlays and dialogs against the stand-in gateway, at the default window
// size: the expanded artifact covers the window and closes with ✕ and
// Escape (also pressed inside its frame); dialogs keep Tab inside, leave the
// page behind them inert and give the focus back where it came from.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { answerLine, launchChromium, requireBuiltInterface, screenshot, send, skipReason, withMainWindow } from "./fixture.mjs";

const T = 5_000;
const WINDOW = { viewport: { width: 980, height: 640 } };
// A 2×2 PNG for the image attachment.
const PNG = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAYAAABytg0kAAAAFElEQVR4nGP4z8DwHwyBNAMDAwMAKpIG+k2KsSQAAAAASUVORK5CYII=",
  "base64",
);
let browser;

/** A description of the focused element: its class list, or its tag. */
const focusedClass = (page) => page.evaluate(() => document.activeElement?.className || document.activeElement?.tagName);

/** Presses Tab (or Shift+Tab) `times` times and returns whether the focus stayed inside `selector` each time. */
async function tabStaysInside(page, selector, times, key = "Tab") {
  const inside = [];
  for (let i = 0; i < times; i += 1) {
    await page.keyboard.press(key);
    inside.push(await page.evaluate((selector) => document.activeElement?.closest(selector) !== null, selector));
  }
  return inside.every(Boolean);
}

describe("overlays and dialogs", { skip: skipReason() }, () => {
  before(async () => {
    requireBuiltInterface();
    browser = await launchChromium();
  });
  after(async () => browser?.close());

  test("the expanded artifact covers the window above its message; ✕ and Escape close it and the focus returns", async () => {
    await withMainWindow(browser, { ...WINDOW, name: "artifact-overlay" }, async ({ page, composer }) => {
      await send(composer, "[demo] show me the renderer");
      await answerLine(page, "That is all for the demo.").waitFor({ timeout: T });
      await page.locator(".pending").waitFor({ state: "detached", timeout: T });
      const expand = page.locator(".line-assistant .chat-artifact-expand").last();
      const overlay = page.locator(".kit-dialog-frame", { has: page.locator(".skill-view-modal") });
      const dialog = page.getByRole("dialog", { name: "Artifact" });

      const closers = [
        ["✕", () => dialog.getByRole("button", { name: "Close" }).click()],
        ["Escape", () => page.keyboard.press("Escape")],
      ];
      for (const [name, close] of closers) {
        await expand.focus();
        await page.keyboard.press("Enter");
        await dialog.waitFor({ timeout: T });
        const placed = await overlay.evaluate((el) => {
          const box = el.getBoundingClientRect();
          const close = el.querySelector(".skill-view-close").getBoundingClientRect();
          const centre = document.elementFromPoint(innerWidth / 2, innerHeight / 2);
          return {
            inMessage: el.closest(".line") !== null,
            covers: box.left <= 0 && box.top <= 0 && box.right >= innerWidth && box.bottom >= innerHeight,
            closeInView: close.left >= 0 && close.top >= 0 && close.right <= innerWidth && close.bottom <= innerHeight,
            onTop: el.contains(centre),
          };
        });
        assert.deepEqual(placed, { inMessage: false, covers: true, closeInView: true, onTop: true }, `overlay placement (${name})`);
        assert.match(await focusedClass(page), /\bskill-view-close\b/, "the focus moves into the overlay");
        assert.ok(await tabStaysInside(page, ".skill-view-modal", 3, "Shift+Tab"), "Shift+Tab stays in the overlay");
        if (name === "✕") await screenshot(page, "artifact-overlay-980");
        // Escape also closes it with the focus inside the artifact's frame.
        if (name === "Escape") await page.locator(".skill-view-modal iframe").focus();
        await close();
        await overlay.waitFor({ state: "detached", timeout: T });
        assert.equal(await expand.evaluate((el) => el === document.activeElement), true, `the focus returns after ${name}`);
      }
    });
  });

  test("a file preview takes the focus on its title and Escape goes back to the chat", async () => {
    await withMainWindow(browser, { ...WINDOW, name: "preview-escape" }, async ({ page, composer }) => {
      await send(composer, "[demo] show me the renderer");
      await answerLine(page, "That is all for the demo.").waitFor({ timeout: T });
      await page.locator(".line-assistant .file-link[data-file]").first().click();
      const preview = page.getByRole("region", { name: "notes.md" });
      await preview.waitFor({ timeout: T });
      assert.match(await focusedClass(page), /\bpreview-title\b/);
      await page.keyboard.press("Escape");
      await preview.waitFor({ state: "detached", timeout: T });
      await answerLine(page, "That is all for the demo.").waitFor({ timeout: T });
    });
  });

  test("a tooltip shows inside the window after a rest and is gone once its menu opens", async () => {
    await withMainWindow(browser, { ...WINDOW, name: "tooltip-menu" }, async ({ page, composer }) => {
      await send(composer, "a thread with a menu");
      await answerLine(page, 'You said: "a thread with a menu"').waitFor({ timeout: T });
      const more = page.locator(".thread-item").first().getByRole("button", { name: "More" });
      const tip = page.getByRole("tooltip");
      await more.hover();
      await tip.waitFor({ timeout: T });
      assert.equal(await tip.textContent(), "More");
      const inside = await tip.evaluate((el) => {
        const box = el.getBoundingClientRect();
        return box.left >= 0 && box.top >= 0 && box.right <= innerWidth && box.bottom <= innerHeight;
      });
      assert.ok(inside, "the tooltip is inside the window");
      await more.click();
      await page.getByRole("menu").waitFor({ timeout: T });
      assert.equal(await tip.isVisible(), false, "no tooltip over the open menu");
      await page.waitForTimeout(1_000);
      assert.equal(await tip.isVisible(), false, "nor after a rest with the menu open");
      await page.keyboard.press("Escape");
      await page.mouse.move(900, 600);
      assert.equal(await more.getAttribute("title"), "More", "the title is back once the mouse left");
    });
  });

  test("the confirmation dialog keeps the focus inside, leaves the page inert and gives the focus back", async () => {
    await withMainWindow(browser, { ...WINDOW, name: "confirm-focus" }, async ({ page, composer }) => {
      await send(composer, "a thread to delete");
      await answerLine(page, 'You said: "a thread to delete"').waitFor({ timeout: T });
      const more = page.locator(".thread-item").first().getByRole("button", { name: "More" });
      await more.click();
      await page.getByRole("menuitem", { name: "Delete" }).click();
      const dialog = page.getByRole("alertdialog", { name: "Delete this thread?" });
      await dialog.waitFor({ timeout: T });

      assert.equal(await focusedClass(page), "confirm-delete", "the focus moves to the dialog's answer");
      assert.ok(await tabStaysInside(page, ".confirm-box", 4), "Tab stays in the dialog");
      assert.ok(await tabStaysInside(page, ".confirm-box", 4, "Shift+Tab"), "Shift+Tab stays in the dialog");
      assert.equal(await page.locator("#root").evaluate((el) => el.inert), true, "the page behind is inert");
      await page.keyboard.press("Escape");
      await dialog.waitFor({ state: "detached", timeout: T });
      assert.equal(await page.locator("#root").evaluate((el) => el.inert), false);
      assert.equal(await more.evaluate((el) => el === document.activeElement), true, "the focus returns to the row's menu button");
      assert.equal(await page.locator(".thread-item").count(), 1, "Escape kept the thread");
    });
  });

  test("the image lightbox is a named dialog: focus inside, Escape closes it, the focus returns to the thumbnail", async () => {
    await withMainWindow(browser, { ...WINDOW, name: "lightbox" }, async ({ page }) => {
      await page.locator(".compose-file-input").setInputFiles({ name: "dot.png", mimeType: "image/png", buffer: PNG });
      await page.locator(".attachment-thumb").waitFor({ timeout: T });
      await page.locator(".attachment-thumb").focus();
      await page.keyboard.press("Enter");
      const lightbox = page.getByRole("dialog", { name: "Image" });
      await lightbox.waitFor({ timeout: T });
      assert.equal(await focusedClass(page), "image-lightbox-close icon-btn");
      assert.ok(await tabStaysInside(page, ".image-lightbox", 2), "Tab stays in the lightbox");
      await page.keyboard.press("Escape");
      await lightbox.waitFor({ state: "detached", timeout: T });
      assert.equal(await page.locator(".attachment-thumb").evaluate((el) => el === document.activeElement), true);
    });
  });
});
