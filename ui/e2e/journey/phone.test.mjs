// The web app on a phone (390×844, touch, a mobile browser): an address
// without its access key or with a wrong one, the gateway stopped and back,
// a run's report opened in the preview, Back and Forward, 200 % zoom and the
// message actions beside (not over) the answer.
import assert from "node:assert/strict";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import {
  answerLine,
  launchChromium,
  openMainWindow,
  requireBuiltInterface,
  skipReason,
  startGateway,
  waitFor,
  withMainWindow,
} from "./fixture.mjs";
import { connectProject, generateProposals } from "./agentWork.mjs";

const T = 5_000;
const RECONNECT = 10_000;
const UA =
  "Mozilla/5.0 (iPhone; CPU iPhone OS 17_4 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.4 Mobile/15E148 Safari/604.1";
const PHONE = { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true, userAgent: UA };
let browser;

/** Sends a message the way a phone does: Enter breaks the line, the Send button sends. */
async function send(composer, text) {
  await composer.fill(text);
  await composer.page().getByRole("button", { name: "Send" }).click();
}

const drawerOpen = async (page) => /\bsidebar-open\b/.test(await page.locator(".layout").getAttribute("class"));
const hash = (page) => page.evaluate(() => location.hash);

/** Every request the page makes, as paths (the live channel as "/ws"). */
function recordRequests(page) {
  const seen = [];
  page.on("request", (request) => seen.push(new URL(request.url()).pathname));
  page.on("websocket", (socket) => seen.push(new URL(socket.url()).pathname));
  return seen;
}

