// The Agents tab against the stand-in gateway: proposals asked for with an
// instruction and a target project, the waiting block, the board grouping the
// new tasks (a question among them) with unseen marks, the briefing, and a
// task opened from the board. Screenshots at the desktop window's size and on
// a phone, light and dark, in both languages.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { launchChromium, requireBuiltInterface, screenshot, skipReason, waitFor, watchFor, withMainWindow } from "./fixture.mjs";

const T = 8_000;
let browser;

const TEXTS = {
  en: { today: "Today's proposals", question: "Question", attention: "Needs attention", empty: "No work proposals yet" },
  ja: { today: "今日の提案", question: "質問", attention: "要対応", empty: "作業候補はまだありません" },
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

/** A coding agent the runner selects can offer, and a connected project; the page reloads to read them. */
async function prepare(page, gateway, lang) {
  await gateway.api("/api/models/add", { method: "POST", body: { provider: "claude-code" } });
  await gateway.api("/api/connections/local-project", { method: "POST", body: { label: "Site" } });
  await page.goto(`${gateway.origin}/?token=${gateway.token}&lang=${lang}`);
  await page.locator(".compose-input").waitFor({ timeout: T });
  await waitFor(() => page.locator(".compose-input").isEnabled(), "the composer to be enabled", T);
}

/** The Agents tab; on a phone through the drawer, which the tab button keeps open. */
async function openAgents(page, phone) {
  if (phone) await page.locator(".menu-toggle").click();
  await page.locator('.sidebar-tab[data-tab="agent"]').click();
  await page.locator(".agent-board").waitFor({ timeout: T });
}

/** Asks for proposals with an instruction and a target, and waits for the batch. */
async function generate(page, phone, text) {
  if (phone && (await drawerOpen(page))) await page.locator(".agent-generate-btn").click();
  await waitFor(async () => !(await drawerOpen(page)), "the drawer to close", T);
  await page.locator(".agent-request").waitFor({ timeout: T });
  const waiting = watchFor(page, ".agent-waiting-line", "", T);
  await page.locator(".agent-instruction-input").fill("Tidy the docs and the release notes");
  await page.locator(".agent-target-select").selectOption({ label: "Site" });
  await page.locator(".agent-request-send").click();
  await waiting;
  await page.locator(".agent-briefing-title", { hasText: text.today }).waitFor({ timeout: 20_000 });
}

describe("agent task board", { skip: skipReason() }, () => {
  before(async () => {
    requireBuiltInterface();
    browser = await launchChromium();
  });
  after(async () => browser?.close());

  test("generate proposals, see them grouped with a question, open one", async () => {
    const viewport = { width: 980, height: 640 };
    await withMainWindow(browser, { lang: "en", name: "board-journey", viewport }, async ({ page, gateway }) => {
      const text = TEXTS.en;
      await prepare(page, gateway, "en");
      await openAgents(page, false);
      await page.locator(".agent-empty", { hasText: text.empty }).waitFor({ timeout: T });
      // The runner selects start from the settings' provider.
      assert.equal(await page.locator(".agent-runner-provider").inputValue(), "claude-code");

      await generate(page, false, text);
      const sent = await waitFor(async () => {
        const { tasks } = await gateway.api("/api/agent-tasks");
        return tasks.length >= 2 ? tasks : null;
      }, "the new tasks", T);
      // The instruction went along and the field was emptied.
      assert.equal(await page.locator(".agent-instruction-input").inputValue(), "");
      const project = (await gateway.api("/api/connections")).connections.find((c) => c.provider === "local_project");
      assert.ok(sent.every((t) => t.source?.project_connection_id === project.id), "the target project reached the tasks");

      // Grouped on the board, in the gateway's order, a question among them, all unseen.
      const attention = page.locator('.agent-group[data-group="attention"]');
      await attention.locator(".agent-group-title", { hasText: text.attention }).waitFor({ timeout: T });
      const shown = sent.filter((t) => ["draft", "approval_required", "review_required"].includes(t.status)).map((t) => t.id);
      await waitFor(async () => (await attention.locator(".agent-task").count()) === shown.length, "every new task on the board", T);
      assert.deepEqual(await attention.locator(".agent-task").evaluateAll((rows) => rows.map((r) => r.dataset.taskId)), shown);
      assert.ok(sent.some((t) => t.type === "question"), "the batch holds a question");
      const question = sent.find((t) => t.type === "question");
      const questionRow = page.locator(`.agent-task[data-task-id="${question.id}"]`);
      assert.equal(await questionRow.locator(".agent-task-badge").textContent(), text.question);
      assert.equal(await page.locator(".agent-task.unread").count(), shown.length);
      // The briefing lists the batch in its own order.
      const { briefing } = await gateway.api("/api/morning/latest");
      assert.deepEqual(
        await page.locator(".agent-briefing-task").evaluateAll((buttons) => buttons.map((b) => b.dataset.taskId)),
        briefing.task_ids.filter((id) => shown.includes(id)),
      );
      await shots(page, "board-en-window");

      // Opening a task shows its detail, marks the row active and seen.
      await questionRow.locator(".agent-task-open").click();
      await page.locator(".pm-detail .pm-title", { hasText: question.title }).waitFor({ timeout: T });
      await waitFor(async () => (await questionRow.getAttribute("class")).includes("active"), "the row to be active", T);
      await waitFor(async () => !(await questionRow.getAttribute("class")).includes("unread"), "the opened task to be seen", T);
      // The generate button goes back to the request form.
      await page.locator(".agent-generate-btn").click();
      await page.locator(".agent-request").waitFor({ timeout: T });
      assert.equal(await page.locator(".pm-detail").count(), 0);
      // Pressed again while the form is open, it puts the focus in the form's field.
      await page.locator(".agent-generate-btn").click();
      await page.waitForFunction(() => document.activeElement?.classList.contains("agent-instruction-input"), null, { timeout: T });
    });
  });

  for (const lang of ["ja", "en"]) {
    test(`screens in ${lang}: window and phone`, async () => {
      const text = TEXTS[lang];
      await withMainWindow(browser, { lang, name: `board-${lang}`, viewport: { width: 980, height: 640 } }, async ({ page, gateway }) => {
        await prepare(page, gateway, lang);
        await openAgents(page, false);
        if (lang === "ja") await shots(page, "board-ja-window-empty");
        await generate(page, false, text);
        await page.locator(".agent-task-badge", { hasText: text.question }).first().waitFor({ timeout: T });
        await shots(page, `board-${lang}-window`);

        await page.setViewportSize({ width: 390, height: 844 });
        await page.locator(".menu-toggle").click();
        await waitFor(() => drawerOpen(page), "the drawer to open", T);
        await shots(page, `board-${lang}-phone-drawer`);
        await page.locator(".agent-generate-btn").click();
        await waitFor(async () => !(await drawerOpen(page)), "the drawer to close", T);
        await shots(page, `board-${lang}-phone-form`);
      });
    });
  }
});
