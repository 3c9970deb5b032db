// The main window's looks against the stand-in gateway: light and dark
// themes, both languages, and the phone layout with its drawer. Screenshots
// go to ui/e2e/screenshots/ for a human look.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { uiDir } from "../support.mjs";
import { answerLine, launchChromium, requireBuiltInterface, screenshot, send, skipReason, waitFor, withMainWindow } from "./fixture.mjs";

const T = 5_000;
const KEYS = readFileSync(join(uiDir, "core", "i18n", "keys.txt"), "utf8").split("\n").map((k) => k.trim()).filter(Boolean);
let browser;

/** Dictionary keys showing on the page instead of their texts (visible text, tooltips, placeholders). */
const visibleKeys = (page) =>
  page.evaluate((keys) => {
    const shown = [document.body.innerText];
    for (const el of document.querySelectorAll("[title],[placeholder],[aria-label]")) {
      shown.push(el.getAttribute("title") ?? "", el.getAttribute("placeholder") ?? "", el.getAttribute("aria-label") ?? "");
    }
    const text = shown.join("\n");
    return keys.filter((key) => new RegExp(`(^|[^\\w.])${key.replace(/\./g, "\\.")}($|[^\\w.])`).test(text));
  }, KEYS);

/** Sends a message and waits until its answer has finished streaming. */
async function converse(page, composer, text, answer) {
  await send(composer, text);
  await answerLine(page, answer).waitFor({ timeout: T });
  await page.locator(".pending").waitFor({ state: "detached", timeout: T });
}

describe("looks", { skip: skipReason() }, () => {
  before(async () => {
    requireBuiltInterface();
    browser = await launchChromium();
  });
  after(async () => browser?.close());

  const windows = [
    { lang: "en", answer: "That is all for the demo." },
    { lang: "ja", answer: "That is all for the demo." },
  ];
  for (const { lang, answer } of windows) {
    test(`the main window in light and dark, translated (${lang})`, async () => {
      await withMainWindow(browser, { lang, name: `main-${lang}` }, async ({ page, composer }) => {
        await converse(page, composer, "What is on my list today?", lang === "ja" ? "と受け取りました" : "You said:");
        await page.locator(".new-thread-btn").click();
        await converse(page, composer, "[demo] show me the renderer", answer);
        assert.deepEqual(await visibleKeys(page), [], "untranslated keys");
        for (const scheme of ["light", "dark"]) {
          await page.emulateMedia({ colorScheme: scheme });
          await waitFor(async () => (await page.getAttribute("html", "data-theme")) === scheme, `data-theme ${scheme}`);
          await screenshot(page, `main-${lang}-${scheme}`);
        }
      });
    });
  }

  test("the phone layout: touch composer and the drawer", async () => {
    const phone = { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true };
    await withMainWindow(browser, { ...phone, name: "phone" }, async ({ page, composer }) => {
      const layout = page.locator(".layout");
      const sidebar = page.locator(".sidebar");
      const drawerShown = async () => {
        const box = await sidebar.boundingBox();
        return box !== null && box.x >= 0 && box.x + box.width <= 390 && (await sidebar.isVisible());
      };
      const drawerHidden = async () => {
        const box = await sidebar.boundingBox();
        return box === null || box.x + box.width <= 0 || !(await sidebar.isVisible());
      };
      await waitFor(drawerHidden, "the drawer to start closed");

      // Touch layout: Enter breaks the line, the send button sends.
      await composer.fill("first line");
      await composer.press("Enter");
      assert.equal(await composer.inputValue(), "first line\n");
      await composer.fill("Phone question");
      await page.getByRole("button", { name: "Send" }).click();
      await answerLine(page, "This is the stand-in agent answering.")
        .waitFor({ timeout: T });
      await screenshot(page, "phone-chat");

      // The menu button opens the drawer; a thread row or the scrim closes it.
      const closers = [
        ["a thread row", () => page.locator(".thread-item .thread-open", { hasText: "Phone question" }).click()],
        ["the scrim", () => page.locator(".sidebar-scrim").click({ position: { x: 370, y: 400 } })],
      ];
      for (const [what, close] of closers) {
        await page.getByRole("button", { name: "Menu" }).click();
        await waitFor(async () => /\bsidebar-open\b/.test(await layout.getAttribute("class")), "sidebar-open");
        await waitFor(drawerShown, "the drawer to slide in");
        assert.equal((await page.getByRole("button", { name: "Close" }).textContent()).trim(), "✕");
        if (what === "a thread row") await screenshot(page, "phone-drawer");
        await close();
        await waitFor(async () => !/\bsidebar-open\b/.test(await layout.getAttribute("class")), `closing by ${what}`);
        await waitFor(drawerHidden, `the drawer to slide out after ${what}`);
        assert.equal((await page.getByRole("button", { name: "Menu" }).textContent()).trim(), "☰");
      }
      assert.equal((await page.locator(".chat-main-header .chat-title").textContent()).trim(), "Phone question");
    });
  });
});
