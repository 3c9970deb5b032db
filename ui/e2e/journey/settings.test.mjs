// The settings sections against the stand-in gateway: the look follows a
// choice at once; a model is added, renamed and given the chat role; a key
// is saved and only its masked form comes back; a backup is written, the data
// changed and the backup restored; the agent's memory document is edited and
// saved. Screenshots of every section in both languages, both looks, at the
// window's and a phone's size.
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { uiDir } from "../support.mjs";
import { launchChromium, requireBuiltInterface, screenshot, skipReason, waitFor, withMainWindow } from "./fixture.mjs";

const T = 5_000;
const WINDOW = { width: 980, height: 640 };
const PHONE = { viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true };
const AXE = join(uiDir, "node_modules", "axe-core", "axe.min.js");
let browser;

/** Serious and critical axe-core findings on the page as it stands (target size included). */
async function accessibilityFaults(page) {
  if (!(await page.evaluate(() => "axe" in window))) await page.evaluate(await readFile(AXE, "utf8"));
  return page.evaluate(async () => {
    const result = await window.axe.run(document, { resultTypes: ["violations"], rules: { "target-size": { enabled: true } } });
    return result.violations
      .filter((v) => v.impact === "serious" || v.impact === "critical")
      .map((v) => `${v.id}: ${v.nodes.slice(0, 3).map((n) => n.target.join(" ")).join(", ")}`);
  });
}

const drawerOpen = async (page) => (await page.locator(".layout").getAttribute("class")).includes("sidebar-open");

async function openSection(page, key, { phone = false } = {}) {
  if (phone && !(await drawerOpen(page))) await page.locator(".menu-toggle").click();
  await page.locator('.sidebar-tab[data-tab="settings"]').click();
  if (phone) {
    // Switching to the settings tab may close the drawer once its first section opens.
    await page.waitForTimeout(300);
    if (!(await drawerOpen(page))) await page.locator(".menu-toggle").click();
    await page.waitForTimeout(300);
  }
  await page.locator(`.settings-index-item[data-section='${key}']`).click();
  await page.locator(`.settings-section[data-section='${key}']`).waitFor({ timeout: T });
}

