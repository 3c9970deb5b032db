// Screenshots of every view at the desktop window's size and on a phone, in
// the light and the dark theme (and a few views in Japanese), for looking at
// two builds side by side:
//
//   node bench/screenshots.mjs OUT_DIR
//   KORVEL_UI_DIST=/other/ui/dist node bench/screenshots.mjs OUT_DIR
//
// Each file is named <view>-<width>-<theme>-<lang>.png. The gateway's clock is
// fixed so that dates read the same in every run.
import { mkdir } from "node:fs/promises";
import { join, resolve } from "node:path";
import { answerLine, launchChromium, openMainWindow, requireBuiltInterface, send, startGateway, waitFor } from "../e2e/journey/fixture.mjs";

const T = 8_000;
const out = process.argv[2];
if (!out) {
  console.error("usage: node bench/screenshots.mjs OUT_DIR");
  process.exit(2);
}
const outDir = resolve(out);
const SIZES = [
  { width: 980, height: 640 },
  { width: 390, height: 844, phone: true },
];
const JAPANESE = new Set(["chat", "todo", "settings"]);

/** Opens a sidebar tab, through the drawer on a phone; waits until the drawer has closed again. */
async function tab(page, phone, name) {
  const layout = page.locator(".layout");
  const open = async () => /\bsidebar-open\b/.test((await layout.getAttribute("class")) ?? "");
  if (phone && !(await open())) await page.locator(".menu-toggle").click();
  await page.locator(`.sidebar-tab[data-tab="${name}"]`).click();
  return open;
}

const drawerOpen = async (page) => /\bsidebar-open\b/.test((await page.locator(".layout").getAttribute("class")) ?? "");

/**
 * On a phone a step may leave the drawer open (its list is the view's index):
 * the drawer is shot as "<view>-drawer", then closed so the view itself is shot.
 */
async function closeDrawer(page, phone, shoot) {
  if (!phone || !(await drawerOpen(page))) return;
  await settle(page);
  if (shoot) await shoot("drawer");
  await page.locator(".sidebar-scrim").click({ position: { x: 370, y: 400 } });
  await waitFor(async () => !(await drawerOpen(page)), "the drawer to close");
  await settle(page);
}

async function settingsSection(page, phone, section) {
  await tab(page, phone, "settings");
  await page.locator(`.settings-index-item[data-section='${section}']`).click();
  await page.locator(`.settings-section[data-section='${section}']`).waitFor({ timeout: T });
}

/** Each view: how to reach it from wherever the window stands, and how to leave a state that would hold the next step up. */
const VIEWS = [
  ["chat", async (page, phone, shoot) => {
    await tab(page, phone, "chat");
    await closeDrawer(page, phone, shoot);
    await answerLine(page, "That is all for the demo.").waitFor({ timeout: T });
  }],
  ["search", async (page, phone) => {
    await tab(page, phone, "chat");
    await page.getByRole("textbox", { name: "Search history" }).fill("renderer");
    await page.locator(".search-hit").first().waitFor({ timeout: T });
  }, async (page, phone) => {
    await page.getByRole("textbox", { name: "Search history" }).fill("");
    await closeDrawer(page, phone);
  }],
  ["board", async (page, phone, shoot) => {
    await tab(page, phone, "agent");
    await closeDrawer(page, phone, shoot);
    await page.locator(".agent-request").waitFor({ timeout: T });
    await page.locator(".agent-task").first().waitFor({ timeout: T }).catch(() => {});
  }],
  ["task", async (page, phone) => {
    await tab(page, phone, "agent");
    await page.locator(".agent-task .agent-task-open").first().click();
    await page.locator(".pm-detail").waitFor({ timeout: T });
    await closeDrawer(page, phone);
  }],
  ["projects", async (page, phone, shoot) => {
    await tab(page, phone, "projects");
    await closeDrawer(page, phone, shoot);
    await page.locator(".project-view, .project-empty-main").first().waitFor({ timeout: T });
  }],
  ["connections", async (page, phone) => {
    await settingsSection(page, phone, "projects");
    await closeDrawer(page, phone);
  }],
  ["channels", async (page, phone) => {
    await settingsSection(page, phone, "channels");
    await closeDrawer(page, phone);
  }],
  ["todo", async (page, phone, shoot) => {
    await tab(page, phone, "todo");
    await closeDrawer(page, phone, shoot);
    await page.locator(".todo-composer").first().waitFor({ timeout: T });
  }],
  ["datepicker", async (page, phone) => {
    await tab(page, phone, "todo");
    await closeDrawer(page, phone);
    await page.locator(".todo-row-due").first().click();
    await page.locator(".datepicker-popover .datepicker").waitFor({ timeout: T });
  }, (page) => page.keyboard.press("Escape")],
  ["memos", async (page, phone, shoot) => {
    await tab(page, phone, "memo");
    await page.locator(".memo-mode-tab[data-mode='memo']").click().catch(() => {});
    await page.locator(".memo-item").first().waitFor({ timeout: T });
    await closeDrawer(page, phone, shoot);
  }],
  ["diary", async (page, phone, shoot) => {
    await tab(page, phone, "memo");
    await page.locator(".memo-mode-tab[data-mode='diary']").click();
    await closeDrawer(page, phone, shoot);
    await page.locator(".diary-pane").waitFor({ timeout: T });
  }],
  ["skills", async (page, phone) => {
    await settingsSection(page, phone, "skills");
    await closeDrawer(page, phone);
  }],
  ["schedules", async (page, phone) => {
    await settingsSection(page, phone, "skills");
    await closeDrawer(page, phone);
    await page.locator(".main-panel .schedule-open-btn").first().click();
    await page.locator(".schedules-panel").waitFor({ timeout: T });
  }],
  ["schedule-editor", async (page, phone) => {
    await settingsSection(page, phone, "skills");
    await closeDrawer(page, phone);
    await page.locator(".main-panel .schedule-open-btn").first().click();
    const row = page.locator('.schedule-row[data-schedule-id="diary-daily"]');
    await row.locator(".schedule-menu-btn").click();
    await page.locator(".schedule-menu-item").first().click();
    const editor = row.locator(".schedule-editor");
    await editor.waitFor({ timeout: T });
    await editor.locator(".schedule-freq-tab").nth(1).click();
    await editor.locator(".schedule-day").nth(5).click();
  }, (page) => page.locator(".schedule-cancel").click()],
  ["grow", async (page, phone) => {
    await settingsSection(page, phone, "grow");
    await closeDrawer(page, phone);
  }],
  ["settings", async (page, phone, shoot) => {
    await settingsSection(page, phone, "models");
    await closeDrawer(page, phone, shoot);
  }],
  ["appearance", async (page, phone) => {
    await settingsSection(page, phone, "appearance");
    await closeDrawer(page, phone);
  }],
  ["columns", async (page) => {
    await page.evaluate(() => (location.hash = "#columns"));
    await page.locator(".columns-view").waitFor({ timeout: T });
  }],
];

