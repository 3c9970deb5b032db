// A new user's first session against the stand-in gateway, in the browser
// setting: set-up, the onboarding question, a whole turn, and the thread's
// life in the sidebar (list, search, rename, delete).
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import {
  answerLine,
  launchChromium,
  openApp,
  recordTurnStates,
  requireBuiltInterface,
  skipReason,
  startGateway,
  waitFor,
} from "./fixture.mjs";

const LANGUAGES = [
  {
    lang: "en",
    welcome: "Welcome to Korvel",
    getStarted: "Get started",
    next: "Next",
    anyway: "Continue anyway",
    finish: "Finish setup",
    placeholder: "Type a message (Enter to send)",
    sending: "Sending…",
    thinking: "Thinking…",
    newThread: "New thread",
    search: "Search history",
    rename: "Rename thread",
    more: "More",
    remove: "Delete",
    confirm: "Delete this thread?",
    intro: "Nice to meet you!",
    introTitle: "Getting to know you",
    reply: (question) => `You said: "${question}". This is the stand-in agent answering.`,
  },
  {
    lang: "ja",
    welcome: "Korvel へようこそ",
    getStarted: "はじめる",
    next: "次へ",
    anyway: "このまま続ける",
    finish: "設定を完了",
    placeholder: "メッセージを入力 (Enter で送信)",
    sending: "送信中…",
    thinking: "考え中…",
    newThread: "新規スレッド",
    search: "履歴を検索",
    rename: "タイトルを変更",
    more: "その他の操作",
    remove: "削除",
    confirm: "このスレッドを削除しますか？",
    intro: "はじめまして！",
    introTitle: "はじめまして",
    reply: (question) => `「${question}」と受け取りました。台本で動く代役のエージェントが答えています。`,
  },
];

const T = 5_000;
let browser;

describe("first run in the browser", { skip: skipReason() }, () => {
  before(async () => {
    requireBuiltInterface();
    browser = await launchChromium();
  });
  after(async () => browser?.close());

  for (const text of LANGUAGES) {
    test(`set-up, onboarding, a turn, then search, rename and delete (${text.lang})`, async () => {
      const gateway = await startGateway({ delayMs: 120 });
      const { context, page, errors } = await openApp(browser, gateway, { lang: text.lang });
      try {
        // Set-up wizard: welcome → providers → models → finish.
        const wizard = page.getByRole("dialog", { name: text.welcome });
        await wizard.waitFor({ timeout: T });
        await wizard.getByRole("button", { name: text.getStarted }).click();
        await wizard.getByRole("tab").first().waitFor({ timeout: T });
        await wizard.getByRole("button", { name: text.next }).click();
        // With no coding agent found and no key typed, the wizard warns once and goes on when asked again.
        const anyway = wizard.getByRole("button", { name: text.anyway });
        const finish = wizard.getByRole("button", { name: text.finish });
        await anyway.or(finish).waitFor({ timeout: T });
        if (await anyway.isVisible()) await anyway.click();
        await finish.click();
        await wizard.waitFor({ state: "detached", timeout: T });
        assert.equal((await gateway.api("/api/app-info")).needs_setup, false);

        // Onboarding: the introduction question opens by itself, once.
        // The gateway's own texts come in the interface's language.
        const intro = answerLine(page, text.intro);
        await intro.waitFor({ timeout: T });
        await waitFor(async () => (await gateway.api("/api/app-info")).needs_onboarding === false, "onboarding completed");
        const rows = page.locator(".thread-item");
        await rows.filter({ hasText: text.introTitle }).waitFor({ timeout: T });

        // A new thread and one whole turn.
        await page.getByRole("button", { name: text.newThread }).click();
        const composer = page.getByRole("textbox", { name: text.placeholder });
        await waitFor(() => composer.evaluate((el) => el === document.activeElement), "composer focused");
        const states = await recordTurnStates(page);
        const question = "Plan the garden party for Saturday";
        await composer.fill(question);
        await composer.press("Enter");
        await page.locator(".line-user", { hasText: question }).waitFor({ timeout: T });
        assert.equal(await composer.inputValue(), "");
        const reply = text.reply(question);
        const answer = answerLine(page, reply);
        await answer.waitFor({ timeout: T });
        await page.locator(".pending").waitFor({ state: "detached", timeout: T });
        const seen = await states();
        assert.deepEqual(seen.pending.slice(0, 2), [text.sending, text.thinking], `progress: ${JSON.stringify(seen.pending)}`);
        assert.ok(seen.pending.length >= 3, `tool steps shown: ${JSON.stringify(seen.pending)}`);
        const partial = seen.streamed.filter((s) => s.length > 0 && !s.includes(reply));
        assert.ok(partial.length > 0, `streamed text grew before the reply: ${JSON.stringify(seen.streamed)}`);
        assert.equal(await page.locator(".line-streaming").count(), 0);
        assert.equal(await composer.isEnabled(), true);

        // The thread is listed under its title, and the intro thread is still there.
        const row = rows.filter({ hasText: question });
        await row.waitFor({ timeout: T });
        assert.match(await row.getAttribute("class"), /\bactive\b/);
        assert.equal(await rows.count(), 2);

        // Search from another thread finds it; the hit opens it with the line marked.
        await page.getByRole("button", { name: text.newThread }).click();
        await page.locator(".line").first().waitFor({ state: "detached", timeout: T });
        const search = page.getByRole("textbox", { name: text.search });
        await search.fill("GARDEN party");
        const hit = page.locator(".search-hit:has(.hit-role-user)", { hasText: question });
        await hit.waitFor({ timeout: T });
        await hit.click();
        await page.locator(".line-user.line-search-hit", { hasText: question }).waitFor({ timeout: T });
        await answer.waitFor({ timeout: T });

        // Rename from the header: Enter commits, the list and the gateway follow.
        await search.fill("");
        await page.locator(".chat-main-header .chat-title").click();
        const title = page.getByRole("textbox", { name: text.rename });
        await title.fill("  Garden party  ");
        await title.press("Enter");
        await title.waitFor({ state: "detached", timeout: T });
        const renamed = rows.filter({ hasText: "Garden party" });
        await renamed.waitFor({ timeout: T });
        const headerTitle = async () => (await page.locator(".chat-main-header .chat-title").textContent()).trim();
        await waitFor(async () => (await headerTitle()) === "Garden party", "the header to show the new title", T)
          .catch(async (error) => assert.fail(`${error.message}; the header shows "${await headerTitle()}"`));
        assert.equal(await renamed.count(), 1, "the renamed row stays");
        const listed = (await gateway.api("/api/threads")).threads.map((t) => t.title);
        assert.ok(listed.includes("Garden party"), `gateway titles: ${listed}`);

        // Delete through the row menu after confirming.
        await renamed.getByRole("button", { name: text.more }).click();
        await page.getByRole("menuitem", { name: text.remove }).click();
        const dialog = page.getByRole("alertdialog");
        await dialog.getByText(text.confirm).waitFor({ timeout: T });
        await dialog.getByRole("button", { name: text.remove }).click();
        await renamed.waitFor({ state: "detached", timeout: T });
        await waitFor(
          async () => (await gateway.api("/api/threads")).threads.every((t) => t.title !== "Garden party"),
          "the gateway to drop the thread",
        );
        assert.equal(await rows.count(), 1);
        assert.deepEqual(errors, []);
      } finally {
        await context.close();
        await gateway.stop();
      }
    });
  }
});
