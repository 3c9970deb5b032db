// The agent acts: asked in the chat, the (fake) model calls the to-do tool;
// the progress line names the tool while it runs, the model's answer follows,
// and the To-do tab shows the new repeating to-do without a page reload.
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { after, before, describe, test } from "node:test";
import { answerLine, launchChromium, openMainWindow, requireBuiltInterface, send, skipReason, startGateway } from "./fixture.mjs";

const T = 5_000;
const ANSWER = "Added “Take out the trash” for every Monday.";

/** A fake Ollama that calls todo-add once, then answers after the result (slowly, so the progress line shows). */
async function fakeOllama() {
  const chats = [];
  const line = (message, done = false) => JSON.stringify({ message: { role: "assistant", content: "", ...message }, done }) + "\n";
  const server = createServer((req, res) => {
    let body = "";
    req.on("data", (chunk) => (body += chunk));
    req.on("end", async () => {
      if (req.method !== "POST" || req.url !== "/api/chat") return res.writeHead(404).end();
      const request = JSON.parse(body);
      chats.push(request);
      res.writeHead(200, { "content-type": "application/x-ndjson" });
      const last = request.messages.at(-1);
      if (request.messages[0].content.startsWith("Write a short title")) {
        res.end(line({ content: "Trash" }) + line({}, true));
      } else if (last.role === "tool") {
        await new Promise((done) => setTimeout(done, 1_500));
        res.end(line({ content: ANSWER }) + line({}, true));
      } else {
        const call = { function: { name: "todo-add", arguments: { text: "Take out the trash", recur: "weekly:MON" } } };
        res.end(line({ tool_calls: [call] }) + line({}, true));
      }
    });
  });
  await new Promise((done) => server.listen(0, "127.0.0.1", done));
  const url = `http://127.0.0.1:${server.address().port}`;
  const stop = () => new Promise((done) => { server.closeAllConnections(); server.close(done); });
  return { url, chats, stop };
}

let browser;

describe("the agent uses tools", { skip: skipReason() }, () => {
  before(async () => {
    requireBuiltInterface();
    browser = await launchChromium();
  });
  after(async () => browser?.close());

  test("a to-do asked for in the chat appears in the To-do tab", async () => {
    const ollama = await fakeOllama();
    const gateway = await startGateway({ delayMs: 0 });
    let opened;
    try {
      await gateway.api("/api/env-keys", { method: "POST", body: { values: { OLLAMA_HOST: ollama.url } } });
      await gateway.api("/api/models/use-ollama", { method: "POST", body: { role: "chat", model: "llama3.2" } });
      opened = await openMainWindow(browser, gateway);
      const { page, composer } = opened;
      await send(composer, "Remind me to take out the trash every Monday");
      await page.locator(".pending", { hasText: "Running tool: Add to-do" }).waitFor({ timeout: T });
      await answerLine(page, ANSWER).waitFor({ timeout: T });
      const offered = ollama.chats[0].tools.map((tool) => tool.function.name);
      assert.ok(offered.includes("todo-add"));
      assert.ok(!offered.includes("todo-delete"));

      await page.locator('.sidebar-tab[data-tab="todo"]').click();
      const row = page.locator(".todo-list:not(.todo-list-off) .todo-row", { hasText: "Take out the trash" });
      await row.waitFor({ timeout: T });
      const [todo] = (await gateway.api("/api/todos")).items;
      assert.equal(todo.recur, "weekly:MON");
      assert.equal(new Date(todo.due).getDay(), 1, "due on a Monday");
      const runs = await gateway.api("/api/skills/todo-add/runs");
      assert.equal(runs.runs.length, 1);
      assert.deepEqual(opened.errors, [], "page errors");
    } finally {
      await opened?.context.close().catch(() => {});
      await gateway.stop();
      await ollama.stop().catch(() => {});
    }
  });
});
