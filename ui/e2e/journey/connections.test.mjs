// Connection settings against the stand-in gateway: a local project added from
// an existing folder and another from a name, both listed; a token saved for
// an outside service and only its masked form shown. Screenshots of the
// sections at the desktop window's size and on a phone, light and dark, in
// both languages.
import assert from "node:assert/strict";
import { mkdtemp, realpath, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { launchChromium, requireBuiltInterface, screenshot, skipReason, waitFor, withMainWindow } from "./fixture.mjs";

const T = 8_000;
let browser;

const TEXTS = {
  en: { noLocal: "No folders connected.", connected: "Connected", notConnected: "Not connected" },
  ja: { noLocal: "接続中のフォルダはありません。", connected: "接続済み", notConnected: "未接続" },
};

async function setTheme(page, theme) {
  await page.evaluate((value) => document.documentElement.setAttribute("data-theme", value), theme);
}

/** Both themes of the current screen, once the drawer and other transitions have settled. */
async function shots(page, name) {
  await waitFor(
    () => page.evaluate(() => document.getAnimations().every((a) => a.playState !== "running" || a.effect?.getComputedTiming().iterations === Infinity)),
    "transitions to end",
  );
  await screenshot(page, `${name}-light`);
  await setTheme(page, "dark");
  await screenshot(page, `${name}-dark`);
  await setTheme(page, "light");
}

const drawerOpen = async (page) => /\bsidebar-open\b/.test((await page.locator(".layout").getAttribute("class")) ?? "");

/** Settings, then one of its sections; on a phone through the drawer. */
async function openSection(page, section, phone) {
  if (phone && !(await drawerOpen(page))) await page.locator(".menu-toggle").click();
  await page.locator('.sidebar-tab[data-tab="settings"]').click();
  await page.locator(`.settings-index-item[data-section='${section}']`).click();
  if (phone) await waitFor(async () => !(await drawerOpen(page)), "the drawer to close", T);
  await page.locator(`.settings-section[data-section='${section}']`).waitFor({ timeout: T });
}

describe("connection settings", { skip: skipReason() }, () => {
  let folder;
  before(async () => {
    requireBuiltInterface();
    browser = await launchChromium();
    folder = await realpath(await mkdtemp(join(tmpdir(), "korvel-conn-project-")));
  });
  after(async () => {
    await browser?.close();
    if (folder) await rm(folder, { recursive: true, force: true });
  });

  test("add local projects and save a token that is shown only masked", async () => {
    const viewport = { width: 980, height: 640 };
    await withMainWindow(browser, { lang: "en", name: "connections-journey", viewport }, async ({ page, gateway }) => {
      const text = TEXTS.en;
      await openSection(page, "projects", false);
      const section = page.locator(".conn-projects");
      await section.locator(".conn-empty", { hasText: text.noLocal }).waitFor({ timeout: T });

      // An existing folder, then a name alone.
      await section.locator(".conn-project-folder").fill(folder);
      await section.locator(".conn-create").click();
      await section.locator(".conn-project .conn-row-path", { hasText: folder }).waitFor({ timeout: T });
      assert.equal(await section.locator(".conn-project-folder").inputValue(), "");
      await section.locator(".conn-project-name").fill("Notes site");
      await section.locator(".conn-create").click();
      await section.locator(".conn-project .conn-row-label", { hasText: "Notes site" }).waitFor({ timeout: T });
      assert.equal(await section.locator(".conn-project").count(), 2);

      // The same folder again is refused and the reason shown; the list stays.
      await section.locator(".conn-project-folder").fill(folder);
      await section.locator(".conn-create").click();
      await waitFor(async () => ((await section.locator(".conn-error").textContent()) ?? "").length > 0, "the refusal", T);
      assert.equal(await section.locator(".conn-project").count(), 2);
      await section.locator(".conn-project-folder").fill("");
      const { connections } = await gateway.api("/api/connections");
      assert.deepEqual(connections.filter((c) => c.provider === "local_project").map((c) => c.status), ["connected", "connected"]);
      await shots(page, "connections-projects-en-window");

      // A token for GitHub: saved, listed as connected, shown only in its masked form.
      await openSection(page, "externalServices", false);
      const row = page.locator('.conn-service[data-provider="github"]');
      await row.locator(".conn-service-status", { hasText: text.notConnected }).waitFor({ timeout: T });
      await row.locator(".conn-connect").click();
      const secret = "ghp_" + "A1b2C3d4E5f6G7h8I9j0K1l2M3n4O5p6Q7r8";
      await row.locator(".conn-token").fill(`  ${secret}  `);
      assert.equal(await row.locator(".conn-token").getAttribute("type"), "password");
      await row.locator(".conn-save-token").click();
      await row.locator(".conn-service-status", { hasText: text.connected }).waitFor({ timeout: T });
      const masked = await row.locator(".conn-masked").textContent();
      assert.match(masked, /Q7r8/);
      assert.ok(!masked.includes(secret.slice(0, 12)), "only the masked form is shown");
      assert.equal(await page.locator(".conn-token").count(), 0, "the form closed");
      assert.ok(!(await page.content()).includes(secret), "the secret is nowhere on the page");
      await shots(page, "connections-services-en-window");

      // Google: the authorisation page is opened outside the app (in a browser the
      // gateway's opener is asked), the pane waits, and the consent finished there
      // turns the row to connected on a following refresh.
      const openedUrl = new Promise((done) =>
        page.on("request", (request) => {
          if (request.url().endsWith("/api/open-url")) done(JSON.parse(request.postData() ?? "{}").url);
        }),
      );
      const gmail = page.locator('.conn-service[data-provider="gmail"]');
      await gmail.locator(".conn-connect").click();
      await gmail.locator(".conn-client-id").fill(" 1234-abc.apps.googleusercontent.com ");
      await gmail.locator(".conn-client-secret").fill(" GOCSPX-client-secret ");
      await gmail.locator(".conn-google-auth").click();
      const url = new URL(await openedUrl);
      assert.equal(url.searchParams.get("client_id"), "1234-abc.apps.googleusercontent.com");
      assert.equal(url.searchParams.get("code_challenge_method"), "S256");
      await gmail.locator(".conn-google-waiting").waitFor({ timeout: T });
      await shots(page, "connections-google-waiting-en-window");
      const consent = await fetch(url, { headers: { "x-korvel-local-token": gateway.token } });
      assert.ok(consent.ok, `consent finished (HTTP ${consent.status})`);
      await gmail.locator(".conn-service-status", { hasText: text.connected }).waitFor({ timeout: 10_000 });
      await waitFor(async () => (await gmail.locator(".conn-google-waiting").count()) === 0, "the wait to end", T);
      assert.ok(!(await page.content()).includes("GOCSPX-client-secret"), "the client secret is nowhere on the page");
    });
  });

  for (const lang of ["ja", "en"]) {
    test(`screens in ${lang}: window and phone`, async () => {
      await withMainWindow(browser, { lang, name: `connections-${lang}`, viewport: { width: 980, height: 640 } }, async ({ page, gateway }) => {
        await gateway.api("/api/connections/local-project", { method: "POST", body: { path: folder } });
        await gateway.api("/api/connections/local-project", { method: "POST", body: { label: "Notes site" } });
        await openSection(page, "projects", false);
        await page.locator(".conn-project").nth(1).waitFor({ timeout: T });
        await shots(page, `connections-projects-${lang}-window`);
        await openSection(page, "externalServices", false);
        await page.locator('.conn-service[data-provider="gmail"] .conn-connect').click();
        await page.locator(".conn-google-lead").waitFor({ timeout: T });
        await shots(page, `connections-services-${lang}-window`);
        await openSection(page, "channels", false);
        await page.locator('.channel-card[data-channel="telegram"]').waitFor({ timeout: T });
        await shots(page, `connections-channels-${lang}-window`);

        await page.setViewportSize({ width: 390, height: 844 });
        await openSection(page, "projects", true);
        await page.locator(".conn-project").nth(1).waitFor({ timeout: T });
        await page.locator(".conn-project").first().locator(".conn-menu-btn").click();
        await page.locator(".conn-menu").waitFor({ timeout: T });
        await shots(page, `connections-projects-${lang}-phone`);
        await page.keyboard.press("Escape");
        await openSection(page, "externalServices", true);
        await page.locator('.conn-service[data-provider="github"]').waitFor({ timeout: T });
        await shots(page, `connections-services-${lang}-phone`);
      });
    });
  }
});
