// Side-by-side views against the stand-in gateway: three conversations
// answered at once in the conversation columns, and two running tasks whose
// terminals receive output in the proposal columns. Screens in the window and
// on a phone, light and dark, in both languages.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { launchChromium, openApp, requireBuiltInterface, screenshot, skipReason, startGateway, waitFor } from "./fixture.mjs";
import { connectProject, generateProposals, makeRepo, startRuns } from "./agentWork.mjs";

const T = 10_000;
const RUN_T = 30_000;
const WINDOW = { viewport: { width: 980, height: 640 } };
const PHONE = { viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true };
let browser;
const cleanups = [];

async function openRoute(gateway, route, { lang = "en", ...options } = {}) {
  const opened = await openApp(browser, gateway, { lang, ...options });
  // the view is picked as a person would, once the window is there
  await opened.page.locator(".layout").waitFor({ timeout: T });
  await opened.page.evaluate((hash) => {
    location.hash = hash;
  }, route);
  await opened.page.locator(".columns-bar").waitFor({ timeout: T });
  return opened;
}

/** Light and dark through the system colour scheme, so open terminals recolour as they would. */
async function shots(page, name) {
  for (const theme of ["light", "dark"]) {
    await page.emulateMedia({ colorScheme: theme });
    await page.waitForTimeout(250);
    await screenshot(page, `${name}-${theme}`);
  }
  await page.emulateMedia({ colorScheme: "light" });
}

