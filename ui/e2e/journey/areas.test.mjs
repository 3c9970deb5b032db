// Every tab of the main window against the stand-in gateway: no tab is a
// blank page, the settings index
// offers the sections that exist, and those work (the look, the app's
// information). Screenshots at the desktop window's size and on a phone.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { launchChromium, requireBuiltInterface, screenshot, skipReason, waitFor, withMainWindow } from "./fixture.mjs";

const T = 5_000;
let browser;

describe("the main window's areas", { skip: skipReason() }, () => {
  before(async () => {
    requireBuiltInterface();
    browser = await launchChromium();
  });
  after(async () => browser?.close());

  for (const lang of ["en", "ja"]) {
    test(`no tab is a blank page, and the settings sections work (${lang})`, async () => {
      await withMainWindow(browser, { lang, name: `areas-${lang}`, viewport: { width: 980, height: 640 } }, async ({ page }) => {
        // The agent's work: the proposal request form, and the projects (none yet).
        await page.locator('.sidebar-tab[data-tab="agent"]').click();
        await page.locator(".main-panel .agent-request").waitFor({ timeout: T });
        await page.locator('.sidebar-tab[data-tab="projects"]').click();
        await page.locator(".main-panel .project-empty-main").waitFor({ timeout: T });
        // The personal tools have their own views.
        await page.locator('.sidebar-tab[data-tab="todo"]').click();
        await page.locator(".todo-composer").first().waitFor({ timeout: T });
        await page.locator('.sidebar-tab[data-tab="memo"]').click();
        await page.locator(".memo-new-btn").waitFor({ timeout: T });
        await page.locator(".memo-mode-tab[data-mode='diary']").click();
        await page.locator(".diary-pane").waitFor({ timeout: T });

        await page.locator('.sidebar-tab[data-tab="settings"]').click();
        const index = page.locator(".settings-index-item");
        await index.first().waitFor({ timeout: T });
        assert.deepEqual(await index.evaluateAll((items) => items.map((i) => i.dataset.section)), [
          "memory",
          "grow",
          "skills",
          "models",
          "env",
          "projects",
          "channels",
          "externalServices",
          "remote",
          "appearance",
          "shortcuts",
          "backup",
          "info",
        ]);
        // The first section opens by itself.
        await page.locator(".settings-section[data-section='memory']").waitFor({ timeout: T });
        await page.locator(".settings-index-item[data-section='appearance']").click();
        await page.locator(".settings-section[data-section='appearance']").waitFor({ timeout: T });
        await page.locator("[data-theme-option='dark']").click();
        await waitFor(async () => (await page.getAttribute("html", "data-theme")) === "dark", "the dark look");
        await page.locator(".settings-feedback.settings-saved, .settings-feedback.settings-idle").waitFor({ timeout: T });
        await screenshot(page, `settings-appearance-${lang}-dark`);
        await page.locator("[data-theme-option='light']").click();
        await waitFor(async () => (await page.getAttribute("html", "data-theme")) === "light", "the light look");

        await page.locator(".settings-index-item[data-section='info']").click();
        const info = page.locator(".settings-section[data-section='info']");
        await info.locator(".settings-info-row dd").first().waitFor({ timeout: T });
        assert.match(await info.locator(".settings-info-row dd").first().textContent(), /^v\d+\.\d+\.\d+/);
        // A browser page has no application update of its own.
        assert.equal(await info.locator(".settings-update").count(), 0);
        await screenshot(page, `settings-info-${lang}-light`);
      });
    });
  }

  test("the theme chosen in one window is kept by the gateway for the next", async () => {
    await withMainWindow(browser, { name: "areas-theme" }, async ({ page, context }) => {
      await page.locator('.sidebar-tab[data-tab="settings"]').click();
      await page.locator(".settings-index-item[data-section='appearance']").click();
      await page.locator("[data-theme-option='dark']").click();
      await page.locator(".settings-feedback.settings-saved").waitFor({ timeout: T });
      const second = await context.newPage();
      await second.goto(page.url().replace(/#.*$/, ""));
      await waitFor(async () => (await second.getAttribute("html", "data-theme")) === "dark", "the second window's dark look", 8_000);
    });
  });

  test("on a phone the drawer reaches the settings index and a section", async () => {
    await withMainWindow(
      browser,
      { name: "areas-phone", viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true },
      async ({ page }) => {
        await page.locator(".menu-toggle").click();
        await page.locator('.sidebar-tab[data-tab="settings"]').click();
        await page.locator(".settings-index-item[data-section='info']").click();
        await page.locator(".settings-section[data-section='info']").waitFor({ timeout: T });
        // Picking a section closes the drawer, like opening a thread does.
        await waitFor(async () => !(await page.locator(".layout").getAttribute("class")).includes("sidebar-open"), "the drawer to close");
        await page.waitForTimeout(400); // the drawer's slide
        await screenshot(page, "settings-info-phone");
      },
    );
  });
});
