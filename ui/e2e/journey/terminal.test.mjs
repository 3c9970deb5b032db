// The runner terminal against the stand-in gateway's scripted coding agent on
// a real pty: the job's output appears, typed input reaches the job and comes
// back as its echo, and output that is both in the snapshot and in the live
// stream (sent while the snapshot request was on its way) is shown once.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { launchChromium, openApp, requireBuiltInterface, screenshot, skipReason, startGateway, waitFor } from "./fixture.mjs";
import { startRuns } from "./agentWork.mjs";

const T = 10_000;
const RUN_T = 30_000;
let browser;
const cleanups = [];

const stripControls = (text) => text.replace(/\u001b\[[0-9;?]*[A-Za-z]|\u001b\][^\u0007\u001b]*(\u0007|\u001b\\)/g, "").replace(/\r/g, "");
const occurrences = (text, token) => text.split(token).length - 1;

describe("runner terminal", { skip: skipReason() }, () => {
  let gateway;

  before(async () => {
    requireBuiltInterface();
    browser = await launchChromium();
    gateway = await startGateway({ delayMs: 20 });
    await gateway.skipFirstRun();
  });

  after(async () => {
    await browser?.close();
    await gateway?.stop();
    for (const clean of cleanups.splice(0)) await clean();
  });

  test("output appears once across the snapshot and the live stream, typed input echoes, Escape stays in the terminal", async () => {
    const [run] = await startRuns(gateway, cleanups, { name: "terminal", count: 1, prompt: "", context: "Make the terminal journey's change" });
    await waitFor(async () => {
      const { tasks } = await gateway.api("/api/agent-tasks");
      return tasks.find((x) => x.id === run.task.id)?.status === "review_required";
    }, "the run to reach its prompt", RUN_T);

    const { page, context, errors } = await openApp(browser, gateway, { viewport: { width: 980, height: 640 } });
    try {
      // The first snapshot request is held back while the job prints a marked
      // line: the line is then in the live stream and in the snapshot.
      // (The first request while no terminal is on the page is the columns'
      // liveness check, not the terminal's snapshot.)
      let held = false;
      await page.route("**/api/runner-jobs/*/terminal", async (route) => {
        if (!held && (await page.locator(".pm-terminal").count()) > 0) {
          held = true;
          await gateway.api(`/api/runner-jobs/${run.jobId}/terminal-input`, { method: "POST", body: { data: "overlap-check\r" } });
          await new Promise((done) => setTimeout(done, 1_000));
        }
        await route.continue();
      });
      await page.evaluate(() => {
        location.hash = "proposal-columns";
      });
      const rows = page.locator(".pm-terminal-col .xterm-rows").first();
      await rows.waitFor({ timeout: T });
      await waitFor(async () => (await rows.innerText()).includes("overlap-check"), "the marked line in the terminal", T);
      await page.waitForTimeout(500); // let any duplicate arrive
      const kept = stripControls((await gateway.api(`/api/runner-jobs/${run.jobId}/terminal`)).buffer);
      const shown = await rows.innerText();
      assert.ok(held, "the snapshot request was held back");
      assert.equal(occurrences(shown, "overlap-check"), occurrences(kept, "overlap-check"), `each line once:\n${shown}`);

      // typed input goes to the job; what shows is the job's echo
      await page.locator(".pm-terminal-col .pm-terminal-screen").first().click();
      await page.keyboard.type("hello terminal");
      await page.keyboard.press("Enter");
      await waitFor(async () => (await rows.innerText()).includes("hello terminal"), "the typed line echoed", T);
      // The job may answer the line too: the page catches up with what it kept, and never passes it.
      let counts = [];
      await waitFor(async () => {
        const after = stripControls((await gateway.api(`/api/runner-jobs/${run.jobId}/terminal`)).buffer);
        counts = [occurrences(await rows.innerText(), "hello terminal"), occurrences(after, "hello terminal")];
        return counts[0] === counts[1];
      }, "the typed line shown as often as the job printed it", T).catch(() => assert.fail(`shown/kept: ${counts}`));

      // a theme change recolours the open terminal in place
      const viewport = page.locator(".pm-terminal-col .xterm-scrollable-element").first();
      const background = () => viewport.evaluate((el) => getComputedStyle(el).backgroundColor);
      const marker = await page.locator(".pm-terminal-col .xterm").first().evaluate((el) => (el.dataset.mark = "same"));
      assert.equal(await background(), "rgb(246, 248, 250)");
      await page.emulateMedia({ colorScheme: "dark" });
      await waitFor(async () => (await background()) === "rgb(16, 16, 16)", "the dark terminal background", T);
      assert.equal(await page.locator(".pm-terminal-col .xterm").first().evaluate((el) => el.dataset.mark), marker, "the same terminal");
      await screenshot(page, "terminal-column-window-en-dark");
      await page.emulateMedia({ colorScheme: "light" });

      // Escape belongs to the job while typing in the terminal
      await page.locator(".pm-terminal-col .pm-terminal-screen").first().click();
      await page.keyboard.press("Escape");
      await page.waitForTimeout(200);
      assert.equal(await page.evaluate(() => location.hash), "#proposal-columns");
      await screenshot(page, "terminal-column-window-en-light");
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });
});
