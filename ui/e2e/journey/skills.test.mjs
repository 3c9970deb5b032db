// The skills page against the stand-in gateway: a template imported and its
// key set up, a skill switched off and on, its schedule read in words and
// changed through the schedules panel, a run with its note opened, and a
// dashboard shown in its sealed frame. Screenshots at the desktop window's
// size and on a phone, light and dark, in both languages.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { launchChromium, requireBuiltInterface, screenshot, skipReason, waitFor, withMainWindow } from "./fixture.mjs";

const T = 5_000;
let browser;

const TEXTS = {
  en: { needsSetup: "Needs setup", installed: "Installed", saved: "Saved", daily: "Daily at 08:00", weekly: "Every Mon at 08:00" },
  ja: { needsSetup: "要設定", installed: "取込済み", saved: "保存しました", daily: "毎日 08:00", weekly: "毎週月 08:00" },
};

async function setTheme(page, theme) {
  await page.evaluate((value) => document.documentElement.setAttribute("data-theme", value), theme);
}

/** Both themes of the current screen. */
async function shots(page, name) {
  await screenshot(page, `${name}-light`);
  await setTheme(page, "dark");
  await screenshot(page, `${name}-dark`);
  await setTheme(page, "light");
}

/** Settings, then its skills section; on a phone through the drawer. */
async function openSkillsPage(page, phone) {
  if (phone) await page.locator(".menu-toggle").click();
  await page.locator('.sidebar-tab[data-tab="settings"]').click();
  await page.locator(".settings-index-item[data-section='skills']").click();
  if (phone) await waitFor(async () => !(await page.locator(".layout").getAttribute("class")).includes("sidebar-open"), "the drawer to close");
  await page.locator(".skills-page").waitFor({ timeout: T });
}

const card = (page, id) => page.locator(`.template-card[data-template="${id}"]`);
const skillCard = (page, id) => page.locator(`.skill-card[data-skill="${id}"]`);

