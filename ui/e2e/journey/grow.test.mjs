// Grow against the stand-in gateway: the settings section lists the themes,
// a text file is imported, two of its candidates are approved and found in
// their theme (the one left unchecked is not), and an emptied theme asks
// before it is deleted. Screenshots at the desktop window's size and on a
// phone, light and dark, in both languages.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { launchChromium, requireBuiltInterface, screenshot, skipReason, waitFor, withMainWindow } from "./fixture.mjs";

const T = 8_000;
let browser;

const NOTES = [
  "I love strong black coffee in the morning.",
  "I prefer short answers with examples.",
  "My team builds the billing system.",
  "Meetings are important for the company.",
].join("\n");

async function setTheme(page, theme) {
  await page.evaluate((value) => document.documentElement.setAttribute("data-theme", value), theme);
}

async function openGrowSection(page, phone) {
  if (phone) await page.locator(".menu-toggle").click();
  await page.locator('.sidebar-tab[data-tab="settings"]').click();
  await page.locator(".settings-index-item[data-section='grow']").click();
  await page.locator(".grow-theme-item").first().waitFor({ timeout: T });
  if (phone) {
    await waitFor(async () => !(await page.locator(".layout").getAttribute("class")).includes("sidebar-open"), "the drawer to close");
    await page.waitForTimeout(400); // the drawer's slide
  }
}

describe("grow", { skip: skipReason() }, () => {
  before(async () => {
    requireBuiltInterface();
    browser = await launchChromium();
  });
  after(async () => browser?.close());

  for (const lang of ["en", "ja"]) {
    test(`a text file is imported and only the approved facts reach their themes (${lang})`, async () => {
      await withMainWindow(browser, { lang, name: `grow-${lang}`, viewport: { width: 980, height: 640 } }, async ({ page, gateway }) => {
        await openGrowSection(page, false);
        assert.deepEqual(
          await page.locator(".grow-theme-item").evaluateAll((items) => items.map((i) => i.dataset.theme)),
          ["work", "preferences", "rhythm", "principles", "interests"],
        );
        await screenshot(page, `grow-section-${lang}-light`);

        await page.locator(".grow-import-open").click();
        await page.locator(".grow-import-drop").waitFor({ timeout: T });
        await screenshot(page, `grow-import-idle-${lang}-light`);
        await page.locator(".grow-file-input").setInputFiles({ name: "notes.txt", mimeType: "text/plain", buffer: Buffer.from(NOTES) });

        // Review: three recommended facts; the statement not about the user waits under "Excluded".
        const boxes = page.locator(".grow-candidate input");
        await waitFor(async () => (await boxes.count()) === 3, "three recommended candidates", T);
        const excluded = page.locator(".grow-excluded-toggle");
        assert.equal(await excluded.getAttribute("aria-expanded"), "false");
        await excluded.click();
        assert.equal(await excluded.getAttribute("aria-expanded"), "true");
        assert.equal(await boxes.count(), 4);
        // the unchecked ones say why, and no box runs past the window's right edge
        await page.locator(".grow-excluded-why").waitFor({ timeout: T });
        const overflow = await page.locator(".grow-candidate-group").evaluateAll((groups) =>
          groups.filter((g) => g.getBoundingClientRect().right > document.documentElement.clientWidth).length,
        );
        assert.equal(overflow, 0, "candidate boxes inside the window");
        assert.deepEqual(await boxes.evaluateAll((inputs) => inputs.map((i) => i.checked)), [true, true, true, false]);
        await setTheme(page, "dark");
        await screenshot(page, `grow-import-review-${lang}-dark`);
        await setTheme(page, "light");

        // Approve two: the coffee fact is unchecked.
        await page.locator(".grow-candidate", { hasText: "coffee" }).locator("input").uncheck();
        await page.locator(".grow-apply").click();
        await page.locator(".grow-import-detail[data-status='done']").waitFor({ timeout: T });
        // The "applied" event that follows never reopens the review.
        await page.waitForTimeout(300);
        assert.equal(await page.locator(".grow-import-detail").getAttribute("data-status"), "done");

        const { themes } = await gateway.api("/api/grow/themes");
        const content = Object.fromEntries(themes.map((t) => [t.theme, t.content]));
        assert.equal(content.preferences, "- I prefer short answers with examples.\n");
        assert.equal(content.work, "- My team builds the billing system.\n");
        assert.equal(content.rhythm, "");

        // Back to the section; the theme shows the approved fact.
        await page.locator(".grow-import-detail .settings-button").click();
        await page.locator(".grow-theme-item[data-theme='preferences']").click();
        const body = page.locator(".grow-theme-detail .grow-body");
        await body.getByText("I prefer short answers with examples.").waitFor({ timeout: T });
        assert.equal(await body.getByText("coffee").count(), 0);
        await screenshot(page, `grow-theme-${lang}-light`);
        await setTheme(page, "dark");
        await screenshot(page, `grow-theme-${lang}-dark`);
        await setTheme(page, "light");

        // Emptying the theme and saving asks first; declining keeps it.
        await page.locator(".grow-theme-detail .grow-action").first().click();
        await page.locator(".grow-editor").fill("");
        await page.locator(".grow-action.kit-btn-primary").click();
        await page.locator(".confirm-box").waitFor({ timeout: T });
        await page.locator(".confirm-cancel").click();
        await page.locator(".grow-editor").waitFor({ timeout: T });
        assert.equal((await gateway.api("/api/grow/themes/preferences")).content, "- I prefer short answers with examples.\n");
        // Saving an edit keeps it.
        await page.locator(".grow-editor").fill("- I prefer short answers.\n");
        await page.locator(".grow-action.kit-btn-primary").click();
        await body.getByText("I prefer short answers.").waitFor({ timeout: T });
        assert.equal((await gateway.api("/api/grow/themes/preferences")).content, "- I prefer short answers.\n");

        // Deleting asks, sends an empty theme and returns to the section.
        await page.locator(".grow-action.kit-btn-danger").click();
        await page.locator(".confirm-delete").click();
        await page.locator(".grow-section").waitFor({ timeout: T });
        assert.equal((await gateway.api("/api/grow/themes/preferences")).content, "");
      });
    });
  }

  test("on a phone the section, the import view and a theme fit the screen", async () => {
    for (const lang of ["en", "ja"]) {
      await withMainWindow(
        browser,
        { lang, name: `grow-phone-${lang}`, viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true },
        async ({ page, gateway }) => {
          await gateway.api("/api/grow/themes/work", { method: "POST", body: { content: "- I design bridges for rail lines.\n- My team is in Osaka.\n" } });
          await openGrowSection(page, true);
          await screenshot(page, `grow-section-phone-${lang}-light`);
          await setTheme(page, "dark");
          await screenshot(page, `grow-section-phone-${lang}-dark`);
          await setTheme(page, "light");
          await page.locator(".grow-theme-item[data-theme='work']").click();
          await page.locator(".grow-theme-detail .grow-body").getByText("My team is in Osaka.").waitFor({ timeout: T });
          await screenshot(page, `grow-theme-phone-${lang}-light`);
          await page.locator(".grow-back").click();
          await page.locator(".grow-import-open").click();
          await page.locator(".grow-import-drop").waitFor({ timeout: T });
          const width = await page.evaluate(() => document.documentElement.scrollWidth);
          assert.ok(width <= 390, `no sideways scrolling (${width})`);
          await setTheme(page, "dark");
          await screenshot(page, `grow-import-phone-${lang}-dark`);
        },
      );
    }
  });
});
