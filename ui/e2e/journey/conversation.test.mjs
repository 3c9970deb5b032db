// Conversations against the stand-in gateway: background replies, failed
// turns, a gateway restart in the middle of a turn, and links in answers.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import {
  answerLine,
  launchChromium,
  requireBuiltInterface,
  send,
  skipReason,
  startGateway,
  waitFor,
  watchFor,
  withMainWindow,
} from "./fixture.mjs";

const T = 5_000;
let browser;

const threadId = async (gateway, title) =>
  waitFor(async () => (await gateway.api("/api/threads")).threads.find((t) => t.title === title)?.id, `thread "${title}"`);

describe("conversations", { skip: skipReason() }, () => {
  before(async () => {
    requireBuiltInterface();
    browser = await launchChromium();
  });
  after(async () => browser?.close());

  test("a reply in a background conversation marks it unread until it is opened", async () => {
    await withMainWindow(browser, { delayMs: 150, name: "unread" }, async ({ gateway, page, composer }) => {
      const rows = page.locator(".thread-item");
      const chatDot = page.locator('.sidebar-tab[data-tab="chat"] .sidebar-tab-dot');
      const running = watchFor(page, ".pending");
      await send(composer, "first conversation");
      await running;
      await page.getByRole("button", { name: "New thread" }).click();
      await send(composer, "second conversation");

      // The first turn finishes while the second conversation is shown.
      const first = rows.filter({ hasText: "first conversation" });
      await first.locator(".thread-unread-dot").waitFor({ timeout: T });
      assert.match(await first.getAttribute("class"), /\bunread\b/);
      await answerLine(page, 'You said: "second conversation"').waitFor({ timeout: T });
      const second = rows.filter({ hasText: "second conversation" });
      assert.equal(await second.locator(".thread-unread-dot").count(), 0, "the shown conversation is not unread");
      assert.equal(await chatDot.count(), 0, "no Chats dot while the Chats tab is shown");

      // Opening the unread conversation clears its mark.
      await first.locator(".thread-open").click();
      await first.locator(".thread-unread-dot").waitFor({ state: "detached", timeout: T });

      // A reply pushed while another tab is shown marks its conversation and dots the Chats tab.
      const secondId = await threadId(gateway, "second conversation");
      await page.getByRole("button", { name: "To-do" }).click();
      await gateway.emit({ type: "reply_broadcast", conversation_id: secondId, reply: "Pushed answer", text: "Pushed answer" });
      await chatDot.waitFor({ timeout: T });
      await page.getByRole("button", { name: "Chats" }).click();
      await chatDot.waitFor({ state: "detached", timeout: T });
      await second.locator(".thread-unread-dot").waitFor({ timeout: T });
      assert.equal(await first.locator(".thread-unread-dot").count(), 0, "only one conversation is unread");
    });
  });

  const failures = [
    ["a scripted failed turn", (_gateway, composer) => send(composer, "[fail] please break"),
      "The agent could not finish this turn (scripted failure)."],
    ["an error frame without a conversation id", async (gateway, composer, page) => {
      await send(composer, "hello");
      await answerLine(page, 'You said: "hello"').waitFor({ timeout: T });
      await gateway.emit({ type: "error", error: "Pushed failure" });
    }, "Pushed failure"],
  ];
  for (const [name, provoke, message] of failures) {
    test(`${name} shows an error line and leaves the composer usable`, async () => {
      await withMainWindow(browser, { name: "error-line" }, async ({ gateway, page, composer }) => {
        await provoke(gateway, composer, page);
        const line = page.locator(".line-error", { hasText: message });
        await line.waitFor({ timeout: T });
        assert.equal((await line.locator(".line-role").textContent()).trim(), "Error");
        await page.locator(".pending").waitFor({ state: "detached", timeout: T });
        await waitFor(() => composer.isEnabled(), "the composer to be enabled");
        await send(composer, "after the failure");
        await answerLine(page, 'You said: "after the failure"').waitFor({ timeout: T });
      });
    });
  }

  const restarts = [
    ["the service restart request", async (gateway) => {
      await gateway.api("/api/service/restart", { method: "POST" });
      return gateway;
    }],
    ["a new process on the same port", async (gateway) => {
      await gateway.kill();
      return startGateway({ port: gateway.port, dataDir: gateway.dataDir, token: gateway.token });
    }],
  ];
  for (const [name, restart] of restarts) {
    test(`restarting the gateway mid-turn (${name}) keeps the draft and reconnects`, async () => {
      let replacement;
      try {
        await withMainWindow(browser, { delayMs: 500, name: "restart" }, async ({ gateway, page, composer }) => {
          const working = watchFor(page, ".pending", "Running tool");
          await send(composer, "slow question");
          await working;
          await page.getByRole("button", { name: "New thread" }).click();
          await composer.fill("draft kept across the restart");

          replacement = await restart(gateway);
          const pill = page.locator(".status-pill");
          await pill.waitFor({ timeout: T });
          assert.match(await pill.textContent(), /^(Connecting to agent…|Agent unavailable)$/);
          assert.equal(await composer.isEnabled(), true, "typing goes on while the agent is unavailable");
          await pill.waitFor({ state: "detached", timeout: 8_000 });
          await waitFor(() => composer.isEnabled(), "the composer to be enabled again");
          assert.equal(await composer.inputValue(), "draft kept across the restart");

          await composer.press("Enter");
          await answerLine(page, 'You said: "draft kept across the restart"')
            .waitFor({ timeout: T });

          // The interrupted conversation is not left running.
          await page.locator(".thread-item", { hasText: "slow question" }).locator(".thread-open").click();
          await page.locator(".line-user", { hasText: "slow question" }).waitFor({ timeout: T });
          assert.equal(await page.locator(".pending").count(), 0);
          await waitFor(() => composer.isEnabled(), "the interrupted conversation's composer to be enabled");
        });
      } finally {
        if (replacement) await replacement.kill();
      }
    });
  }

  const longAnswer = Array.from({ length: 40 }, (_, i) => `Paragraph ${i + 1}.`).join("\n\n");
  const answers = [
    ["a long answer", (gateway) => gateway.emit({ type: "reply", reply: longAnswer, text: longAnswer }), "Paragraph 40."],
    ["an answer with code and an artifact", (_gateway, composer) => send(composer, "[demo] scroll"), "That is all for the demo."],
  ];
  for (const [index, [name, provoke, last]] of answers.entries()) {
    test(`${name} ends in view once it has arrived`, async () => {
      await withMainWindow(browser, { name: `answer-in-view-${index + 1}` }, async ({ gateway, page, composer }) => {
        await send(composer, "hello");
        await answerLine(page, 'You said: "hello"').waitFor({ timeout: T });
        await provoke(gateway, composer);
        const answer = answerLine(page, last);
        await answer.waitFor({ timeout: T });
        // Distance between the end of the scrolling message area and its visible part.
        const leftBelow = () =>
          answer.evaluate((line) => {
            let area = line.parentElement;
            while (area && !(area.scrollHeight > area.clientHeight && /auto|scroll/.test(getComputedStyle(area).overflowY))) {
              area = area.parentElement;
            }
            return area ? area.scrollHeight - area.scrollTop - area.clientHeight : 0;
          });
        await waitFor(async () => (await leftBelow()) <= 2, "the message area to be scrolled to the end", 3_000)
          .catch(async (error) => assert.fail(`${error.message}; ${await leftBelow()} px left below`));
      });
    });
  }

  test("a web link in an answer opens in a new tab", async () => {
    await withMainWindow(browser, { name: "link" }, async ({ page, composer, context }) => {
      await context.route("https://example.com/**", (route) =>
        route.fulfill({ contentType: "text/html", body: "<title>Project site</title><p>project site</p>" }));
      await send(composer, "[demo] show me everything");
      const link = page.locator(".line-assistant:not(.line-streaming) a", { hasText: "the project site" });
      await link.waitFor({ timeout: T });
      const before = page.url();
      const [popup] = await Promise.all([context.waitForEvent("page", { timeout: T }), link.click()]);
      await popup.waitForLoadState();
      assert.equal(popup.url(), "https://example.com/korvel");
      assert.equal(await popup.title(), "Project site");
      assert.equal(page.url(), before, "the interface stays where it was");
    });
  });
});