describe("skills and templates", { skip: skipReason() }, () => {
  before(async () => {
    requireBuiltInterface();
    browser = await launchChromium();
  });
  after(async () => browser?.close());

  test("import, key set-up, switch, schedule, run, note and dashboard", async () => {
    const viewport = { width: 980, height: 640 };
    await withMainWindow(browser, { lang: "en", name: "skills-journey", viewport }, async ({ page, gateway }) => {
      const text = TEXTS.en;
      await openSkillsPage(page, false);
      // Several groups: each has its heading.
      assert.ok((await page.locator(".template-group-title").count()) > 1);

      // A template whose required key is missing: imported, then set up.
      const cardOrder = () => page.locator(".template-card").evaluateAll((cards) => cards.map((el) => el.dataset.template));
      const before = await cardOrder();
      await card(page, "news-digest").locator(".template-action").click();
      await card(page, "news-digest").locator(".template-status", { hasText: text.needsSetup }).waitFor({ timeout: T });
      assert.deepEqual(await cardOrder(), before, "no card moved with the import");
      assert.equal(await page.evaluate(() => document.activeElement?.closest(".template-card")?.dataset.template), "news-digest");
      const cardBox = await card(page, "news-digest").boundingBox();
      assert.ok(cardBox && cardBox.y >= 0 && cardBox.y + cardBox.height <= 640, "the imported card in view");
      assert.equal(await page.locator(".skills-feedback").textContent(), "Imported");
      const inView = await page.locator(".skills-feedback").evaluate((el) => {
        const box = el.getBoundingClientRect();
        return box.height > 0 && box.top >= 0 && box.bottom <= innerHeight && document.elementFromPoint(box.left + 2, box.top + box.height / 2) === el;
      });
      assert.ok(inView, "Imported shows in view, on top, after the lists changed");
      await card(page, "news-digest").locator(".template-name").click();
      const detail = page.locator(".template-detail");
      await detail.waitFor({ timeout: T });
      const key = detail.locator('.template-env[data-env="NEWS_API_KEY"]');
      assert.equal(await key.locator(".template-env-status").textContent(), "Not set");
      // The optional topics stay behind their toggle until asked for.
      assert.equal(await detail.locator('.template-env[data-env="NEWS_TOPICS"]').count(), 0);
      await key.locator("input").fill("  news-secret-1 ");
      await detail.locator(".template-env-save").click();
      await detail.locator(".template-env-message", { hasText: text.saved }).waitFor({ timeout: T });
      await key.locator(".template-env-status", { hasText: "Set" }).waitFor({ timeout: T });
      assert.equal(await key.locator("input").inputValue(), "");
      assert.equal(await key.locator("input").getAttribute("type"), "password");
      await detail.locator(".skill-back").click();
      await card(page, "news-digest").locator(".template-status", { hasText: text.installed }).waitFor({ timeout: T });
      // The stored value went through trimmed and is never shown back.
      const { templates } = await gateway.api("/api/skill-templates");
      assert.equal(templates.find((t) => t.id === "news-digest").missing_env, false);
      assert.equal(await page.locator("text=news-secret-1").count(), 0);

      // A template with a schedule.
      await card(page, "schedule-morning-brief").locator(".template-action").click();
      await skillCard(page, "schedule-morning-brief").waitFor({ timeout: T });
      assert.ok(await page.locator(".skills-schedules-btn").isVisible());
      await skillCard(page, "schedule-morning-brief").click();
      const skill = page.locator('.skill-detail[data-skill="schedule-morning-brief"]');
      await skill.waitFor({ timeout: T });
      await skill.locator(".skill-schedule-text", { hasText: text.daily }).waitFor({ timeout: T });
      assert.equal(await skill.locator(".skill-schedule-cron").textContent(), "0 8 * * *");

      // Off and on again; the list follows.
      const toggle = skill.locator(".skill-toggle-btn");
      assert.equal(await toggle.textContent(), "Disable");
      await toggle.click();
      await skill.locator(".skill-toggle-btn.is-disabled", { hasText: "Enable" }).waitFor({ timeout: T });
      await waitFor(async () => {
        const { skills } = await gateway.api("/api/skills");
        return skills.find((s) => s.id === "schedule-morning-brief").enabled === false;
      }, "the skill to be off");
      await toggle.click();
      await skill.locator(".skill-toggle-btn.is-enabled", { hasText: "Disable" }).waitFor({ timeout: T });
      assert.equal((await gateway.api("/api/skills")).skills.find((s) => s.id === "schedule-morning-brief").enabled, true);

      // The schedule changed through the schedules panel.
      await skill.locator(".skill-schedules-open").click();
      const row = page.locator('.schedule-row[data-schedule-id="schedule-morning-brief-default"]');
      await row.waitFor({ timeout: T });
      await row.locator(".schedule-menu-btn").click();
      await page.locator(".schedule-menu-item").first().click();
      await row.locator(".schedule-freq-tab").nth(1).click();
      await row.locator(".schedule-save").click();
      await page.locator(".confirm-box").waitFor({ timeout: T });
      await page.locator(".confirm-cancel").click();
      await waitFor(async () => {
        const { schedules } = await gateway.api("/api/schedules");
        return schedules.find((s) => s.id === "schedule-morning-brief-default")?.cron === "0 8 * * 1";
      }, "the weekly schedule to be stored");

      // A run leaves a note and a line in the recent runs.
      const run = await gateway.api("/api/skill/schedule-morning-brief", { method: "POST", body: { args: {} } });
      assert.equal(run.ok, true);
      await row.locator(".schedule-main").click();
      await skill.waitFor({ timeout: T });
      await skill.locator(".skill-schedule-text", { hasText: text.weekly }).waitFor({ timeout: T });
      await skill.locator(".skill-run-summary", { hasText: "Morning brief for" }).waitFor({ timeout: T });
      assert.equal(await skill.locator(".skill-show-more").count(), 0);
      await shots(page, "skills-detail-en-window");
      const note = skill.locator(".skill-output").first();
      const file = (await note.textContent()).trim();
      assert.match(file, /^brief-\d{4}-\d{2}-\d{2}\.md$/);
      await note.click();
      const preview = page.locator(".preview-detail");
      await preview.locator(".preview-title", { hasText: `schedule-morning-brief / ${file}` }).waitFor({ timeout: T });
      await preview.locator(".preview-body", { hasText: "Look over the to-do list" }).waitFor({ timeout: T });
      await preview.locator(".preview-back").click();
      await skill.waitFor({ timeout: T });

      // A dashboard in its sealed frame.
      await skill.locator(".skill-back").click();
      await card(page, "diary-mood").locator(".template-action").click();
      await skillCard(page, "diary-mood").waitFor({ timeout: T });
      await gateway.api("/api/skill/diary-mood", { method: "POST", body: { args: { mood: 4, note: "calm" } } });
      assert.ok(await skillCard(page, "diary-mood").textContent().then((t) => t.includes("Dashboard")));
      await skillCard(page, "diary-mood").click();
      await page.locator('.skill-detail[data-skill="diary-mood"] .skill-dashboard-btn').click();
      const frame = page.locator("iframe.skill-view-frame");
      await frame.waitFor({ timeout: T });
      assert.equal(await frame.getAttribute("sandbox"), "allow-scripts");
      assert.equal(await frame.getAttribute("referrerpolicy"), "no-referrer");
      const inside = page.frameLocator("iframe.skill-view-frame");
      await inside.locator("#summary", { hasText: "1 entries, average 4.0" }).waitFor({ timeout: T });
      // The page has no way out: no parent document, no network.
      const handle = await frame.elementHandle();
      const content = await handle.contentFrame();
      const reach = await content.evaluate(async () => {
        let parentDoc = "blocked";
        try {
          parentDoc = window.parent.document ? "reached" : "none";
        } catch {}
        let net = "blocked";
        try {
          await fetch("/api/skills");
          net = "reached";
        } catch {}
        return { parentDoc, net, origin: self.origin };
      });
      assert.deepEqual(reach, { parentDoc: "blocked", net: "blocked", origin: "null" });
      await shots(page, "skills-dashboard-en-window");
      await page.locator(".kit-dialog-backdrop").click({ position: { x: 5, y: 5 } });
      assert.equal(await page.locator(".skill-view-modal").count(), 0);
    });
  });

  const looks = [
    { lang: "en", phone: false },
    { lang: "ja", phone: false },
    { lang: "en", phone: true },
    { lang: "ja", phone: true },
  ];
  for (const { lang, phone } of looks) {
    const size = phone ? "phone" : "window";
    const viewport = phone ? { width: 390, height: 844 } : { width: 980, height: 640 };
    const touch = phone ? { isMobile: true, hasTouch: true } : {};
    test(`skills screens (${lang}, ${size})`, async () => {
      await withMainWindow(browser, { lang, name: `skills-${lang}-${size}`, viewport, ...touch }, async ({ page, gateway }) => {
        await gateway.api("/api/skill-templates/news-digest/import", { method: "POST", body: {} });
        await gateway.api("/api/skill-templates/memo-inbox/import", { method: "POST", body: {} });
        await gateway.api("/api/skill/memo-inbox", { method: "POST", body: { args: { text: "buy stamps" } } });
        await openSkillsPage(page, phone);
        await card(page, "news-digest").locator(".template-status", { hasText: TEXTS[lang].needsSetup }).waitFor({ timeout: T });
        await shots(page, `skills-page-${lang}-${size}`);
        await card(page, "news-digest").locator(".template-open").click();
        await page.locator(".template-detail .template-optional-toggle").click();
        await page.locator('.template-env[data-env="NEWS_TOPICS"]').waitFor({ timeout: T });
        await shots(page, `skills-template-${lang}-${size}`);
        await page.locator(".template-detail .skill-back").click();
        await skillCard(page, "memo-inbox").click();
        await page.locator(".skill-detail .skill-output").first().waitFor({ timeout: T });
        await page.locator(".skill-detail .skill-menu").click();
        await shots(page, `skills-detail-${lang}-${size}`);
      });
    });
  }
});