describe("settings", { skip: skipReason() }, () => {
  before(async () => {
    requireBuiltInterface();
    browser = await launchChromium();
  });
  after(async () => browser?.close());

  test("the look follows the choice at once and the index lists every section", async () => {
    await withMainWindow(browser, { name: "settings-theme", viewport: WINDOW }, async ({ page }) => {
      await page.locator('.sidebar-tab[data-tab="settings"]').click();
      // The settings tab opens on the memory documents.
      await page.locator(".settings-section[data-section='memory']").waitFor({ timeout: T });
      const keys = await page.locator(".settings-index-item").evaluateAll((items) => items.map((i) => i.dataset.section));
      for (const key of ["memory", "models", "env", "remote", "appearance", "shortcuts", "backup", "info"]) {
        assert.ok(keys.includes(key), `${key} is listed`);
      }
      await openSection(page, "appearance");
      for (const look of ["dark", "light"]) {
        await page.locator(`[data-theme-option='${look}']`).click();
        await waitFor(async () => (await page.getAttribute("html", "data-theme")) === look, `the ${look} look`);
        assert.equal(await page.locator(`[data-theme-option='${look}']`).getAttribute("aria-checked"), "true");
      }
    });
  });

  test("a model is added, renamed and takes the chat role; the model in use cannot be deleted", async () => {
    await withMainWindow(browser, { name: "settings-models", viewport: WINDOW }, async ({ page, gateway }) => {
      await openSection(page, "models");
      const section = page.locator(".settings-section[data-section='models']");
      await section.locator(".model-item").first().waitFor({ timeout: T });

      await section.locator("select[data-add='provider']").selectOption("gemini");
      await section.locator("input[data-add='name']").fill("gemini-2.5-flash");
      await section.locator(".settings-add-form button[type='submit']").click();
      const added = section.locator(".model-item", { hasText: "gemini-2.5-flash" });
      await added.waitFor({ timeout: T });
      const addedId = await added.getAttribute("data-model");

      await added.locator(".model-menu-button").click();
      await added.locator(".model-menu-item", { hasText: "Rename" }).click();
      const rename = added.locator(".model-rename-input");
      await rename.fill("fast-gemini");
      await rename.press("Enter");
      await section.locator(".model-item[data-model='fast-gemini']").waitFor({ timeout: T });
      assert.equal(await section.locator(`.model-item[data-model='${addedId}']`).count(), 0);

      await section.locator("select[data-role='chat']").selectOption("fast-gemini");
      await waitFor(async () => (await gateway.api("/api/models")).chat === "fast-gemini", "the chat role on the gateway");
      const renamed = section.locator(".model-item[data-model='fast-gemini']");
      await renamed.locator(".model-badge", { hasText: "Chat model" }).waitFor({ timeout: T });
      await renamed.locator(".model-menu-button").click();
      assert.equal(await renamed.locator(".model-menu-item", { hasText: "Delete" }).isDisabled(), true);
      await page.keyboard.press("Escape");
      await page.locator(".model-menu").waitFor({ state: "detached", timeout: T });

      // Moving a row up reorders the registry; switching a model off greys its row.
      await renamed.getByRole("button", { name: "Move up" }).click();
      await waitFor(async () => {
        const ids = (await gateway.api("/api/models")).available.map((m) => m.id);
        return ids.indexOf("fast-gemini") === ids.length - 2;
      }, "the new order on the gateway");
      const sonnet = section.locator(".model-item[data-model='anthropic-sonnet']");
      await sonnet.locator("input[role='switch']").click();
      await section.locator(".model-item-disabled[data-model='anthropic-sonnet']").waitFor({ timeout: T });
      assert.equal((await gateway.api("/api/models")).available.find((m) => m.id === "anthropic-sonnet").enabled, false);

      // A name the gateway refuses shows its reason beside the input and the editor stays open.
      const codex = section.locator(".model-item[data-model='codex']");
      await codex.locator(".model-menu-button").click();
      await codex.locator(".model-menu-item", { hasText: "Rename" }).click();
      await codex.locator(".model-rename-input").fill("fast-gemini");
      await codex.locator(".model-rename-input").press("Enter");
      await codex.locator(".model-rename .settings-inline-error").waitFor({ timeout: T });
      assert.notEqual((await codex.locator(".model-rename .settings-inline-error").textContent()).trim(), "");
      await codex.locator(".model-rename-input").press("Escape");
    });
  });

  test("a saved key comes back only in its masked form", async () => {
    await withMainWindow(browser, { name: "settings-env", viewport: WINDOW }, async ({ page, gateway }) => {
      await openSection(page, "env");
      const section = page.locator(".settings-section[data-section='env']");
      await section.locator(".env-add").click();
      await section.locator(".env-new-row .env-key").fill(" JOURNEY_TOKEN ");
      await section.locator(".env-new-row .env-value").fill("tok-journey-secret-1234");
      await section.locator("button[type='submit']").click();
      const row = section.locator(".env-row[data-env='JOURNEY_TOKEN']");
      await row.waitFor({ timeout: T });
      await section.locator(".settings-feedback.settings-saved").waitFor({ timeout: T });
      assert.equal(await row.locator(".env-value").inputValue(), "");
      const placeholder = await row.locator(".env-value").getAttribute("placeholder");
      assert.ok(placeholder && !placeholder.includes("len="), `placeholder without the length note: ${placeholder}`);
      assert.equal((await page.content()).includes("tok-journey-secret"), false, "the value is nowhere on the page");
      const listed = await gateway.api("/api/env-keys");
      assert.ok(listed.keys.some((k) => k.name === "JOURNEY_TOKEN"));

      // A name the gateway refuses shows its reason and keeps the typed row.
      await section.locator(".env-add").click();
      await section.locator(".env-new-row .env-key").fill("1-BAD NAME");
      await section.locator(".env-new-row .env-value").fill("x");
      await section.locator("button[type='submit']").click();
      await section.locator(".settings-feedback.settings-error").waitFor({ timeout: T });
      assert.match(await section.locator(".settings-feedback.settings-error").textContent(), /capital letters/);
      assert.equal(await section.locator(".env-new-row .env-key").inputValue(), "1-BAD NAME");
    });
  });

  test("the memory document is edited and saved; a change made elsewhere is not overwritten without consent, and leaving asks", async () => {
    await withMainWindow(browser, { name: "settings-memory", viewport: WINDOW }, async ({ page, gateway }) => {
      await gateway.api("/api/profile", { method: "POST", body: { target: "soul", content: "\n\nCalm and brief." } });
      await openSection(page, "memory");
      const soul = page.locator(".settings-profile-editor[data-target='soul']");
      const text = soul.locator("textarea");
      await waitFor(async () => (await text.inputValue()) === "Calm and brief.", "the soul document without its leading blank lines");
      assert.equal(await soul.locator(".settings-button").isDisabled(), true);

      await text.fill("Calm, brief and kind.");
      await soul.locator(".editor-state").waitFor({ timeout: T });
      // Another tab keeps the typed text.
      await page.locator(".settings-tab[data-value='user']").click();
      await page.locator(".settings-tab[data-value='soul']").click();
      assert.equal(await text.inputValue(), "Calm, brief and kind.");
      await text.press("Control+s");
      await waitFor(async () => (await gateway.api("/api/profile?target=soul")).content === "Calm, brief and kind.", "the saved document");

      // Edited elsewhere after loading: saving asks first; declining writes nothing.
      await text.fill("My version");
      await gateway.api("/api/profile", { method: "POST", body: { target: "soul", content: "Their version" } });
      await soul.locator(".settings-button").click();
      await page.locator(".confirm-box").waitFor({ timeout: T });
      await page.locator(".confirm-cancel").click();
      assert.equal((await gateway.api("/api/profile?target=soul")).content, "Their version");

      // Another tab of the window keeps the unsaved text for when the document opens again.
      await page.locator('.sidebar-tab[data-tab="chat"]').click();
      await page.locator('.sidebar-tab[data-tab="settings"]').click();
      await waitFor(async () => (await text.inputValue()) === "My version", "the unsaved text back");
      await soul.locator(".editor-state").waitFor({ timeout: T });

      // Leaving through the index with unsaved text asks.
      await page.locator(".settings-index-item[data-section='shortcuts']").click();
      await page.locator(".confirm-box").waitFor({ timeout: T });
      await page.locator(".confirm-cancel").click();
      assert.equal(await page.locator(".settings-section[data-section='memory']").count(), 1);
      await page.locator(".settings-index-item[data-section='shortcuts']").click();
      await page.locator(".confirm-delete").click();
      await page.locator(".settings-section[data-section='shortcuts']").waitFor({ timeout: T });
    });
  });

  test("a backup is written, the data changed, and the restore brings the old data back", async () => {
    await withMainWindow(browser, { name: "settings-backup", viewport: WINDOW }, async ({ page, gateway }) => {
      await gateway.api("/api/profile", { method: "POST", body: { target: "user", content: "Before the backup" } });
      await openSection(page, "backup");
      const section = page.locator(".settings-section[data-section='backup']");
      await section.locator("[data-action='export']").click();
      const path = section.locator(".backup-export .backup-path");
      await path.waitFor({ timeout: 15_000 });
      const archive = (await path.textContent()).trim();
      assert.match(archive, /\.tar\.gz$/);
      assert.match(await section.locator(".backup-export .backup-done").textContent(), /Backup saved \(.+\)/);

      await gateway.api("/api/profile", { method: "POST", body: { target: "user", content: "After the backup" } });
      await section.locator("[data-field='archive-path']").fill(archive);
      await section.locator("[data-action='restore']").click();
      await page.locator(".confirm-box").waitFor({ timeout: T });
      await page.locator(".confirm-delete").click();
      // Either the restore's answer or its refusal, which fails the test with the gateway's reason.
      await section.locator("[data-field='backup-path'], .backup-import .settings-inline-error").first().waitFor({ timeout: 15_000 });
      const refusal = section.locator(".backup-import .settings-inline-error");
      if (await refusal.count()) assert.fail(`the restore was refused: ${await refusal.textContent()}`);
      assert.notEqual((await section.locator("[data-field='backup-path']").textContent()).trim(), "");
      await screenshot(page, "settings-backup-restored-en");
      // The page reloads by itself once the service is back.
      await page.waitForEvent("load", { timeout: 15_000 });
      await waitFor(async () => (await gateway.api("/api/profile?target=user")).content === "Before the backup", "the restored document", 10_000);
    });
  });

  test("a restore from a path that is no backup shows the reason and changes nothing", async () => {
    await withMainWindow(browser, { name: "settings-backup-bad", viewport: WINDOW }, async ({ page, gateway }) => {
      await gateway.api("/api/profile", { method: "POST", body: { target: "user", content: "Untouched" } });
      await openSection(page, "backup");
      const section = page.locator(".settings-section[data-section='backup']");
      await section.locator("[data-field='archive-path']").fill("/nonexistent/korvel-backup.tar.gz");
      await section.locator("[data-action='restore']").click();
      await page.locator(".confirm-delete").click();
      await section.locator(".backup-import .settings-inline-error").waitFor({ timeout: T });
      // Typing again clears the error.
      await section.locator("[data-field='archive-path']").fill("/nonexistent/other.tar.gz");
      assert.equal(await section.locator(".backup-import .settings-inline-error").count(), 0);
      assert.equal((await gateway.api("/api/profile?target=user")).content, "Untouched");
    });
  });

  test("sharing this computer without Tailscale says why and keeps the start button", async () => {
    await withMainWindow(browser, { name: "settings-remote", viewport: WINDOW }, async ({ page }) => {
      await openSection(page, "remote");
      const section = page.locator(".settings-section[data-section='remote']");
      await section.locator("[data-action='start-sharing']").click();
      const reason = section.locator(".remote-stopped .settings-inline-error");
      await reason.waitFor({ timeout: 15_000 });
      assert.notEqual((await reason.textContent()).trim(), "");
      assert.doesNotMatch(await reason.textContent(), /Mac/, "no Mac named on this computer");
      await section.locator("[data-action='start-sharing']:not([disabled])").waitFor({ timeout: T });
      assert.match(await section.locator(".remote-status").textContent(), /Not shared/);
      // The sleep switch is usable exactly when the gateway says it is supported.
      const sleep = section.locator("[data-switch='prevent-sleep']");
      const unsupported = await section.locator("[data-note='sleep-unsupported']").count();
      assert.equal(await sleep.isDisabled(), unsupported === 1);
      await screenshot(page, "settings-remote-refused-en");
    });
  });

  const SECTIONS = ["memory", "models", "env", "remote", "appearance", "shortcuts", "backup", "info"];
  const LOOKS = [
    { lang: "en", colorScheme: "light", size: "window" },
    { lang: "ja", colorScheme: "dark", size: "window" },
    { lang: "en", colorScheme: "dark", size: "phone" },
    { lang: "ja", colorScheme: "light", size: "phone" },
  ];
  for (const look of LOOKS) {
    test(`screens of every section (${look.lang}, ${look.colorScheme}, ${look.size})`, async () => {
      const phone = look.size === "phone";
      const options = phone ? { ...PHONE } : { viewport: WINDOW };
      await withMainWindow(browser, { name: `settings-screens-${look.lang}-${look.size}`, lang: look.lang, colorScheme: look.colorScheme, ...options }, async ({ page }) => {
        const faults = [];
        for (const key of SECTIONS) {
          await openSection(page, key, { phone });
          if (phone) await page.waitForTimeout(300); // the drawer's slide
          else await page.waitForTimeout(150);
          await screenshot(page, `settings-${key}-${look.lang}-${look.colorScheme}-${look.size}`);
          if (!phone) faults.push(...(await accessibilityFaults(page)).map((fault) => `${key}: ${fault}`));
        }
        assert.deepEqual(faults, [], "accessibility faults");
      });
    });
  }
});
