// The keyboard alone through one dialog of each area: the chat list, the
// agent's tasks, the memos (the tools) and the settings. Each dialog opens
// from a key press on its control, starts with the focus inside, keeps Tab
// and Shift+Tab inside, and Escape closes it with the focus back on the
// control it came from. What each step needs (a conversation, a task, a memo,
// a project) is made through the gateway or the page beforehand.
import assert from "node:assert/strict";
import { mkdtemp, realpath, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { connectProject, generateProposals, makeRepo } from "./agentWork.mjs";
import { answerLine, launchChromium, requireBuiltInterface, send, skipReason, waitFor, withMainWindow } from "./fixture.mjs";

const T = 10_000;
const WINDOW = { width: 980, height: 640 };
let browser;
const cleanups = [];

/** Focuses `control`, presses Enter, and picks the last item of the menu it opens, by keys. */
async function menuToLast(page, control) {
  await control.focus();
  await page.keyboard.press("Enter");
  await waitFor(() => page.evaluate(() => document.activeElement?.getAttribute("role") === "menuitem"), "the menu's first item to take the focus", T);
  await page.keyboard.press("End");
  await page.keyboard.press("Enter");
}

const focusInside = (dialog) => dialog.evaluate((el) => el.contains(document.activeElement));

const CASES = [
  {
    area: "chat",
    what: "a conversation's delete question",
    async prepare({ page, composer }) {
      await send(composer, "A thread for the keyboard");
      await answerLine(page, 'You said: "A thread for the keyboard"').waitFor({ timeout: T });
      await page.locator(".pending").waitFor({ state: "detached", timeout: T });
      return page.locator(".chat-thread").first().locator(".thread-menu-btn");
    },
    open: (page, control) => menuToLast(page, control),
    role: "alertdialog",
  },
  {
    area: "agent",
    what: "a cancelled proposal's delete question",
    async prepare({ page, gateway }) {
      const project = await connectProject(gateway, await makeRepo("keys", cleanups));
      const [task] = await generateProposals(gateway, project, "A small fix");
      await gateway.api(`/api/agent-tasks/${task.id}/cancel`, { method: "POST", body: {} });
      // A finished proposal is out of the lists; its address opens it.
      await page.evaluate((id) => {
        location.hash = `#/agent/${encodeURIComponent(id)}`;
      }, task.id);
      await page.locator(".pm-detail .pm-title", { hasText: task.title }).waitFor({ timeout: T });
      return page.locator(".pm-actions button", { hasText: "Delete" });
    },
    open: (page) => page.keyboard.press("Enter"),
    role: "alertdialog",
  },
  {
    area: "tools",
    what: "a memo's delete question",
    async prepare({ page, gateway }) {
      await page.locator('.sidebar-tab[data-tab="memo"]').click();
      await page.locator(".memo-new-btn").click();
      const body = page.locator(".memo-body-input");
      await waitFor(() => body.evaluate((el) => el === document.activeElement), "the new memo's text to take the focus", T);
      await page.keyboard.type("Seed order\n\nBasil and thyme.");
      await page.keyboard.press("Control+s");
      await waitFor(async () => (await gateway.api("/api/memos")).memos.length === 1, "the memo to be saved", T);
      return page.locator(".memo-menu-btn");
    },
    open: (page, control) => menuToLast(page, control),
    role: "alertdialog",
  },
  {
    area: "settings",
    what: "a project's delete question",
    async prepare({ page, gateway }) {
      const folder = await realpath(await mkdtemp(join(tmpdir(), "korvel-keys-project-")));
      cleanups.push(() => rm(folder, { recursive: true, force: true }));
      await connectProject(gateway, folder);
      await page.locator('.sidebar-tab[data-tab="settings"]').click();
      await page.locator(".settings-index-item[data-section='projects']").click();
      const row = page.locator(".conn-project").first();
      await row.waitFor({ timeout: T });
      return row.locator(".conn-menu-btn");
    },
    open: (page, control) => menuToLast(page, control),
    role: "alertdialog",
  },
];

describe("keyboard only through a dialog of each area", { skip: skipReason() }, () => {
  before(async () => {
    requireBuiltInterface();
    browser = await launchChromium();
  });
  after(async () => {
    await browser?.close();
    for (const clean of cleanups.splice(0)) await clean();
  });

  for (const { area, what, prepare, open, role } of CASES) {
    test(`${area}: ${what}`, async () => {
      await withMainWindow(browser, { viewport: WINDOW, lang: "en", name: `keyboard-dialog-${area}` }, async (window) => {
        const { page } = window;
        const control = await prepare(window);
        await control.focus();
        await open(page, control);

        const dialog = page.getByRole(role);
        await dialog.waitFor({ timeout: T });
        await waitFor(() => focusInside(dialog), "the focus to start inside the dialog", T);
        for (const key of ["Tab", "Tab", "Tab", "Shift+Tab", "Shift+Tab", "Shift+Tab", "Shift+Tab"]) {
          await page.keyboard.press(key);
          assert.ok(await focusInside(dialog), `${key} stays inside the dialog`);
        }
        await page.keyboard.press("Escape");
        await dialog.waitFor({ state: "detached", timeout: T });
        await waitFor(() => control.evaluate((el) => el === document.activeElement), "the focus back on the control that opened the dialog", T);
      });
    });
  }
});
