// Agent tasks against the stand-in gateway and its scripted coding agent, in a
// real git repository made for the test: proposals generated for the project,
// one run from the task detail with its live terminal (output and typed
// input), the result reviewed, revised once and accepted; another result
// rejected, after which its branch is gone from the repository. Screens of the
// detail in the window and on a phone, light and dark, in both languages.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import {
  launchChromium,
  openMainWindow,
  requireBuiltInterface,
  screenshot,
  skipReason,
  startGateway,
  waitFor,
} from "./fixture.mjs";
import { connectProject, generateProposals, git, makeRepo } from "./agentWork.mjs";

const T = 10_000;
const RUN_T = 30_000;
const WINDOW = { width: 980, height: 640 };
const PHONE = { viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true };
let browser;
const cleanups = [];

async function tasks(gateway) {
  return (await gateway.api("/api/agent-tasks")).tasks ?? [];
}

async function task(gateway, id) {
  return (await tasks(gateway)).find((t) => t.id === id);
}

async function openTask(page, title) {
  await page.locator('.sidebar-tab[data-tab="agent"]').click();
  // the done group starts folded
  const folded = page.locator(".sidebar-list button[aria-expanded='false']");
  await page.locator(".sidebar-list").getByText(title, { exact: true }).or(folded).first().waitFor({ timeout: T });
  if (await folded.count()) await folded.first().click();
  await page.locator(".sidebar-list").getByText(title, { exact: true }).first().click();
  await page.locator(".pm-detail .pm-title", { hasText: title }).waitFor({ timeout: T });
}

async function setTheme(page, theme) {
  await page.evaluate((value) => {
    document.documentElement.dataset.theme = value;
  }, theme);
}

async function shots(page, name) {
  for (const theme of ["light", "dark"]) {
    await setTheme(page, theme);
    await page.waitForTimeout(150);
    await screenshot(page, `${name}-${theme}`);
  }
  await setTheme(page, "light");
}

/** The text the live terminal shows. */
const terminalText = (page) => page.locator(".pm-detail .xterm-rows").innerText().catch(() => "");