async function useTheme(page, theme) {
  await page.emulateMedia({ colorScheme: theme });
  await waitFor(async () => (await page.getAttribute("html", "data-theme")) === theme, `data-theme ${theme}`);
  await settle(page);
}

/** Waits for running transitions and for fonts, so two runs shoot the same frame. */
async function settle(page) {
  await waitFor(() => page.evaluate(() => document.getAnimations().every((a) => a.playState !== "running")), "transitions to end");
  await page.evaluate(() => document.fonts.ready.then(() => true));
}

async function seed(gateway) {
  await gateway.api("/api/_test/clock", { method: "POST", body: { epoch_ms: Date.UTC(2027, 0, 5, 9) } });
  await gateway.api("/api/morning/generate", { method: "POST", body: { context: "Tidy the notes folder" } });
  await gateway.api("/api/memos", { method: "POST", body: { filename: "Shopping", content: "Milk, eggs and bread\n\n#home\n" } });
  await gateway.api("/api/memos", { method: "POST", body: { filename: "Keys", content: "First line\n\n#kb\n" } });
  await gateway.api("/api/_test/diary/write", { method: "POST", body: { date: "2027-01-04" } });
  await gateway.api("/api/skill/todo-add", { method: "POST", body: { args: { text: "Buy seedlings", due: "2027-01-06" } } });
  await gateway.api("/api/skill/todo-add", { method: "POST", body: { args: { text: "Water the greenhouse", recur: "daily" } } });
  await gateway.api("/api/grow/themes/work", { method: "POST", body: { content: "- I design bridges for rail lines.\n" } });
}

async function main() {
  requireBuiltInterface();
  await mkdir(outDir, { recursive: true });
  const browser = await launchChromium();
  const gateway = await startGateway();
  const failures = [];
  try {
    await gateway.skipFirstRun();
    await seed(gateway);
    let seededChat = false;
    for (const size of SIZES) {
      for (const lang of ["en", "ja"]) {
        const viewport = { width: size.width, height: size.height };
        const extra = size.phone ? { hasTouch: true, isMobile: true } : {};
        const { context, page, composer } = await openMainWindow(browser, gateway, { lang, viewport, ...extra });
        try {
          if (!seededChat) {
            await send(composer, "[demo] show me the renderer");
            await answerLine(page, "That is all for the demo.").waitFor({ timeout: T });
            await composer.fill("");
            seededChat = true;
          }
          for (const [view, reach, leave] of VIEWS) {
            if (lang === "ja" && !JAPANESE.has(view)) continue;
            /** Shoots the page as it stands in both themes, ending in the light one. */
            const shoot = async (part) => {
              const name = part ? `${view}-${part}` : view;
              await page.mouse.move(0, 0);
              for (const theme of ["dark", "light"]) {
                await useTheme(page, theme);
                await page.screenshot({ path: join(outDir, `${name}-${size.width}-${theme}-${lang}.png`) });
              }
            };
            try {
              await useTheme(page, "light");
              await reach(page, size.phone, shoot);
              await shoot();
              await leave?.(page, size.phone);
            } catch (error) {
              failures.push(`${view} ${size.width} ${lang}: ${error.message.split("\n")[0]}`);
            }
            await page.evaluate(() => (location.hash.startsWith("#columns") ? history.back() : undefined));
          }
        } finally {
          await context.close();
        }
      }
    }
  } finally {
    await gateway.stop();
    await browser.close();
  }
  if (failures.length) {
    console.error(failures.join("\n"));
    process.exitCode = 1;
  }
  console.log(`screenshots in ${outDir}`);
}

await main();