describe("column views", { skip: skipReason() }, () => {
  before(async () => {
    requireBuiltInterface();
    browser = await launchChromium();
  });
  after(async () => {
    await browser?.close();
    for (const clean of cleanups.splice(0)) await clean();
  });

  test("three conversations run at once, each in its own column", async () => {
    const gateway = await startGateway({ delayMs: 400 });
    try {
      await gateway.skipFirstRun();
      const { page, context, errors } = await openRoute(gateway, "columns", WINDOW);
      try {
        await waitFor(async () => (await page.locator(".columns-status").count()) === 0, "the live channel", T);
        const columns = page.locator(".conv-column");
        assert.equal(await columns.count(), 3);
        const questions = ["What is on my calendar today?", "Summarise the release notes", "Which tests are slow?"];
        for (let i = 0; i < 3; i++) {
          const box = columns.nth(i).locator(".conv-column-compose textarea");
          await box.fill(questions[i]);
          await box.press("Enter");
        }
        // all three turns are under way together
        await waitFor(async () => (await page.locator(".conv-column .conv-line-pending, .conv-column .conv-line-assistant").count()) >= 3, "three turns running", T);
        for (let i = 0; i < 3; i++) {
          const column = columns.nth(i);
          await column.locator(".conv-line-assistant").first().waitFor({ timeout: T });
          assert.equal(await column.locator(".conv-line-user").innerText().then((s) => s.includes(questions[i])), true);
          assert.equal(await column.locator(".conv-column-send, .conv-send").isDisabled(), true, "blank draft: send disabled");
        }
        // the column's conversation goes on on the gateway
        const { threads } = await gateway.api("/api/threads");
        assert.ok(threads.length >= 3, `three conversations on the gateway (got ${threads.length})`);
        await shots(page, "columns-conversations-window-en");
        assert.deepEqual(errors, []);
      } finally {
        await context.close();
      }

      // opening again starts from the first three threads of the list
      for (const [lang, options, name] of [
        ["ja", WINDOW, "columns-conversations-window-ja"],
        ["en", PHONE, "columns-conversations-phone-en"],
        ["ja", PHONE, "columns-conversations-phone-ja"],
      ]) {
        const again = await openRoute(gateway, "columns", { lang, ...options });
        try {
          await again.page.locator(".conv-column .conv-line-assistant").first().waitFor({ timeout: T });
          await shots(again.page, name);
          assert.deepEqual(again.errors, []);
        } finally {
          await again.context.close();
        }
      }
    } finally {
      await gateway.stop();
    }
  });

  test("two running tasks show their terminals receiving output", async () => {
    const gateway = await startGateway({ delayMs: 20 });
    try {
      await gateway.skipFirstRun();
      const runs = await startRuns(gateway, cleanups, { name: "columns", count: 2, prompt: "[hang]", context: "Two things to do side by side" });
      await waitFor(async () => {
        const { tasks } = await gateway.api("/api/agent-tasks");
        return runs.every((run) => tasks.find((x) => x.id === run.task.id)?.status === "running");
      }, "both runs to be running", RUN_T);

      const { page, context, errors } = await openRoute(gateway, "proposal-columns", WINDOW);
      try {
        const terminals = page.locator(".pm-terminal-col");
        await waitFor(async () => (await terminals.count()) === 2, "two terminals", T);
        // the live ones are listed first and marked
        const labels = await page.locator(".conv-column-pick").first().locator("option").allInnerTexts();
        assert.deepEqual(labels.slice(1, 3).map((l) => l.startsWith("● ")), [true, true]);
        for (let i = 0; i < 2; i++) {
          await waitFor(async () => (await terminals.nth(i).locator(".xterm-rows").innerText()).trim().length > 0, `output in terminal ${i + 1}`, RUN_T);
        }
        // live output after the view opened reaches both
        for (const [i, run] of runs.entries()) {
          await gateway.api(`/api/runner-jobs/${run.jobId}/terminal-input`, { method: "POST", body: { data: `live-${i}\r` } });
        }
        for (const [i, run] of runs.entries()) {
          const column = page.locator(".conv-column").filter({ has: page.locator(`[data-job="${run.jobId}"]`) });
          await waitFor(async () => (await column.locator(".xterm-rows").innerText()).includes(`live-${i}`), `live output in ${run.jobId}`, T);
        }
        assert.equal(await page.locator(".prop-badge").count(), 2);
        await shots(page, "columns-proposals-window-en");
        assert.deepEqual(errors, []);
      } finally {
        await context.close();
      }
      const ja = await openRoute(gateway, "proposal-columns", { lang: "ja", ...PHONE });
      try {
        await ja.page.locator(".pm-terminal-col .xterm-rows").first().waitFor({ timeout: T });
        await shots(ja.page, "columns-proposals-phone-ja");
      } finally {
        await ja.context.close();
      }
      for (const run of runs) await gateway.api(`/api/runner-jobs/${run.jobId}/cancel`, { method: "POST", body: {} }).catch(() => {});
    } finally {
      await gateway.stop();
    }
  });

  test("a proposal's description shows labelled rows in the page's language", async () => {
    const gateway = await startGateway();
    try {
      await gateway.skipFirstRun();
      const connectionId = await connectProject(gateway, await makeRepo("columns-labels", cleanups));
      const [task] = (await generateProposals(gateway, connectionId, "Tidy the shelf")).filter((x) => /やること/.test(x.description ?? ""));
      assert.ok(task, "a proposal with labelled rows");
      for (const [lang, what, raw] of [["en", "What", "やること"], ["ja", "やること", null]]) {
        const { page, context, errors } = await openRoute(gateway, "proposal-columns", { lang, ...WINDOW });
        try {
          await page.locator(".conv-column-pick").first().selectOption(task.id);
          const labels = page.locator(".conv-column").first().locator(".prop-desc dt");
          await labels.first().waitFor({ timeout: T });
          const shown = await labels.allInnerTexts();
          assert.ok(shown.includes(what), `${lang} labels: ${shown}`);
          if (raw) assert.ok(!shown.some((l) => l.includes(raw)), `no raw Japanese label in ${lang}: ${shown}`);
          assert.deepEqual(errors, []);
        } finally {
          await context.close();
        }
      }
    } finally {
      await gateway.stop();
    }
  });
});