describe("the web app on a phone", { skip: skipReason() }, () => {
  before(async () => {
    requireBuiltInterface();
    browser = await launchChromium();
  });
  after(async () => browser?.close());

  test("an address without its key, or with a wrong one, says what the device needs and stops asking", async () => {
    const gateway = await startGateway();
    const context = await browser.newContext(PHONE);
    try {
      await gateway.skipFirstRun();
      // The first page is watched long enough for every periodic refresh (15 s) to have come round.
      for (const [address, watch] of [[`${gateway.origin}/?lang=en`, 17_000], [`${gateway.origin}/?token=not-the-key&lang=en`, 4_000]]) {
        const page = await context.newPage();
        const requests = recordRequests(page);
        await page.goto(address);
        const screen = page.locator(".access-overlay");
        await screen.waitFor({ timeout: T });
        assert.match(await screen.textContent(), /needs its access key/);
        assert.match(await screen.textContent(), /Remote access|korvel service address/);
        assert.equal(await page.locator(".compose-notice").count(), 0, "no word of reconnecting");
        assert.doesNotMatch(page.url(), /token=/, "no key stays in the address");
        // what start-up had already asked for may still be on its way
        await page.waitForTimeout(1_500);
        const settled = requests.length;
        await page.waitForTimeout(watch);
        assert.deepEqual(requests.slice(settled), [], "no retries once the key is refused");
        assert.ok(requests.filter((p) => p === "/ws").length <= 2, `live channel attempts: ${requests.filter((p) => p === "/ws").length}`);
        await page.close();
      }

      // Pasting the address with its key lets the device in.
      const page = await context.newPage();
      await page.goto(`${gateway.origin}/?lang=en`);
      const field = page.locator(".access-overlay input");
      await field.fill("not a key at all");
      await page.locator(".access-submit").click();
      await page.locator(".access-error").waitFor({ timeout: T });
      await field.fill(`${gateway.origin}/?token=wrong`);
      await page.locator(".access-submit").click();
      await page.locator(".access-error", { hasText: "not accepted" }).waitFor({ timeout: T });
      await field.fill(`${gateway.origin}/?token=${gateway.token}`);
      await page.locator(".access-submit").click();
      // the page reloads itself with the accepted key
      await waitFor(
        async () => (await page.locator(".access-overlay").count()) === 0 && (await page.locator(".compose-input").isEnabled()),
        "the composer after the key was accepted, and no key screen",
        8_000,
      );

      // An old address with a stale key does not replace the key that works.
      // (the page reloads itself with the kept key, maybe before its first load ends)
      await page.goto(`${gateway.origin}/?token=stale-key&lang=en`, { waitUntil: "commit" });
      await waitFor(async () => (await page.evaluate(() => localStorage.getItem("korvel-token"))) === gateway.token, "the working key kept", 8_000);
      await waitFor(
        async () => (await page.locator(".access-overlay").count()) === 0 && (await page.locator(".compose-input").isEnabled()),
        "the composer with the kept key, and no key screen",
        8_000,
      );
    } finally {
      await context.close();
      await gateway.stop();
    }
  });

  test("the gateway stopped and back: other pages say so, and the open thread is complete again", async () => {
    let replacement;
    try {
      await withMainWindow(browser, { ...PHONE, name: "phone-offline" }, async ({ gateway, page, composer }) => {
        for (const text of ["first question", "second question", "third question"]) {
          await send(composer, text);
          await answerLine(page, `You said: "${text}"`).waitFor({ timeout: T });
        }
        const lines = page.locator(".chat-lines .line-user, .chat-lines .line-assistant");
        await waitFor(async () => (await lines.count()) === 6, "six lines");
        // The to-do view's code is loaded while the gateway still serves it.
        await page.getByRole("button", { name: "Menu" }).click();
        await page.locator('.sidebar-tab[data-tab="todo"]').click();
        await waitFor(async () => (await hash(page)) === "#/todo", "the to-dos");
        if (await drawerOpen(page)) await page.locator(".sidebar-scrim").click({ position: { x: 370, y: 400 } });
        await page.goBack();
        await waitFor(async () => (await hash(page)).startsWith("#/chat/"), "back on the chat");
        await waitFor(async () => (await lines.count()) === 6, "six lines again");
        await gateway.kill();
        await page.locator(".compose-notice").waitFor({ timeout: T });

        // Another page shows the computer as out of reach.
        await page.getByRole("button", { name: "Menu" }).click();
        await page.locator('.sidebar-tab[data-tab="todo"]').click();
        if (await drawerOpen(page)) await page.locator(".sidebar-scrim").click({ position: { x: 370, y: 400 } });
        await page.locator(".offline-banner").waitFor({ timeout: T });

        await page.goBack();
        await waitFor(async () => (await hash(page)).startsWith("#/chat/"), "back on the chat");
        replacement = await startGateway({ port: gateway.port, dataDir: gateway.dataDir, token: gateway.token });
        await page.locator(".compose-notice").waitFor({ state: "detached", timeout: RECONNECT });
        await waitFor(async () => (await lines.count()) === 6, "all six lines after the reconnect");
        await send(composer, "fourth question");
        await answerLine(page, 'You said: "fourth question"').waitFor({ timeout: T });
        await waitFor(async () => (await lines.count()) === 8, "eight lines");
      });
    } finally {
      await replacement?.stop();
    }
  });

  test("a page opened while the gateway is down says the lists cannot be loaded, not that they are empty", async () => {
    const gateway = await startGateway();
    await gateway.skipFirstRun();
    const context = await browser.newContext(PHONE);
    try {
      const page = await context.newPage();
      await page.goto(`${gateway.origin}/?token=${gateway.token}&lang=en`);
      await waitFor(() => page.locator(".compose-input").isEnabled(), "the composer", 8_000);
      // Served again from the service worker's copy while the gateway is away.
      await waitFor(() => page.evaluate(() => navigator.serviceWorker?.controller != null), "the service worker", 10_000);
      await gateway.kill();
      await page.reload();
      await page.getByRole("button", { name: "Menu" }).click();
      await page.locator(".thread-list-empty", { hasText: "Cannot load the list" }).waitFor({ timeout: RECONNECT });
      assert.equal(await page.getByText("No threads yet").count(), 0);
    } finally {
      await context.close();
      await gateway.stop();
    }
  });

  test("a browser tab opened while the gateway is down loads from the kept copy and shows the last known lists", async () => {
    const gateway = await startGateway();
    await gateway.skipFirstRun();
    const context = await browser.newContext(PHONE);
    let replacement;
    try {
      const page = await context.newPage();
      await page.goto(`${gateway.origin}/?token=${gateway.token}&lang=en`);
      const composer = page.locator(".compose-input");
      await waitFor(() => composer.isEnabled(), "the composer", 8_000);
      await send(composer, "pack for the trip");
      await answerLine(page, 'You said: "pack for the trip"').waitFor({ timeout: T });
      await waitFor(() => page.evaluate(() => navigator.serviceWorker?.controller != null), "the service worker", 10_000);
      await waitFor(
        () => page.evaluate(() => (localStorage.getItem("korvel-last-known") ?? "").includes("pack for the trip")),
        "the thread list kept",
      );
      await gateway.kill();

      // A second tab on a view this device never opened: its code comes from the service worker.
      const other = await context.newPage();
      const errors = [];
      other.on("pageerror", (error) => errors.push(error.message));
      await other.goto(`${gateway.origin}/?lang=en#/memo`);
      const menu = other.getByRole("button", { name: "Menu" });
      await menu.click();
      await other.locator(".memo-empty", { hasText: "Cannot load the list" }).waitFor({ timeout: RECONNECT });
      assert.equal(await other.locator(".view-not-loaded").count(), 0, "the view loaded");
      assert.match(await other.locator(".offline-banner").textContent(), /Last known lists, read at \d\d:\d\d/);

      await other.locator('.sidebar-tab[data-tab="chat"]').click();
      if (!(await drawerOpen(other))) await menu.click();
      await other.locator(".thread-title", { hasText: "pack for the trip" }).waitFor({ timeout: T });
      assert.match(await other.locator(".thread-list-last-known").textContent(), /Last known lists/);
      assert.equal(await other.locator(".thread-list-empty").count(), 0);

      // Once the gateway is back the lists are fresh again and the mark goes.
      replacement = await startGateway({ port: gateway.port, dataDir: gateway.dataDir, token: gateway.token });
      await other.locator(".thread-list-last-known .last-known-mark").waitFor({ state: "detached", timeout: RECONNECT });
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
      await gateway.stop();
      await replacement?.stop();
    }
  });

  test("a run's report opens in the in-app preview, and no address carries the key", async () => {
    const gateway = await startGateway({ delayMs: 20 });
    const folder = await mkdtemp(join(tmpdir(), "korvel-plain-"));
    await writeFile(join(folder, "README.md"), "# Plain folder\n");
    try {
      await gateway.skipFirstRun();
      const projectId = await connectProject(gateway, folder);
      const proposal = (await generateProposals(gateway, projectId, "Tidy the folder")).find((p) => p.type !== "question");
      assert.ok(proposal, "a proposal that can be run");
      await gateway.api(`/api/agent-tasks/${proposal.id}/approve`, { method: "POST", body: {} });
      await gateway.api(`/api/agent-tasks/${proposal.id}/run`, { method: "POST", body: { connection_id: projectId, prompt: "Tidy up" } });
      await waitFor(async () => {
        const task = ((await gateway.api("/api/agent-tasks")).tasks ?? []).find((t) => t.id === proposal.id);
        return task?.status === "review_required";
      }, "the run to reach review", 30_000);

      const { page, context, errors } = await openMainWindow(browser, gateway, PHONE);
      const requests = [];
      page.on("request", (request) => requests.push(request.url()));
      await page.evaluate((id) => (location.hash = `#/agent/${id}`), proposal.id);
      await page.locator(".pm-result .pm-artifact").first().waitFor({ timeout: 10_000 });
      await page.locator(".pm-result .pm-artifact").first().click();
      const preview = page.locator(".pm-preview");
      await preview.waitFor({ timeout: T });
      assert.match(await preview.textContent(), /KORVEL_REPORT\.md/);
      assert.equal(context.pages().length, 1, "no new tab");
      assert.deepEqual(requests.filter((url) => /[?&]token=/.test(url) && !url.includes("/ws")), [], "no key in an address");
      // Back closes the preview and stays on the task.
      const place = await hash(page);
      await page.goBack();
      await preview.waitFor({ state: "detached", timeout: T });
      assert.equal(await hash(page), place);
      assert.deepEqual(errors, []);
      await context.close();
    } finally {
      await gateway.stop();
      await rm(folder, { recursive: true, force: true });
    }
  });

  test("Back and Forward move between tabs, and Back closes the drawer first", async () => {
    await withMainWindow(browser, { ...PHONE, name: "phone-history" }, async ({ page }) => {
      await waitFor(async () => (await hash(page)).startsWith("#/chat/"), "the chat in the address");
      const chat = await hash(page);
      const menu = page.getByRole("button", { name: "Menu" });
      await menu.click();
      await page.locator('.sidebar-tab[data-tab="todo"]').click();
      await waitFor(async () => (await hash(page)) === "#/todo", "the to-dos in the address");
      if (!(await drawerOpen(page))) await menu.click();
      await waitFor(() => drawerOpen(page), "the drawer open");

      await page.goBack();
      await waitFor(async () => !(await drawerOpen(page)), "Back to close the drawer");
      assert.equal(await hash(page), "#/todo");

      await page.goBack();
      await waitFor(async () => (await hash(page)) === chat, "Back to the chat");
      await page.locator(".compose-input").waitFor({ timeout: T });
      await page.goForward();
      await waitFor(async () => (await hash(page)) === "#/todo", "Forward to the to-dos");
      await page.locator(".todo-view, .todo-list, [data-tab='todo']").first().waitFor({ state: "attached", timeout: T });

      // A place can be linked: opening its address shows it.
      await page.goto(page.url().replace(/#.*$/, "#/settings/memory"));
      await waitFor(async () => (await hash(page)) === "#/settings/memory", "the linked place");
    });
  });

  test("tabs picked in the open drawer each get an entry: Back retraces them and leaves only from the first one", async () => {
    await withMainWindow(browser, { ...PHONE, name: "phone-first-entry" }, async ({ gateway, page }) => {
      await waitFor(async () => (await hash(page)).startsWith("#/chat/"), "the chat in the address");
      const chat = await hash(page);
      const menu = page.getByRole("button", { name: "Menu" });
      const picked = ["#/todo", "#/memo", "#/projects"];
      for (const place of picked) {
        if (!(await drawerOpen(page))) await menu.click();
        await page.locator(`.sidebar-tab[data-tab="${place.slice(2)}"]`).click();
        await waitFor(async () => (await hash(page)) === place, place);
      }
      if (await drawerOpen(page)) {
        await page.goBack();
        await waitFor(async () => !(await drawerOpen(page)), "Back to close the drawer");
      }
      for (const place of [...picked.slice(0, -1).reverse(), chat]) {
        await page.goBack();
        await waitFor(async () => (await hash(page)) === place, `Back to ${place}`);
      }
      // The app's first entry: Back from there is the browser's own step out of the site.
      await page.goBack();
      await waitFor(() => !page.url().startsWith(gateway.origin) || !page.url().includes("#/"), "Back out of the app");
    });
  });

  test("at 200 % zoom every tab is in reach and the header keeps its title", async () => {
    const zoomed = { ...PHONE, viewport: { width: 195, height: 422 }, deviceScaleFactor: 4 };
    await withMainWindow(browser, { ...zoomed, name: "phone-zoom" }, async ({ page, composer }) => {
      await send(composer, "A title long enough to see");
      await answerLine(page, "You said:").waitFor({ timeout: T });
      // Closed, the drawer paints nothing over the page.
      const overPage = await page.evaluate(() => {
        const hit = document.elementFromPoint(20, 200);
        return hit?.closest(".sidebar") !== null;
      });
      assert.equal(overPage, false, "the closed drawer covers the page");
      const title = await page.locator(".chat-main-header .chat-header-title").boundingBox();
      assert.ok(title.width >= 80, `the title has room (${title.width} px)`);

      const menu = page.getByRole("button", { name: "Menu" });
      for (const tab of ["chat", "agent", "projects", "todo", "memo", "settings"]) {
        if (!(await drawerOpen(page))) await menu.click();
        await waitFor(() => drawerOpen(page), "the drawer open");
        const button = page.locator(`.sidebar-tab[data-tab="${tab}"]`);
        await waitFor(async () => {
          const box = await button.boundingBox();
          return box && box.x >= 0 && box.x + box.width <= 195 && box.y >= 0 && box.y + box.height <= 422;
        }, `the ${tab} tab on the screen`);
        await button.click();
        await waitFor(async () => (await hash(page)).startsWith(`#/${tab}`), `the ${tab} tab`);
      }
      await page.locator(".sidebar-scrim").click({ position: { x: 190, y: 400 } }).catch(() => {});
      const rows = await page.evaluate(() => document.documentElement.scrollWidth);
      assert.ok(rows <= 195 + 1, `nothing wider than the screen (${rows})`);
    });
  });

  for (const [what, viewport] of [["portrait", { width: 390, height: 844 }], ["landscape", { width: 844, height: 390 }]]) {
    test(`the message actions hide no text (${what})`, async () => {
      await withMainWindow(browser, { ...PHONE, viewport, name: `phone-actions-${what}` }, async ({ page, composer }) => {
        await send(composer, "Give me a long answer please");
        const answer = answerLine(page, "This is the stand-in agent answering.");
        await answer.waitFor({ timeout: T });
        const overlap = await answer.evaluate((line) => {
          const actions = line.querySelector(".line-actions").getBoundingClientRect();
          const body = line.querySelector(".message-body");
          const walker = document.createTreeWalker(body, NodeFilter.SHOW_TEXT);
          let node = walker.nextNode();
          while (node && !node.textContent.trim()) node = walker.nextNode();
          const range = document.createRange();
          range.setStart(node, 0);
          range.setEnd(node, Math.min(node.textContent.length, 60));
          const first = range.getClientRects()[0];
          const apart = actions.right <= first.left || actions.left >= first.right || actions.bottom <= first.top || actions.top >= first.bottom;
          return { apart, actions: [actions.left, actions.top, actions.width, actions.height], first: [first.left, first.top, first.width, first.height] };
        });
        assert.ok(overlap.apart, `actions ${overlap.actions} over the first line ${overlap.first}`);
        assert.ok((await answer.locator(".line-action").count()) >= 1);
      });
    });
  }
});
