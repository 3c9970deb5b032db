// The log (the Memos tab's diary mode) against the stand-in gateway: a week of
// entries written through the test hook from notes kept on those days, the
// newest day chosen on entering, a day's entry and the week's review opened
// from the calendar, the month moved back across the year end. Screenshots
// at the desktop window's size and on a phone, light and dark, in both languages.
import assert from "node:assert/strict";
import { utimesSync, writeFileSync, mkdirSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { launchChromium, requireBuiltInterface, screenshot, skipReason, waitFor, withMainWindow } from "./fixture.mjs";

const T = 5_000;
let browser;

const WEEK = ["2026-12-28", "2026-12-29", "2026-12-30", "2026-12-31", "2027-01-01", "2027-01-02", "2027-01-03"];
const NOTES = {
  "2026-12-29": ["year-review.md", "# 今年の振り返り\n\n学びと気づき"],
  "2027-01-01": ["goals.md", "# New year goals\n\nFocus on health"],
  "2027-01-03": ["agent.md", "# Agent workflow\n\nAutomate the weekly report"],
};

const LABELS = {
  en: { week: "Jan week 1", month: "Dec", reviews: "Reviews" },
  ja: { week: "1月第1週", month: "12月", reviews: "振り返り" },
};

const localNoon = (date) => {
  const [y, m, d] = date.split("-").map(Number);
  return new Date(y, m - 1, d, 12, 0, 0);
};

/** A week of entries: notes dated on some of the days, the clock late on its last day (before the daily run), the writer run for each day. */
async function writeWeek(gateway) {
  const dir = join(gateway.dataDir, "notes");
  mkdirSync(dir, { recursive: true });
  for (const [date, [name, text]] of Object.entries(NOTES)) {
    writeFileSync(join(dir, name), text);
    utimesSync(join(dir, name), localNoon(date), localNoon(date));
  }
  await gateway.api("/api/_test/clock", { method: "POST", body: { epoch_ms: localNoon("2027-01-03").getTime() + 11 * 3_600_000 } });
  for (const date of WEEK) {
    const written = await gateway.api("/api/_test/diary/write", { method: "POST", body: { date } });
    assert.equal(written.entry.date, date);
  }
}

async function setTheme(page, theme) {
  await page.evaluate((value) => document.documentElement.setAttribute("data-theme", value), theme);
}

async function openLog(page, phone) {
  if (phone) await page.locator(".menu-toggle").click();
  await page.locator('.sidebar-tab[data-tab="memo"]').click();
  await page.locator(".memo-mode-tab[data-mode='diary']").click();
  await page.locator(".diary-recent-item").first().waitFor({ timeout: T });
}

describe("the log", { skip: skipReason() }, () => {
  before(async () => {
    requireBuiltInterface();
    browser = await launchChromium();
  });
  after(async () => browser?.close());

  for (const lang of ["en", "ja"]) {
    test(`a week of entries, a day and its week's review (${lang})`, async () => {
      await withMainWindow(browser, { lang, name: `diary-${lang}`, viewport: { width: 980, height: 640 } }, async ({ page, gateway }) => {
        await writeWeek(gateway);
        await openLog(page, false);

        // Newest first, and entering the log chose the newest day.
        const dates = await page.locator(".diary-recent-date").allTextContents();
        assert.deepEqual(dates, [...WEEK].reverse());
        await page.locator(".diary-recent-item.active .diary-recent-date", { hasText: "2027-01-03" }).waitFor({ timeout: T });
        await page.locator(".diary-day.selected[data-date='2027-01-03']").waitFor({ timeout: T });
        assert.match(await page.locator(".diary-month-title").textContent(), /2027/);
        const detail = page.locator(".diary-desktop-detail");
        await detail.locator(".diary-detail-title", { hasText: "Agent workflow" }).waitFor({ timeout: T });
        // A day of notes gets the light bulb the gateway chose for it, a quiet day the plain mark.
        assert.equal(await page.locator(".diary-day[data-date='2027-01-03'] .diary-log-icon").getAttribute("data-kind"), "idea");
        assert.equal(await page.locator(".diary-day[data-date='2027-01-02'] .diary-log-icon").getAttribute("data-kind"), "writing");
        assert.equal(await page.locator(".diary-day[data-date='2027-01-04'] .diary-log-icon").count(), 0);
        assert.equal(await page.locator(".diary-mobile-detail").isVisible(), false);

        // A day from the calendar: its full entry, with its story and sections.
        await page.locator(".diary-day[data-date='2027-01-01']").click();
        await detail.locator(".diary-detail-date", { hasText: "2027-01-01" }).waitFor({ timeout: T });
        await detail.locator(".diary-detail-title", { hasText: "New year goals" }).waitFor({ timeout: T });
        await detail.locator(".diary-highlights li", { hasText: "Note: New year goals" }).waitFor({ timeout: T });
        await screenshot(page, `diary-day-${lang}-light`);

        // The week's review: 2027-01-01 lies in ISO week 2026-W53.
        const chip = page.locator(".diary-desktop-reviews .diary-review-chip[data-key='2026-W53']");
        await chip.waitFor({ timeout: T });
        assert.equal(await page.locator(".diary-desktop-reviews .diary-review-chip").count(), 1, "no review of January yet");
        assert.equal(await chip.locator(".diary-chip-label").textContent(), LABELS[lang].week);
        await chip.click();
        await waitFor(async () => (await chip.getAttribute("class")).includes("selected"), "the chip to be chosen");
        await detail.locator(".diary-detail-badge", { hasText: LABELS[lang].week }).waitFor({ timeout: T });
        assert.equal((await detail.locator(".diary-detail-date").textContent()).trim(), "2026-12-28 – 2027-01-03");
        assert.equal(await detail.locator(".diary-detail-points li").count(), 3, "one point per day with something in it");
        assert.equal(await page.locator(".diary-day.selected").count(), 0, "no day is chosen while a review is");
        await setTheme(page, "dark");
        await screenshot(page, `diary-review-${lang}-dark`);
        await setTheme(page, "light");

        // Back across the year end: December shows its month review too.
        await page.locator(".diary-month-prev").click();
        assert.match(await page.locator(".diary-month-title").textContent(), /2026/);
        await page.locator(".diary-desktop-reviews .diary-review-chip[data-key='2026-12']").waitFor({ timeout: T });
        assert.equal(
          await page.locator(".diary-desktop-reviews .diary-review-chip[data-key='2026-12'] .diary-chip-label").textContent(),
          LABELS[lang].month,
        );
        await page.locator(".diary-month-next").click();
        assert.match(await page.locator(".diary-month-title").textContent(), /2027/);
      });
    });
  }

  test("on a phone the detail follows the calendar and the drawer closes on a pick", async () => {
    await withMainWindow(
      browser,
      { name: "diary-phone", lang: "ja", viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true },
      async ({ page, gateway }) => {
        await writeWeek(gateway);
        await openLog(page, true);
        await page.locator(".diary-recent-item", { hasText: "2026-12-29" }).click();
        await waitFor(async () => !(await page.locator(".layout").getAttribute("class")).includes("sidebar-open"), "the drawer to close");
        const detail = page.locator(".diary-mobile-detail");
        await detail.locator(".diary-detail-title", { hasText: "今年の振り返り" }).waitFor({ timeout: T });
        assert.equal(await page.locator(".diary-desktop-detail").isVisible(), false);
        await page.waitForTimeout(400); // the drawer's slide
        await screenshot(page, "diary-phone-ja-light");

        // Choosing the week's review scrolls its detail into view.
        await page.locator(".diary-mobile-reviews .diary-review-chip[data-key='2026-W53']").click();
        await detail.locator(".diary-detail-badge", { hasText: "12月第5週" }).waitFor({ timeout: T });
        await waitFor(
          () =>
            page.locator(".diary-pane").evaluate((pane) => {
              const detailTop = pane.querySelector(".diary-mobile-detail").getBoundingClientRect().top;
              const atEnd = pane.scrollTop >= pane.scrollHeight - pane.clientHeight - 1;
              const fits = pane.scrollHeight <= pane.clientHeight + 1;
              return fits || Math.abs(detailTop - pane.getBoundingClientRect().top) < 4 || (atEnd && pane.scrollTop > 0);
            }),
          "the pane to scroll to the detail",
        );
        await setTheme(page, "dark");
        await page.waitForTimeout(500);
        await screenshot(page, "diary-phone-ja-dark");
      },
    );
  });
});