describe("agent task detail", { skip: skipReason() }, () => {
  let gateway;
  let repo;
  let projectId;

  before(async () => {
    requireBuiltInterface();
    browser = await launchChromium();
    gateway = await startGateway({ delayMs: 20 });
    await gateway.skipFirstRun();
    repo = await makeRepo("shop", cleanups);
    projectId = await connectProject(gateway, repo);
  });

  after(async () => {
    await browser?.close();
    await gateway?.stop();
    for (const clean of cleanups.splice(0)) await clean();
  });

  test("a proposal is run with its live terminal, reviewed, revised once and accepted", async () => {
    const proposals = await generateProposals(gateway, projectId, "Speed up the shop's build");
    const proposal = proposals.find((p) => p.type !== "question");
    assert.ok(proposal, "a proposal that can be run");

    const { page, errors, context } = await openMainWindow(browser, gateway, { viewport: WINDOW });
    try {
      await openTask(page, proposal.title);
      // the proposal names the project: it is linked and is the run target
      await waitFor(async () => (await page.locator("#pm-project-select").inputValue()) === projectId, "the linked project");
      await waitFor(async () => (await page.locator(".pm-target").inputValue()) === projectId, "the project as run target");
      await shots(page, "task-proposal-window-en");

      await page.locator(".pm-actions .kit-btn-primary", { hasText: "Run" }).click();
      await waitFor(async () => ["running", "review_required"].includes((await task(gateway, proposal.id))?.status), "the run to start", T);
      // the agent's own output arrives live in the terminal
      await page.locator(".pm-detail .pm-terminal").waitFor({ timeout: T });
      await waitFor(async () => (await terminalText(page)).trim().length > 0, "the agent's output in the terminal", RUN_T);

      const reviewed = await waitFor(async () => {
        const now = await task(gateway, proposal.id);
        return now?.status === "review_required" ? now : null;
      }, "the run to reach review", RUN_T);
      assert.match(reviewed.source?.auto_run?.branch ?? "", /^korvel\//);
      await page.locator(".pm-actions", { hasText: "Mark as done" }).waitFor({ timeout: T });
      await page.locator(".pm-result .pm-artifact").first().waitFor({ timeout: T });

      // the agent waits at its prompt: what is typed into the terminal reaches it and is echoed
      const screen = page.locator(".pm-detail .pm-terminal-screen");
      await screen.waitFor({ timeout: T });
      await screen.click();
      await page.keyboard.type("hello agent");
      await page.keyboard.press("Enter");
      await waitFor(async () => (await terminalText(page)).includes("hello agent"), "the typed line echoed", T);
      await shots(page, "task-review-window-en");

      // one revision: handed to the still-open session
      await page.locator(".pm-actions .kit-btn", { hasText: "Request revision" }).click();
      const followUp = page.locator(".pm-followup textarea");
      await waitFor(() => followUp.evaluate((el) => el === document.activeElement), "the follow-up field to take the focus");
      await followUp.fill("Please also update the README");
      await page.locator(".pm-followup .kit-btn-primary").click();
      // (read in one step: the field may go away between two separate reads)
      await waitFor(() => followUp.evaluateAll((fields) => fields.every((field) => field.value === "")), "the revision to be sent", T);
      assert.equal(await page.locator(".pm-error").count(), 0, "no error after the revision");

      // the session goes on with the revision; its answer is taken as the result
      await waitFor(async () => (await task(gateway, proposal.id))?.status === "running", "the task running again", T);
      await waitFor(async () => (await terminalText(page)).includes("Please also update the README"), "the revision in the terminal", T);
      await page.locator(".pm-actions .kit-btn-primary", { hasText: "Review result" }).click();
      const revised = await waitFor(async () => {
        const now = await task(gateway, proposal.id);
        return now?.status === "review_required" ? now : null;
      }, "the task back in review", T);
      // the result is the terminal text as the gateway took it
      await page.locator(".pm-result-summary", { hasText: "Please also update the README" }).waitFor({ timeout: T });
      assert.match(revised.review_result?.summary ?? "", /Please also update the README/);

      // accepted: the task is done and only Check in project remains
      await page.locator(".pm-actions .kit-btn", { hasText: "Mark as done" }).click();
      await waitFor(async () => (await task(gateway, proposal.id))?.status === "completed", "the task to be completed", T);
      await waitFor(async () => (await page.locator(".pm-actions .kit-btn").allInnerTexts()).join("|") === "Check in project", "the completed actions");

      // Compare and back: the same task is open again
      await page.locator(".pm-compare").click();
      await page.locator(".columns-back").click();
      await page.locator(".pm-detail .pm-title", { hasText: proposal.title }).waitFor({ timeout: T });
      assert.equal(await page.evaluate(() => location.hash), `#/agent/${encodeURIComponent(proposal.id)}`);

      // checking in says first what it switches, and offers the way back afterwards
      const before = git(repo, "rev-parse", "--abbrev-ref", "HEAD").trim();
      const branch = revised.source.auto_run.branch;
      await page.locator(".pm-actions .kit-btn", { hasText: "Check in project" }).click();
      const question = page.getByRole("alertdialog");
      await question.waitFor({ timeout: T });
      assert.match(await question.innerText(), new RegExp(`Branch: ${branch}`));
      assert.equal(git(repo, "rev-parse", "--abbrev-ref", "HEAD").trim(), before, "nothing switched before the answer");
      await question.getByRole("button", { name: "Switch branch" }).click();
      await page.locator(".pm-success", { hasText: branch }).waitFor({ timeout: T });
      assert.equal(git(repo, "rev-parse", "--abbrev-ref", "HEAD").trim(), branch);
      await page.locator(".pm-actions .kit-btn", { hasText: `Back to ${before}` }).click();
      await page.locator(".pm-success", { hasText: `back on ${before}` }).waitFor({ timeout: T });
      assert.equal(git(repo, "rev-parse", "--abbrev-ref", "HEAD").trim(), before);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  test("a rejected result takes its branch with it", async () => {
    const proposals = await generateProposals(gateway, projectId, "Tidy the checkout page");
    const proposal = proposals.find((p) => p.type !== "question");
    assert.ok(proposal, "a proposal that can be run");

    const { page, errors, context } = await openMainWindow(browser, gateway, { viewport: WINDOW });
    try {
      await openTask(page, proposal.title);
      await page.locator(".pm-actions .kit-btn-primary", { hasText: "Run" }).click();
      const reviewed = await waitFor(async () => {
        const now = await task(gateway, proposal.id);
        return now?.status === "review_required" ? now : null;
      }, "the run to reach review", RUN_T);
      const branch = reviewed.source?.auto_run?.branch;
      assert.ok(branch, "the run made a branch");
      assert.match(git(repo, "branch", "--list", branch), new RegExp(branch.replace("/", "\\/")));

      await page.locator(".pm-actions .kit-btn-danger", { hasText: "Reject" }).click();
      const reason = page.locator(".pm-reason-row input");
      await waitFor(() => reason.evaluate((el) => el === document.activeElement), "the reason field to take the focus");
      await reason.fill("Not the direction I want");
      await reason.press("Enter");
      // the detail closes and the request form is back
      await waitFor(async () => (await page.locator(".pm-detail").count()) === 0, "the detail to close", T);
      await waitFor(async () => (await task(gateway, proposal.id))?.status === "rejected", "the task to be rejected", T);
      await waitFor(() => git(repo, "branch", "--list", branch).trim() === "", `branch ${branch} to be removed`, T);
      assert.ok(!git(repo, "worktree", "list").includes(`[${branch}]`), "the run's worktree is gone too");
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  test("screens of a reviewed task in both languages, window and phone", async () => {
    const reviewed = (await tasks(gateway)).find((x) => x.status === "completed" || x.status === "review_required");
    assert.ok(reviewed, "a task with a result from the earlier runs");
    for (const lang of ["en", "ja"]) {
      for (const [layout, options] of [["window", { viewport: WINDOW }], ["phone", PHONE]]) {
        const { page, errors, context } = await openMainWindow(browser, gateway, { lang, ...options });
        try {
          if (layout === "phone") await page.locator(".menu-toggle").click();
          await openTask(page, reviewed.title);
          await page.locator(".pm-result").waitFor({ timeout: T });
          await shots(page, `task-result-${layout}-${lang}`);
          assert.deepEqual(errors, []);
        } finally {
          await context.close();
        }
      }
    }
  });
});
