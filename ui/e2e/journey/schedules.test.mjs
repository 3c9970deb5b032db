// The schedules panel against the stand-in gateway: the diary's daily run in
// words, an edit to a weekly run with its preview and the value the gateway
// keeps, and a custom expression refused before it is sent. Screenshots at
// the desktop window's size and on a phone, light and dark, in both languages.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { launchChromium, requireBuiltInterface, screenshot, skipReason, waitFor, withMainWindow } from "./fixture.mjs";

const T = 5_000;
let browser;

const TEXTS = {
  en: {
    daily: "Daily at 23:50",
    weekly: "Runs: Every Mon, Fri at 23:50",
    saved: "Every Mon, Fri at 23:50",
    refused: "Hour “25”: out of range (0–23)",
    button: "Schedules",
  },
  ja: {
    daily: "毎日 23:50",
    weekly: "実行: 毎週月・金 23:50",
    saved: "毎週月・金 23:50",
    refused: "時「25」: 範囲外です（0〜23）",
    button: "スケジュール",
  },
};

/** Settings, the skills page, then its Schedules button; false when the skills page has none. */
async function openSchedulesPanel(page, lang, phone) {
  if (phone) await page.locator(".menu-toggle").click();
  await page.locator('.sidebar-tab[data-tab="settings"]').click();
  await page.locator(".settings-index-item[data-section='skills']").click();
  // On a phone, picking a section closes the drawer.
  if (phone) await waitFor(async () => !(await page.locator(".layout").getAttribute("class")).includes("sidebar-open"), "the drawer to close");
  const button = page.locator(".main-panel .schedule-open-btn").or(
    page.locator(".main-panel").getByRole("button", { name: TEXTS[lang].button, exact: true }),
  );
  try {
    await button.first().waitFor({ timeout: T });
  } catch {
    return false;
  }
  await button.first().click();
  await page.locator(".schedules-panel").waitFor({ timeout: T });
  return true;
}

async function storedCron(gateway, id) {
  const { schedules } = await gateway.api("/api/schedules");
  return schedules.find((s) => s.id === id)?.cron;
}

async function setTheme(page, theme) {
  await page.evaluate((value) => document.documentElement.setAttribute("data-theme", value), theme);
}

describe("the schedules panel", { skip: skipReason() }, () => {
  before(async () => {
    requireBuiltInterface();
    browser = await launchChromium();
  });
  after(async () => browser?.close());

  const runs = [
    { lang: "en", phone: false },
    { lang: "ja", phone: false },
    { lang: "en", phone: true },
    { lang: "ja", phone: true },
  ];
  for (const { lang, phone } of runs) {
    const size = phone ? "phone" : "window";
    const viewport = phone ? { width: 390, height: 844 } : { width: 980, height: 640 };
    const touch = phone ? { isMobile: true, hasTouch: true } : {};
    test(`diary schedule to weekly, a bad custom time refused (${lang}, ${size})`, async (t) => {
      await withMainWindow(browser, { lang, name: `schedules-${lang}-${size}`, viewport, ...touch }, async ({ page, gateway }) => {
        const text = TEXTS[lang];
        if (!(await openSchedulesPanel(page, lang, phone))) {
          t.skip("the skills page offers no Schedules button yet");
          return;
        }
        const diary = page.locator('.schedule-row[data-schedule-id="diary-daily"]');
        await diary.locator(".schedule-when", { hasText: text.daily }).waitFor({ timeout: T });
        assert.equal((await diary.locator(".schedule-skill").textContent()).trim(), "diary-write");
        await screenshot(page, `schedules-list-${lang}-${size}-light`);

        // Edit: weekly starts on Monday; add Friday and save.
        await diary.locator(".schedule-menu-btn").click();
        await page.locator(".schedule-menu-item").first().click();
        const editor = diary.locator(".schedule-editor");
        await editor.waitFor({ timeout: T });
        await editor.locator(".schedule-freq-tab").nth(1).click();
        await editor.locator(".schedule-day").nth(5).click();
        assert.equal((await editor.locator(".schedule-preview").textContent()).trim(), text.weekly);
        await screenshot(page, `schedules-weekly-${lang}-${size}-light`);
        await setTheme(page, "dark");
        await screenshot(page, `schedules-weekly-${lang}-${size}-dark`);
        await setTheme(page, "light");
        await editor.locator(".schedule-save").click();
        // The change is saved; the restart is offered and declined here.
        await page.locator(".confirm-box").waitFor({ timeout: T });
        await page.locator(".confirm-cancel").click();
        await diary.locator(".schedule-when", { hasText: text.saved }).waitFor({ timeout: T });
        assert.equal(await storedCron(gateway, "diary-daily"), "50 23 * * 1,5");

        // A custom expression out of range is refused before it is sent.
        await diary.locator(".schedule-menu-btn").click();
        await page.locator(".schedule-menu-item").first().click();
        await editor.locator(".schedule-freq-tab").nth(3).click();
        const input = editor.locator(".schedule-cron-input");
        assert.equal(await input.inputValue(), "50 23 * * 1,5");
        await input.fill("0 25 * * *");
        assert.equal((await editor.locator(".schedule-problem").textContent()).trim(), text.refused);
        assert.equal(await editor.locator(".schedule-save").isDisabled(), true);
        await input.press("Enter");
        await setTheme(page, "dark");
        await screenshot(page, `schedules-refused-${lang}-${size}-dark`);
        await setTheme(page, "light");
        await screenshot(page, `schedules-refused-${lang}-${size}-light`);
        await page.waitForTimeout(200);
        assert.equal(await page.locator(".confirm-box").count(), 0);
        assert.equal(await storedCron(gateway, "diary-daily"), "50 23 * * 1,5");
        // The gateway refuses it too.
        const answer = await gateway.api("/api/skill/schedule-edit", { method: "POST", body: { args: { id: "diary-daily", cron: "0 25 * * *" } } });
        assert.equal(answer.ok, false);
        await waitFor(async () => (await storedCron(gateway, "diary-daily")) === "50 23 * * 1,5", "the stored value to stay");
      });
    });
  }
});
