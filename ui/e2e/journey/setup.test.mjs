// The set-up wizard in the default desktop window (980×640) and on a phone:
// its buttons stay in view, the provider tabs follow the arrow keys, pressing
// "Next" with nothing connected warns first, and the header's model select
// appears once set-up is finished, without reloading the page.
// (The whole first session, wizard included, is walked in firstRun.test.mjs.)
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { launchChromium, openApp, requireBuiltInterface, screenshot, skipReason, startGateway } from "./fixture.mjs";

const T = 5_000;
const WINDOW = { width: 980, height: 640 };
const PHONE = { width: 390, height: 844 };

const TEXT = {
  en: { welcome: "Welcome to Korvel", getStarted: "Get started", next: "Next", back: "Back", finish: "Finish setup", anyway: "Continue anyway", api: "API key" },
  ja: { welcome: "Korvel へようこそ", getStarted: "はじめる", next: "次へ", back: "戻る", finish: "設定を完了", anyway: "このまま続ける", api: "APIキー" },
};

let browser;

/** Whether the element is fully inside the viewport and is what a click at its centre would hit. */
async function inView(locator) {
  return locator.evaluate((el) => {
    const box = el.getBoundingClientRect();
    const inside = box.top >= 0 && box.left >= 0 && box.bottom <= window.innerHeight && box.right <= window.innerWidth;
    const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
    return inside && box.height > 0 && (hit === el || el.contains(hit));
  });
}

async function withWizard({ lang = "en", viewport = WINDOW, colorScheme = "light", prepare } = {}, body) {
  const gateway = await startGateway();
  let opened;
  try {
    if (prepare) await prepare(gateway);
    opened = await openApp(browser, gateway, { lang, viewport, colorScheme });
    const wizard = opened.page.getByRole("dialog", { name: TEXT[lang].welcome });
    await wizard.waitFor({ timeout: T });
    await body({ gateway, wizard, text: TEXT[lang], ...opened });
    assert.deepEqual(opened.errors, [], "page errors");
  } finally {
    await opened?.context.close().catch(() => {});
    await gateway.stop();
  }
}

