// Temporary: screenshots of every view for a before/after comparison (not committed).
import { launchChromium, startGateway, openMainWindow, waitFor } from "./journey/fixture.mjs";
const out = process.argv[2];
const T = 6000;
const browser = await launchChromium();
const gateway = await startGateway();
await gateway.api("/api/morning/generate", { method: "POST", body: { context: "Tidy the notes folder" } });
await gateway.api("/api/todos", { method: "POST", body: { title: "Buy milk" } }).catch(() => {});
for (const [vw, vh, phone] of [[980, 640, false], [390, 844, true]]) {
  const opts = phone ? { viewport: { width: vw, height: vh }, hasTouch: true, isMobile: true } : { viewport: { width: vw, height: vh } };
  const { page, context } = await openMainWindow(browser, gateway, opts);
  const tab = async (name) => {
    if (phone) { await page.locator(".menu-toggle").click().catch(() => {}); await page.waitForTimeout(350); }
    await page.locator(`.sidebar-tab[data-tab="${name}"]`).click();
  };
  const section = async (key) => {
    await tab("settings");
    await page.locator(`.settings-index-item[data-section='${key}']`).click();
    await page.waitForTimeout(400);
  };
  const views = [
    ["chat", async () => {}],
    ["todo", async () => { await tab("todo"); await page.locator(".todo-composer").first().waitFor({ timeout: T }); }],
    ["memo", async () => { await tab("memo"); await page.waitForTimeout(300); }],
    ["diary", async () => { await page.locator(".memo-mode-tab[data-mode='diary']").click().catch(() => {}); await page.waitForTimeout(300); }],
    ["board", async () => { await tab("agent"); await page.locator(".agent-task").first().waitFor({ timeout: T }); }],
    ["task", async () => { await page.locator(".agent-task .agent-task-open").first().click(); await page.locator(".pm-detail").waitFor({ timeout: T }); await page.waitForTimeout(300); }],
    ["projects", async () => { await tab("projects"); await page.locator(".project-view").waitFor({ timeout: T }).catch(() => {}); }],
    ["s-memory", () => section("memory")],
    ["s-grow", () => section("grow")],
    ["s-skills", () => section("skills")],
    ["schedules", async () => { const b = page.locator(".main-panel .schedule-open-btn"); if (await b.count()) { await b.first().click(); await page.waitForTimeout(400); } }],
    ["s-models", () => section("models")],
    ["s-env", () => section("env")],
    ["s-projects", () => section("projects")],
    ["s-channels", () => section("channels")],
    ["s-external", () => section("externalServices")],
    ["s-remote", () => section("remote")],
    ["s-appearance", () => section("appearance")],
    ["s-backup", () => section("backup")],
  ];
  for (const [name, go] of views) {
    try { await go(); } catch (e) { console.log("skip", name, e.message.split("\n")[0]); continue; }
    if (phone) { await page.waitForTimeout(350); }
    for (const theme of ["light", "dark"]) {
      await page.emulateMedia({ colorScheme: theme });
      await waitFor(async () => (await page.getAttribute("html", "data-theme")) === theme, theme);
      await page.waitForTimeout(250);
      await page.screenshot({ path: `${out}/${name}-${vw}-${theme}.png` });
    }
  }
  await context.close();
}
await browser.close();
await gateway.stop();
