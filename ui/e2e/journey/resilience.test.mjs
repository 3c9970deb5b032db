// The chat when the gateway goes away: an answer cut off by a gateway kill
// keeps its text and can be asked again, typing goes on while disconnected
// and the message goes out after reconnecting, and a draft survives a reload.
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
  withMainWindow,
} from "./fixture.mjs";

const T = 5_000;
/** Long enough for one reconnect attempt (2 s) and the catch-up after it. */
const RECONNECT = 10_000;
let browser;

/** The same gateway again: same port, data and token, so the page reconnects by itself. */
const restart = (gateway, delayMs) =>
  startGateway({ port: gateway.port, dataDir: gateway.dataDir, token: gateway.token, delayMs });

describe("when the gateway goes away", { skip: skipReason() }, () => {
  before(async () => {
    requireBuiltInterface();
    browser = await launchChromium();
  });
  after(async () => browser?.close());

  test("an answer cut off by a gateway kill keeps its text, and Retry asks again after the restart", async () => {
    let replacement;
    try {
      await withMainWindow(browser, { delayMs: 400, name: "interrupted" }, async ({ gateway, page, composer }) => {
        await send(composer, "tell me slowly");
        const streaming = page.locator(".line-streaming", { hasText: "You said" });
        await streaming.waitFor({ timeout: T });
        const partial = (await streaming.locator(".streamed-blocks").textContent()).trim();
        await gateway.kill();

        const cut = page.locator(".line-interrupted");
        await cut.waitFor({ timeout: T });
        assert.ok((await cut.textContent()).includes(partial), `the partial answer "${partial}" stays`);
        assert.match(await cut.textContent(), /Interrupted/);
        const retry = cut.getByRole("button", { name: "Retry" });
        assert.equal(await retry.isDisabled(), true, "no retry while the gateway is away");
        const offline = page.locator(".compose-notice");
        await offline.waitFor({ timeout: T });
        assert.match(await offline.textContent(), /Not connected to the gateway/);
        assert.equal(await page.locator(".line-streaming").count(), 0);

        replacement = await restart(gateway, 40);
        await offline.waitFor({ state: "detached", timeout: RECONNECT });
        // The catch-up reload of the conversation keeps the interrupted answer.
        await page.locator(".line-user", { hasText: "tell me slowly" }).waitFor({ timeout: T });
        await waitFor(() => retry.isEnabled(), "Retry to be enabled");
        assert.ok((await cut.textContent()).includes(partial));

        await retry.click();
        await answerLine(page, 'You said: "tell me slowly". This is the stand-in agent answering.').waitFor({ timeout: T });
        assert.equal(await cut.count(), 0, "the interrupted mark goes once answered");
        assert.equal(await page.locator(".line-user", { hasText: "tell me slowly" }).count(), 1, "the question asked again stands once");
      });
    } finally {
      await replacement?.stop();
    }
  });

  test("typing goes on while disconnected and the message goes out after reconnecting", async () => {
    let replacement;
    try {
      await withMainWindow(browser, { name: "offline-typing" }, async ({ gateway, page, composer }) => {
        await send(composer, "before the drop");
        await answerLine(page, 'You said: "before the drop"').waitFor({ timeout: T });
        await gateway.kill();
        const notice = page.locator(".compose-notice");
        await notice.waitFor({ timeout: T });

        assert.equal(await composer.isEnabled(), true, "the composer takes text while disconnected");
        await composer.fill("written while offline");
        await composer.press("Enter");
        await waitFor(async () => /will be sent/.test(await notice.textContent()), "the waiting notice");
        assert.equal(await composer.inputValue(), "written while offline", "the message stays in sight");

        replacement = await restart(gateway);
        await answerLine(page, 'You said: "written while offline"').waitFor({ timeout: RECONNECT });
        assert.equal(await composer.inputValue(), "");
        assert.equal(await notice.count(), 0);
        assert.equal(await page.locator(".line-error").count(), 0, "no error line for a message that waited");
      });
    } finally {
      await replacement?.stop();
    }
  });

  test("a draft survives a reload of the page, and sending clears it", async () => {
    await withMainWindow(browser, { name: "draft-reload" }, async ({ page, composer }) => {
      await send(composer, "first message");
      await answerLine(page, 'You said: "first message"').waitFor({ timeout: T });
      await composer.fill("a draft\nover two lines");
      await page.reload();
      const again = page.locator(".compose-input");
      await waitFor(async () => (await again.inputValue()) === "a draft\nover two lines", "the draft after the reload");
      // The draft looks like text, not like a placeholder.
      const look = await again.evaluate((el) => ({ disabled: el.disabled, opacity: getComputedStyle(el).opacity }));
      assert.deepEqual(look, { disabled: false, opacity: "1" });

      await again.press("Enter");
      await answerLine(page, 'You said: "a draft over two lines"').waitFor({ timeout: T });
      await page.reload();
      await page.locator(".line-user", { hasText: "first message" }).waitFor({ timeout: T });
      assert.equal(await page.locator(".compose-input").inputValue(), "", "a sent draft does not come back");
    });
  });
});