describe("set-up wizard", { skip: skipReason() }, () => {
  before(async () => {
    requireBuiltInterface();
    browser = await launchChromium();
  });
  after(async () => browser?.close());

  const views = [
    { name: "window-light-en", lang: "en", viewport: WINDOW, colorScheme: "light" },
    { name: "window-dark-ja", lang: "ja", viewport: WINDOW, colorScheme: "dark" },
    { name: "phone-light-ja", lang: "ja", viewport: PHONE, colorScheme: "light" },
    { name: "phone-dark-en", lang: "en", viewport: PHONE, colorScheme: "dark" },
  ];
  for (const view of views) {
    test(`every step keeps its buttons in view (${view.name})`, async () => {
      await withWizard(view, async ({ page, wizard, text }) => {
        const button = (name) => wizard.getByRole("button", { name, exact: true });
        assert.ok(await inView(button(text.getStarted)), "Get started in view");
        await screenshot(page, `setup-welcome-${view.name}`);
        await button(text.getStarted).click();

        // The API-key tab is the tallest content of the providers step.
        await wizard.getByRole("tab", { name: text.api }).click();
        await wizard.locator(".setup-key-input").first().waitFor({ timeout: T });
        await button(text.next).click();
        await wizard.getByRole("alert").waitFor({ timeout: T });
        for (const name of [text.back, text.anyway]) assert.ok(await inView(button(name)), `${name} in view`);
        await screenshot(page, `setup-providers-${view.name}`);

        await button(text.anyway).click();
        for (const name of [text.back, text.finish]) assert.ok(await inView(button(name)), `${name} in view`);
        await screenshot(page, `setup-models-${view.name}`);
      });
    });
  }

  test("the provider tabs follow the arrow keys", async () => {
    await withWizard({}, async ({ page, wizard, text }) => {
      await wizard.getByRole("button", { name: text.getStarted }).click();
      const tabs = wizard.getByRole("tab");
      await tabs.first().waitFor({ timeout: T });
      const focused = () =>
        page.evaluate(() => {
          const el = document.activeElement;
          return el?.getAttribute("role") === "tab" ? [el.getAttribute("data-value"), el.getAttribute("aria-selected")] : null;
        });
      await tabs.first().focus();
      const steps = [
        ["ArrowRight", "api"],
        ["ArrowRight", "ollama"],
        ["ArrowRight", "cli"],
        ["ArrowLeft", "ollama"],
        ["Home", "cli"],
        ["End", "ollama"],
      ];
      for (const [key, id] of steps) {
        await page.keyboard.press(key);
        assert.deepEqual(await focused(), [id, "true"], `after ${key}`);
      }
      const ollamaTab = await wizard.locator("[role=tab][data-value='ollama']").getAttribute("id");
      assert.equal(await wizard.getByRole("tabpanel").getAttribute("aria-labelledby"), ollamaTab);
      // Tab leaves the tab row (only the selected tab is a stop) for the panel.
      await page.keyboard.press("Tab");
      assert.equal(await page.evaluate(() => document.activeElement?.getAttribute("role")), "tabpanel");
    });
  });

  test("Next with nothing connected warns; a typed key lets it through at once", async () => {
    await withWizard({}, async ({ wizard, text }) => {
      await wizard.getByRole("button", { name: text.getStarted }).click();
      await wizard.getByRole("button", { name: text.next }).click();
      const alert = wizard.getByRole("alert");
      await alert.waitFor({ timeout: T });
      assert.match(await alert.textContent(), /Nothing is connected yet/);
      await wizard.getByRole("tab", { name: text.api }).click();
      await wizard.getByRole("textbox").first().fill("sk-ant-test");
      await alert.waitFor({ state: "detached", timeout: T });
      await wizard.getByRole("button", { name: text.next, exact: true }).click();
      await wizard.getByRole("button", { name: text.finish }).waitFor({ timeout: T });
    });
  });

  test("the header's model select appears after finishing, without a reload", async () => {
    // A gateway without any model entry: the window starts without a model select.
    const prepare = async (gateway) => {
      // A model holding a role cannot be removed: leave both roles unassigned first.
      for (const role of ["chat", "builder"]) {
        await gateway.api("/api/models", { method: "POST", body: { role, model_id: "" } });
      }
      for (const { id } of (await gateway.api("/api/models")).available) {
        await gateway.api("/api/models/remove", { method: "POST", body: { model_id: id } });
      }
    };
    await withWizard({ viewport: { width: 1280, height: 800 }, prepare }, async ({ gateway, page, wizard, text }) => {
      await page.evaluate(() => (window.__samePage = true));
      const select = page.locator(".chat-model-select select");
      assert.equal(await select.count(), 0, "no model select before set-up");

      await wizard.getByRole("button", { name: text.getStarted }).click();
      await wizard.getByRole("tab", { name: text.api }).click();
      await wizard.getByRole("textbox").first().fill("sk-ant-test");
      // The engine registers a model for the provider whose key arrives; the stand-in gateway
      // does not, so the entry is added beside the wizard.
      await gateway.api("/api/models/add", { method: "POST", body: { provider: "anthropic", model: "claude-sonnet-4-5" } });
      await wizard.getByRole("button", { name: text.next }).click();
      await wizard.getByRole("button", { name: text.finish }).click();
      await wizard.waitFor({ state: "detached", timeout: T });

      // (attached: below some widths the header keeps it in its "⋯" menu)
      await select.waitFor({ state: "attached", timeout: T });
      await screenshot(page, "setup-finished-model-select");
      const listed = await select.locator("option").evaluateAll((options) => options.map((o) => o.value));
      assert.ok(listed.includes("anthropic-claude-sonnet-4-5"), `options: ${listed}`);
      assert.equal(await page.evaluate(() => window.__samePage), true, "the page was not reloaded");
      assert.deepEqual((await gateway.api("/api/env-keys")).keys.map((k) => k.name), ["ANTHROPIC_API_KEY"]);
    });
  });

  test("with only an OpenAI key, the model lists offer OpenAI, default to it and recommend nothing missing; then the composer has the focus", async () => {
    await withWizard({}, async ({ gateway, page, wizard, text }) => {
      const found = await gateway.api("/api/cli-status");
      assert.deepEqual(found, { ...found, codex: false, claude_code: false }, "no coding agent on this machine's path");
      await wizard.getByRole("button", { name: text.getStarted }).click();
      await wizard.getByRole("tab", { name: text.api }).click();
      await wizard.locator('input[name="OPENAI_API_KEY"]').fill("sk-test-openai");
      await wizard.getByRole("button", { name: text.next, exact: true }).click();
      const chat = wizard.locator(".setup-chat-model");
      const builder = wizard.locator(".setup-builder-model");
      await chat.waitFor({ timeout: T });
      const texts = (select) => select.locator("option").allTextContents();
      assert.deepEqual(await texts(chat), ["OpenAI — gpt-5"]);
      assert.deepEqual(await texts(builder), ["OpenAI — gpt-5"], "no missing agent offered or recommended");
      await screenshot(page, "setup-models-openai-key");
      await wizard.getByRole("button", { name: text.finish }).click();
      await wizard.waitFor({ state: "detached", timeout: T });
      await page.waitForFunction(() => document.activeElement?.classList.contains("compose-input"), null, { timeout: T });
      const models = await gateway.api("/api/models");
      const chosen = models.available.find((m) => m.id === models.chat);
      assert.equal(chosen?.provider, "openai", `chat model ${models.chat}`);
      assert.equal(models.builder, models.chat);
    });
  });
});
