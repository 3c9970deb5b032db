// Accessibility check of the main views with axe-core, in the light and the
// dark theme: no critical or serious violation anywhere. The figures of every
// scan (violations by impact) are printed, so a run shows what is left.
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { uiDir } from "../support.mjs";
import {
  answerLine,
  launchChromium,
  openApp,
  requireBuiltInterface,
  send,
  skipReason,
  startGateway,
  waitFor,
  withMainWindow,
} from "./fixture.mjs";

const T = 5_000;
const AXE = join(uiDir, "node_modules", "axe-core", "axe.min.js");
const THEMES = ["light", "dark"];
const BLOCKING = new Set(["critical", "serious"]);
let browser;

/** Every scan's result, printed once at the end: view, theme and violations by impact. */
const figures = [];

/** Runs axe on the page as it stands; returns the violations (rule, impact, a few targets). */
async function scan(page) {
  // Evaluated rather than added as a script element: the page's policy blocks inline scripts.
  if (!(await page.evaluate(() => "axe" in window))) await page.evaluate(await readFile(AXE, "utf8"));
  const violations = await page.evaluate(async () => {
    // Target size (WCAG 2.2) is off by default in axe; it is checked here too.
    const result = await window.axe.run(document, { resultTypes: ["violations"], rules: { "target-size": { enabled: true } } });
    return result.violations.map((v) => ({
      id: v.id,
      impact: v.impact,
      nodes: v.nodes.length,
      targets: v.nodes.slice(0, 4).map((n) => `${n.target.join(" ")}${n.failureSummary ? ` (${n.failureSummary.split("\n").slice(1, 2).join("").trim()})` : ""}`),
    }));
  });
  return violations;
}

/** Switches the colour scheme and waits until the page follows it and its colour transitions are over. */
async function useTheme(page, theme) {
  await page.emulateMedia({ colorScheme: theme });
  await waitFor(async () => (await page.getAttribute("html", "data-theme")) === theme, `data-theme ${theme}`);
  await waitFor(() => page.evaluate(() => document.getAnimations().every((a) => a.playState !== "running")), "transitions to end");
}

/**
 * Controls smaller than `min` px in either direction that a finger can reach
 * (visible, not inert); links inside running text are left out, and so are a
 * dialog's focus guards (hidden stops at its edges that send Tab back in).
 */
function smallTargets(page, min, within = "body") {
  return page.evaluate(([min, within]) => {
    const controls = document.querySelector(within).querySelectorAll("button, a[href], input, select, textarea, [role='button'], [role='tab'], [tabindex]:not([tabindex='-1']):not([data-focus-trap])");
    const small = [];
    for (const el of controls) {
      if (el.closest("[inert], .markdown-body, .plain-body") || !el.checkVisibility({ visibilityProperty: true, opacityProperty: true })) continue;
      const box = el.getBoundingClientRect();
      if (box.right <= 0 || box.left >= innerWidth || box.bottom <= 0 || box.top >= innerHeight) continue;
      if (box.width < min || box.height < min) {
        small.push(`${el.tagName.toLowerCase()}.${[...el.classList].join(".")} ${Math.round(box.width)}×${Math.round(box.height)}`);
      }
    }
    return small;
  }, [min, within]);
}

/** Scans the page in both themes, records the figures and fails on a blocking violation. */
async function checkView(page, view) {
  const blocking = [];
  for (const theme of THEMES) {
    await useTheme(page, theme);
    const violations = await scan(page);
    const byImpact = { critical: 0, serious: 0, moderate: 0, minor: 0 };
    for (const v of violations) byImpact[v.impact] = (byImpact[v.impact] ?? 0) + v.nodes;
    figures.push({ view, theme, ...byImpact, rules: violations.map((v) => `${v.impact}:${v.id}×${v.nodes}`).join(" ") });
    for (const v of violations) {
      if (BLOCKING.has(v.impact)) blocking.push(`[${theme}] ${v.impact} ${v.id}: ${v.targets.join("; ")}`);
    }
  }
  assert.deepEqual(blocking, [], `${view}: critical or serious violations`);
}

