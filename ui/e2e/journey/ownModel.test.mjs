// A user's own model: the set-up wizard finds a (fake) Ollama server on
// loopback and gives its model the chat role; a message is answered by it,
// streamed; with the server gone the error line says what is missing.
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { after, before, describe, test } from "node:test";
import { answerLine, launchChromium, openApp, requireBuiltInterface, send, skipReason, startGateway, waitFor } from "./fixture.mjs";

const T = 5_000;
const PIECES = ["Hello from ", "the fake ", "Ollama."];

/** A fake Ollama: its model list, and chat answers streamed as NDJSON lines 300 ms apart. */
async function fakeOllama() {
  const chats = [];
  const server = createServer((req, res) => {
    let body = "";
    req.on("data", (chunk) => (body += chunk));
    req.on("end", async () => {
      if (req.method === "GET" && req.url === "/api/tags") {
        res.writeHead(200, { "content-type": "application/json" });
        res.end(JSON.stringify({ models: [{ name: "llama3.2" }] }));
        return;
      }
      if (req.method === "POST" && req.url === "/api/chat") {
        chats.push(JSON.parse(body));
        res.writeHead(200, { "content-type": "application/x-ndjson" });
        for (const piece of PIECES) {
          res.write(JSON.stringify({ message: { role: "assistant", content: piece }, done: false }) + "\n");
          await new Promise((done) => setTimeout(done, 300));
        }
        res.end(JSON.stringify({ message: { content: "" }, done: true }) + "\n");
        return;
      }
      res.writeHead(404).end();
    });
  });
  await new Promise((done) => server.listen(0, "127.0.0.1", done));
  const url = `http://127.0.0.1:${server.address().port}`;
  const stop = () => new Promise((done) => { server.closeAllConnections(); server.close(done); });
  return { url, chats, stop };
}

let browser;

describe("your own model", { skip: skipReason() }, () => {
  before(async () => {
    requireBuiltInterface();
    browser = await launchChromium();
  });
  after(async () => browser?.close());

  test("the wizard picks a local Ollama model; its answer streams; a stopped server is named", async () => {
    const ollama = await fakeOllama();
    const gateway = await startGateway({ delayMs: 0 });
    let opened;
    try {
      await gateway.api("/api/env-keys", { method: "POST", body: { values: { OLLAMA_HOST: ollama.url } } });
      // The getting-to-know-you conversation after set-up is not part of this journey.
      await gateway.api("/api/onboarding/complete", { method: "POST", body: {} });
      opened = await openApp(browser, gateway);
      const { page } = opened;
      const wizard = page.getByRole("dialog", { name: "Welcome to Korvel" });
      await wizard.waitFor({ timeout: T });
      await wizard.getByRole("button", { name: "Get started" }).click();
      await wizard.getByRole("tab", { name: "Local" }).click();
      await wizard.locator(".setup-ollama-list li", { hasText: "llama3.2" }).waitFor({ timeout: T });
      await wizard.getByRole("button", { name: "Next", exact: true }).click();
      await wizard.locator(".setup-chat-model").selectOption({ label: "llama3.2 (Ollama)" });
      await wizard.getByRole("button", { name: "Finish setup" }).click();
      await wizard.waitFor({ state: "detached", timeout: T });
      assert.equal((await gateway.api("/api/models")).chat, "ollama-llama3.2");

      const composer = page.locator(".compose-input");
      await waitFor(() => composer.isEnabled(), "the composer to be enabled", 8_000);
      await send(composer, "Say hello");
      // Streamed: the first pieces show before the answer is whole.
      await page.locator(".line-streaming", { hasText: "Hello from" }).waitFor({ timeout: T });
      await answerLine(page, PIECES.join("")).waitFor({ timeout: T });
      // (The model is also asked for the new conversation's title.)
      const turns = ollama.chats.filter((c) => !c.messages[0].content.startsWith("Write a short title"));
      assert.equal(turns.length, 1);
      assert.equal(turns[0].model, "llama3.2");
      assert.equal(turns[0].messages.at(-1).content, "Say hello");

      await ollama.stop();
      await send(composer, "Are you there?");
      await page.locator(".line-error", { hasText: `Ollama is not running at ${ollama.url}` }).waitFor({ timeout: T });
      assert.equal(await page.locator(".line-assistant", { hasText: "stand-in agent" }).count(), 0);
      assert.deepEqual(opened.errors, [], "page errors");
    } finally {
      await opened?.context.close().catch(() => {});
      await gateway.stop();
      await ollama.stop().catch(() => {});
    }
  });
});
