// The Projects tab against the stand-in gateway with real git repositories:
// the first project opens with its commits on the work tab, a summary is
// regenerated, and the list is reordered from the keyboard, with the move
// buttons and by dragging — each order kept by the gateway. Screens in the
// window and on a phone, light and dark, in both languages.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import {
  launchChromium,
  openMainWindow,
  requireBuiltInterface,
  screenshot,
  skipReason,
  startGateway,
  waitFor,
} from "./fixture.mjs";
import { makeRepo } from "./agentWork.mjs";

const T = 10_000;
const WINDOW = { width: 980, height: 640 };
const PHONE = { viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true };
let browser;
const cleanups = [];

async function order(gateway) {
  return ((await gateway.api("/api/projects")).projects ?? []).map((p) => p.label);
}

async function shownOrder(page) {
  return page.locator(".project-entry .project-entry-label").allInnerTexts();
}

async function setTheme(page, theme) {
  await page.evaluate((value) => {
    document.documentElement.dataset.theme = value;
  }, theme);
}

async function shots(page, name) {
  for (const theme of ["light", "dark"]) {
    await setTheme(page, theme);
    await page.waitForTimeout(120);
    await screenshot(page, `${name}-${theme}`);
  }
  await setTheme(page, "light");
}

describe("projects tab", { skip: skipReason() }, () => {
  let gateway;
  const names = ["Alpha", "Bravo", "Charlie"];

  before(async () => {
    requireBuiltInterface();
    browser = await launchChromium();
    gateway = await startGateway();
    await gateway.skipFirstRun();
    for (const name of names) {
      const path = await makeRepo(name.toLowerCase(), cleanups, [`Start ${name}`, `Add the ${name} landing page`]);
      await gateway.api("/api/connections/local-project", { method: "POST", body: { path, name } });
    }
  });

  after(async () => {
    await browser?.close();
    await gateway?.stop();
    for (const clean of cleanups.splice(0)) await clean();
  });

  test("the first project opens with its commits, and its summary can be made", async () => {
    const labels = await order(gateway);
    assert.equal(labels.length, 3);
    const { page, errors, context } = await openMainWindow(browser, gateway, { viewport: WINDOW });
    try {
      await page.locator('.sidebar-tab[data-tab="projects"]').click();
      await page.locator(".project-header .header-title", { hasText: labels[0] }).waitFor({ timeout: T });
      assert.deepEqual(await shownOrder(page), labels);
      await page.locator(".project-tab", { hasText: "Work" }).click();
      await page.locator(".project-commit", { hasText: `Add the ${labels[0]} landing page` }).waitFor({ timeout: T });
      assert.equal(await page.locator(".project-commit").count(), 2);

      // the tab is remembered per project while the page lives
      await page.locator(".project-entry-btn", { hasText: labels[1] }).click();
      await page.locator(".project-header .header-title", { hasText: labels[1] }).waitFor({ timeout: T });
      assert.equal(await page.locator(".project-tab.active").innerText(), "Overview");
      await page.locator(".project-entry-btn", { hasText: labels[0] }).click();
      await page.locator(".project-tab.active", { hasText: "Work" }).waitFor({ timeout: T });

      await page.locator(".project-tab", { hasText: "Overview" }).click();
      await page.locator(".project-regenerate").click();
      await page.locator(".project-overview").waitFor({ timeout: T });
      await page.locator(".project-regenerate:not([disabled])", { hasText: "Regenerate" }).waitFor({ timeout: T });
      await shots(page, "projects-window-en");
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  test("the list is reordered from the keyboard, with the move buttons and by dragging", async () => {
    const start = await order(gateway);
    const { page, errors, context } = await openMainWindow(browser, gateway, { viewport: WINDOW });
    try {
      await page.locator('.sidebar-tab[data-tab="projects"]').click();
      await waitFor(async () => (await shownOrder(page)).length === 3, "the project list");

      // Alt+Down on the focused first row moves it one place down, and the focus stays with it
      const [a, b, c] = start;
      await page.locator(".project-entry-btn", { hasText: a }).focus();
      await page.keyboard.press("Alt+ArrowDown");
      await waitFor(async () => (await order(gateway)).join() === [b, a, c].join(), "the keyboard move to be kept");
      assert.deepEqual(await shownOrder(page), [b, a, c]);
      assert.equal(await page.evaluate(() => document.activeElement?.textContent?.trim()), a);
      await page.keyboard.press("Alt+ArrowUp");
      await waitFor(async () => (await order(gateway)).join() === [a, b, c].join(), "the move back");

      // the move-down button of the second row
      await page.locator(".project-entry", { hasText: b }).hover();
      await page.getByRole("button", { name: `Move down: ${b}` }).click();
      await waitFor(async () => (await order(gateway)).join() === [a, c, b].join(), "the button move to be kept");

      // dragging the third project onto the first puts it first
      await page.locator(".project-entry", { hasText: b }).dragTo(page.locator(".project-entry", { hasText: a }));
      await waitFor(async () => (await order(gateway)).join() === [b, a, c].join(), "the drag to be kept");
      assert.deepEqual(await shownOrder(page), [b, a, c]);
      assert.equal(await page.locator(".project-entry.dragging, .project-entry.drag-over").count(), 0);

      // the order survives a reload
      await page.reload();
      await page.locator('.sidebar-tab[data-tab="projects"]').click();
      await waitFor(async () => (await shownOrder(page)).join() === [b, a, c].join(), "the kept order after a reload");
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  test("screens in both languages, window and phone", async () => {
    for (const lang of ["en", "ja"]) {
      for (const [layout, options] of [["window", { viewport: WINDOW }], ["phone", PHONE]]) {
        const { page, errors, context } = await openMainWindow(browser, gateway, { lang, ...options });
        try {
          if (layout === "phone") await page.locator(".menu-toggle").click();
          await page.locator('.sidebar-tab[data-tab="projects"]').click();
          await page.locator(".project-entry").first().waitFor({ timeout: T });
          if (layout === "phone") await shots(page, `projects-list-${layout}-${lang}`);
          await page.locator(".project-entry-btn").first().click();
          await page.locator(".project-header .header-title").waitFor({ timeout: T });
          await page.locator(".project-tab").nth(1).click();
          await page.locator(".project-commit").first().waitFor({ timeout: T });
          await shots(page, `projects-work-${layout}-${lang}`);
          assert.deepEqual(errors, []);
        } finally {
          await context.close();
        }
      }
    }
  });
});