/** Runs every check even when an earlier one failed, then fails with all of them. */
async function checkAll(checks) {
  const failures = [];
  for (const [view, prepare] of checks) {
    try {
      await checkView(await prepare(), view);
    } catch (error) {
      failures.push(`${view}: ${error.message}`);
    }
  }
  assert.deepEqual(failures, []);
}

describe("accessibility (axe-core)", { skip: skipReason() }, () => {
  before(async () => {
    requireBuiltInterface();
    browser = await launchChromium();
  });
  after(async () => {
    await browser?.close();
    if (figures.length === 0) return;
    const total = { critical: 0, serious: 0, moderate: 0, minor: 0 };
    const lines = ["axe-core violations (affected elements) by view and theme:"];
    for (const f of figures) {
      for (const impact of Object.keys(total)) total[impact] += f[impact];
      lines.push(`  ${f.view.padEnd(22)} ${f.theme.padEnd(5)} critical ${f.critical} serious ${f.serious} moderate ${f.moderate} minor ${f.minor}  ${f.rules}`);
    }
    for (const theme of THEMES) {
      const sum = { critical: 0, serious: 0, moderate: 0, minor: 0 };
      for (const f of figures.filter((f) => f.theme === theme)) for (const impact of Object.keys(sum)) sum[impact] += f[impact];
      lines.push(`  total ${theme}: critical ${sum.critical} serious ${sum.serious} moderate ${sum.moderate} minor ${sum.minor}`);
    }
    console.log(lines.join("\n"));
  });

  test("the main window: chat, history search, settings and a confirmation", async () => {
    await withMainWindow(browser, { name: "a11y-main" }, async ({ gateway, page, composer }) => {
      await send(composer, "[demo] show me the renderer");
      await answerLine(page, "That is all for the demo.").waitFor({ timeout: T });
      await page.locator(".pending").waitFor({ state: "detached", timeout: T });
      await checkAll([
        ["chat with an answer", async () => page],
        ["history search", async () => {
          await page.getByRole("textbox", { name: "Search history" }).fill("renderer");
          await page.locator(".search-hit").first().waitFor({ timeout: T });
          return page;
        }],
        ["confirmation dialog", async () => {
          await page.getByRole("textbox", { name: "Search history" }).fill("");
          const row = page.locator(".thread-item").first();
          await row.getByRole("button", { name: "More" }).click();
          await page.getByRole("menuitem", { name: "Delete" }).click();
          await page.getByRole("alertdialog").waitFor({ timeout: T });
          return page;
        }],
        ["settings", async () => {
          await page.getByRole("alertdialog").getByRole("button", { name: "Cancel" }).click();
          await page.getByRole("alertdialog").waitFor({ state: "detached", timeout: T });
          await page.getByRole("button", { name: "Settings" }).click();
          await page.locator(".settings-index").waitFor({ timeout: T });
          await page.locator(".settings-section").first().waitFor({ timeout: T });
          return page;
        }],
        ["skills", async () => {
          await page.locator(".settings-index-item[data-section='skills']").click();
          await page.locator(".settings-section[data-section='skills']").waitFor({ timeout: T });
          await page.waitForTimeout(300);
          return page;
        }],
        ["to-do list", async () => {
          await page.locator('.sidebar-tab[data-tab="todo"]').click();
          await page.locator(".todo-composer").first().waitFor({ timeout: T });
          return page;
        }],
        ["new memo", async () => {
          await page.locator('.sidebar-tab[data-tab="memo"]').click();
          await page.locator(".memo-new-btn").click();
          await page.waitForTimeout(300);
          return page;
        }],
        ["log", async () => {
          await page.locator(".memo-mode-tab[data-mode='diary']").click();
          await page.locator(".diary-pane").waitFor({ timeout: T });
          return page;
        }],
        ["task board with proposals", async () => {
          await gateway.api("/api/morning/generate", { method: "POST", body: { context: "Tidy the notes folder" } });
          await page.locator('.sidebar-tab[data-tab="agent"]').click();
          await page.locator(".agent-task").first().waitFor({ timeout: T });
          await page.locator(".agent-request").waitFor({ timeout: T });
          return page;
        }],
        ["task detail", async () => {
          await page.locator(".agent-task .agent-task-open").first().click();
          await page.locator(".pm-detail").waitFor({ timeout: T });
          await page.waitForTimeout(300);
          return page;
        }],
        ["projects", async () => {
          await page.locator('.sidebar-tab[data-tab="projects"]').click();
          await page.locator(".project-view").waitFor({ timeout: T });
          return page;
        }],
      ]);
    });
  });

  test("the phone layout with the drawer closed and open", async () => {
    const phone = { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true };
    await withMainWindow(browser, { ...phone, name: "a11y-phone" }, async ({ page, composer }) => {
      await composer.fill("Phone question");
      await page.getByRole("button", { name: "Send" }).click();
      await answerLine(page, "This is the stand-in agent answering.").waitFor({ timeout: T });
      const sidebar = page.locator(".sidebar");
      const inert = { closed: await sidebar.evaluate((el) => el.inert) };
      const small = { closed: await smallTargets(page, 44) };
      await checkAll([
        ["phone chat", async () => page],
        ["phone drawer", async () => {
          await page.getByRole("button", { name: "Menu" }).click();
          await waitFor(async () => /\bsidebar-open\b/.test(await page.locator(".layout").getAttribute("class")), "drawer open");
          // Measured once the drawer has slid in: sizes read mid-slide carry rounding from the moving transform.
          await waitFor(
            () => sidebar.evaluate((el) => ["none", "matrix(1, 0, 0, 1, 0, 0)"].includes(getComputedStyle(el).transform)),
            "drawer settled",
          );
          inert.open = await sidebar.evaluate((el) => el.inert);
          small.open = await smallTargets(page, 44, ".sidebar");
          return page;
        }],
      ]);
      assert.deepEqual(inert, { closed: true, open: false }, "the drawer is out of reach exactly while closed");
      assert.deepEqual(small, { closed: [], open: [] }, "touch targets under 44 px on a phone");
    });
  });

  test("the access key screen on a phone (the address without its key)", async () => {
    const gateway = await startGateway();
    const context = await browser.newContext({ viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true });
    try {
      await gateway.skipFirstRun();
      const page = await context.newPage();
      await page.goto(`${gateway.origin}/?lang=en`);
      await page.locator(".access-overlay").waitFor({ timeout: T });
      await page.locator(".access-overlay input").fill("no key here");
      await page.locator(".access-submit").click();
      await page.locator(".access-error").waitFor({ timeout: T });
      await checkAll([["access key screen", async () => page]]);
      assert.deepEqual(await smallTargets(page, 44, ".access-overlay"), [], "touch targets under 44 px");
    } finally {
      await context.close();
      await gateway.stop();
    }
  });

  test("the set-up wizard, the palette and the column views", async () => {
    const gateway = await startGateway();
    const { context, page, errors } = await openApp(browser, gateway);
    try {
      await checkAll([
        ["set-up wizard", async () => {
          await page.getByRole("dialog", { name: "Welcome to Korvel" }).waitFor({ timeout: T });
          return page;
        }],
        ["set-up providers", async () => {
          await page.getByRole("dialog", { name: "Welcome to Korvel" }).getByRole("button", { name: "Get started" }).click();
          await page.getByRole("tab").first().waitFor({ timeout: T });
          return page;
        }],
        ["palette", async () => {
          await gateway.skipFirstRun();
          await page.evaluate(() => (location.hash = "#palette"));
          await page.locator(".palette-input, textarea, input").first().waitFor({ timeout: T });
          return page;
        }],
        ["columns", async () => {
          await page.evaluate(() => (location.hash = "#columns"));
          await page.locator(".columns-view").waitFor({ timeout: T });
          await page.waitForTimeout(300);
          return page;
        }],
      ]);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
      await gateway.stop();
    }
  });
});
