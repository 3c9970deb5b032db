// Terminal bench, against the stand-in gateway and its scripted coding agent
// on a real pty, in Chromium:
//   - 20 MB of runner output (the agent's "[flood:20]" path) from the pty to
//     rendered text in one terminal: throughput in MB/s and the longest
//     main-thread task while it streams (PerformanceObserver "longtask");
//   - four proposal columns, each with a live terminal receiving output at the
//     same time: frame rate and longest main-thread task;
//   - the initial script's size (the terminal and the column views are in
//     chunks of their own).
// Prints figures with their goals; it asserts nothing. Needs a built interface
// (ui/dist, or KORVEL_UI_DIST) and a korvel-devgateway (KORVEL_DEVGATEWAY, else
// build*/). KORVEL_BENCH_FLOOD_MB changes the size of the single flood.
import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import { mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { loadavg, cpus, tmpdir } from "node:os";
import { join } from "node:path";
import { gzipSync } from "node:zlib";
import { distDir, launchChromium } from "../e2e/support.mjs";
import { mainThreadTasks } from "./trace.mjs";
import { findGatewayBinary, openApp, startGateway, waitFor } from "../e2e/journey/fixture.mjs";

const FLOOD_MB = Number(process.env.KORVEL_BENCH_FLOOD_MB) || 20;
const COLUMN_FLOOD_MB = 5;
const GOAL_MBPS = 25;
const GOAL_COLUMNS_FPS = 30;
const GOAL_TASK_MS = 50;
const SCRIPT_GOAL_KB = 90;
const DONE_TEXT = "report written to";

const temps = [];

// Wall time grows with the machine's load (a task waits for a CPU); the CPU
// time of the page's main-thread tasks, from a Chromium trace, does not: both
// are printed. KORVEL_BENCH_PROFILE=1 also prints where the main thread's time
// went, by function (a CPU profile; best with an unminified build: vite build
// --minify false, then KORVEL_UI_DIST).
const PROFILE = !!process.env.KORVEL_BENCH_PROFILE;

async function startMeasuring(page) {
  await page.context().browser().startTracing(page, { categories: ["toplevel"] });
  if (!PROFILE) return { page, cdp: null };
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Profiler.enable");
  await cdp.send("Profiler.setSamplingInterval", { interval: 200 });
  await cdp.send("Profiler.start");
  return { page, cdp };
}

/** Main-thread CPU time in all and the longest task's, in ms. */
async function stopMeasuring({ page, cdp }, label) {
  const tasks = mainThreadTasks(JSON.parse((await page.context().browser().stopTracing()).toString()));
  if (cdp) await printProfile(cdp, label);
  return { cpu: tasks.reduce((sum, t) => sum + t.cpu, 0), longestCpu: Math.max(0, ...tasks.map((t) => t.cpu)) };
}

async function printProfile(cdp, label) {
  const { profile } = await cdp.send("Profiler.stop");
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  const self = new Map();
  for (let i = 0; i < profile.samples.length; i++) {
    const f = byId.get(profile.samples[i]).callFrame;
    const key = `${f.functionName || "(anonymous)"} ${f.url.split("/").pop()}:${f.lineNumber + 1}`;
    self.set(key, (self.get(key) ?? 0) + (profile.timeDeltas[i + 1] ?? 0) / 1000);
  }
  console.log(`profile, ${label}: self time by function`);
  for (const [key, ms] of [...self].sort((a, b) => b[1] - a[1]).slice(0, 30)) console.log(`  ${ms.toFixed(0).padStart(6)} ms  ${key}`);
}

async function makeRepo() {
  const dir = await mkdtemp(join(tmpdir(), "korvel-terminal-bench-"));
  temps.push(dir);
  const git = (...args) =>
    execFileSync("git", ["-c", "user.name=Bench", "-c", "user.email=bench@example.invalid", "-C", dir, ...args]);
  git("init", "-q", "-b", "main");
  await writeFile(join(dir, "README.md"), "# bench\n");
  git("add", "README.md");
  git("commit", "-q", "-m", "Start");
  return dir;
}

/** At least `count` approved, runnable tasks on a connected project. */
async function queuedTasks(gateway, count) {
  const repo = await makeRepo();
  const connected = await gateway.api("/api/connections/local-project", { method: "POST", body: { path: repo } });
  const connectionId = connected?.connection?.id ?? connected?.id;
  const picked = [];
  for (let round = 0; picked.length < count && round < 8; round++) {
    const before = (await gateway.api("/api/morning/latest")).briefing?.generated_at ?? "";
    await gateway.api("/api/morning/generate", {
      method: "POST",
      body: { context: `Bench work, batch ${round + 1}`, project_connection_id: connectionId },
    });
    const briefing = await waitFor(async () => {
      const latest = (await gateway.api("/api/morning/latest")).briefing;
      return latest && latest.generated_at !== before ? latest : null;
    }, "proposals", 20_000);
    const all = (await gateway.api("/api/agent-tasks")).tasks;
    for (const id of briefing.task_ids) {
      const task = all.find((t) => t.id === id);
      if (task && task.type !== "question" && picked.length < count) picked.push(task);
    }
  }
  for (const task of picked) await gateway.api(`/api/agent-tasks/${task.id}/approve`, { method: "POST", body: {} });
  return { connectionId, tasks: picked };
}

const run = (gateway, connectionId, task, prompt) =>
  gateway.api(`/api/agent-tasks/${task.id}/run`, { method: "POST", body: { connection_id: connectionId, prompt } });

// Collects long tasks and counts animation frames from the first script on.
const INSTRUMENT = () => {
  window.__bench = { tasks: [], frames: 0, counting: false };
  try {
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) window.__bench.tasks.push({ start: entry.startTime, duration: entry.duration });
    }).observe({ type: "longtask", buffered: true });
  } catch {
    window.__bench.noLongTasks = true;
  }
  const tick = () => {
    if (window.__bench.counting) window.__bench.frames += 1;
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
};

/** Resolves in the page with Date.now() once every terminal shows `text` (checked each frame). */
function waitInPage(page, terminals, text, timeout) {
  return page.evaluate(
    ({ terminals, text, timeout }) =>
      new Promise((done, fail) => {
        const deadline = performance.now() + timeout;
        const check = () => {
          const rows = [...document.querySelectorAll(".pm-terminal .xterm-rows")];
          if (rows.length >= terminals && rows.every((el) => el.textContent.includes(text))) return done(Date.now());
          if (performance.now() > deadline) return fail(new Error(`terminals never showed ${text}`));
          requestAnimationFrame(check);
        };
        check();
      }),
    { terminals, text, timeout },
  );
}

async function longestTaskSince(page, since) {
  return page.evaluate((since) => {
    const tasks = window.__bench.tasks.filter((t) => t.start + performance.timeOrigin >= since);
    return { longest: Math.max(0, ...tasks.map((t) => t.duration)), over: tasks.filter((t) => t.duration > 50).length, none: !!window.__bench.noLongTasks };
  }, since);
}

async function singleFlood(browser) {
  const gateway = await startGateway({ delayMs: 0 });
  try {
    await gateway.skipFirstRun();
    const { connectionId, tasks } = await queuedTasks(gateway, 1);
    const { page, context } = await openApp(browser, gateway, { viewport: { width: 1280, height: 800 } });
    await page.addInitScript(INSTRUMENT);
    // When the output reached the page: tells the gateway's share from the page's.
    // How much of the output came live, and how often the page fell so far
    // behind that it took a snapshot instead (skipping what it had missed).
    let lastChunkAt = 0;
    let liveChars = 0;
    let snapshots = 0;
    page.on("websocket", (socket) =>
      socket.on("framereceived", ({ payload }) => {
        if (typeof payload === "string" && payload.includes('"type":"terminal_data"')) {
          lastChunkAt = Date.now();
          liveChars += payload.length;
        }
      }),
    );
    page.on("request", (request) => {
      if (/\/api\/runner-jobs\/[^/]+\/terminal$/.test(new URL(request.url()).pathname)) snapshots += 1;
    });
    await page.reload();
    await page.evaluate(() => (location.hash = "proposal-columns"));
    await page.locator(".conv-column-pick").first().waitFor({ timeout: 10_000 });
    await page.waitForTimeout(500);
    const measuring = await startMeasuring(page);
    const started = Date.now();
    await run(gateway, connectionId, tasks[0], `[flood:${FLOOD_MB}]`);
    const rendered = await waitInPage(page, 1, DONE_TEXT, 600_000);
    const cpu = await stopMeasuring(measuring, "single flood");
    const seconds = (rendered - started) / 1000;
    const tasksSeen = await longestTaskSince(page, started);
    await context.close();
    return { seconds, mbps: FLOOD_MB / seconds, delivered: lastChunkAt ? (lastChunkAt - started) / 1000 : NaN, liveChars, snapshots, ...tasksSeen, ...cpu };
  } finally {
    await gateway.stop();
  }
}

async function fourColumns(browser) {
  const gateway = await startGateway({ delayMs: 0 });
  try {
    await gateway.skipFirstRun();
    const { connectionId, tasks } = await queuedTasks(gateway, 4);
    if (tasks.length < 4) return null;
    const { page, context } = await openApp(browser, gateway, { viewport: { width: 1600, height: 900 } });
    await page.addInitScript(INSTRUMENT);
    await page.reload();
    await page.evaluate(() => (location.hash = "proposal-columns"));
    await page.locator(".columns-add").click();
    const picks = page.locator(".conv-column-pick");
    await picks.nth(3).waitFor({ timeout: 10_000 });
    // each column its own task
    for (let i = 0; i < 4; i++) await picks.nth(i).selectOption(tasks[i].id);
    await page.waitForTimeout(500);
    const measuring = await startMeasuring(page);
    const started = Date.now();
    await page.evaluate(() => {
      window.__bench.frames = 0;
      window.__bench.counting = true;
    });
    await Promise.all(tasks.map((task) => run(gateway, connectionId, task, `[flood:${COLUMN_FLOOD_MB}]`)));
    const rendered = await waitInPage(page, 4, DONE_TEXT, 600_000);
    const cpu = await stopMeasuring(measuring, "four columns");
    const frames = await page.evaluate(() => {
      window.__bench.counting = false;
      return window.__bench.frames;
    });
    const seconds = (rendered - started) / 1000;
    const tasksSeen = await longestTaskSince(page, started);
    await context.close();
    return { seconds, fps: frames / seconds, frames, ...tasksSeen, ...cpu };
  } finally {
    await gateway.stop();
  }
}

async function initialScript() {
  const html = await readFile(join(distDir, "index.html"), "utf8");
  const script = /<script type="module"[^>]*src="\.?\/([^"]+)"/.exec(html)?.[1];
  const body = await readFile(join(distDir, script));
  return { file: script, gzip: gzipSync(body, { level: 9 }).length };
}

const verdict = (ok) => (ok ? "met" : "not met");

if (!findGatewayBinary() || !existsSync(join(distDir, "index.html"))) {
  console.log("terminal: skipped (needs a built interface and a korvel-devgateway; see bench/terminal-bench.mjs)");
} else {
  const browser = await launchChromium();
  try {
    // Long tasks are wall-clock time: on a busy machine they grow with the load.
    console.log(`machine: ${cpus().length} cores, load average ${loadavg().map((v) => v.toFixed(1)).join(" / ")} (1 / 5 / 15 min)`);
    const script = await initialScript();
    console.log(`initial script with the terminal in its own chunk: ${script.file} gzip ${(script.gzip / 1024).toFixed(1)} KB`);

    const flood = await singleFlood(browser);
    console.log(
      `terminal flood: ${FLOOD_MB} MB from the pty to rendered text in ${flood.seconds.toFixed(2)} s: ${flood.mbps.toFixed(1)} MB/s; ` +
        `longest main-thread task ${flood.longest.toFixed(0)} ms, tasks over 50 ms: ${flood.over}${flood.none ? " (long tasks not observable)" : ""}`,
    );
    console.log(
      `  the last chunk reached the page after ${flood.delivered.toFixed(2)} s (${(FLOOD_MB / flood.delivered).toFixed(1)} MB/s from the gateway); ` +
        `rendered ${(flood.seconds - flood.delivered).toFixed(2)} s later`,
    );
    console.log(
      `  live frames carried ${(flood.liveChars / 1e6).toFixed(1)} M characters (JSON); snapshots taken: ${flood.snapshots} ` +
        `(the first when the terminal opened; more when the page fell behind the gateway's scrollback and skipped output)`,
    );

    const columns = await fourColumns(browser);
    if (columns) {
      console.log(
        `four proposal columns, ${COLUMN_FLOOD_MB} MB into each terminal at once: ${columns.seconds.toFixed(2)} s, ` +
          `${columns.fps.toFixed(1)} frames/s; longest main-thread task ${columns.longest.toFixed(0)} ms, tasks over 50 ms: ${columns.over}`,
    );
    } else {
      console.log("four proposal columns: skipped (the gateway made fewer than four runnable proposals)");
    }

    console.log("");
    console.log(`goal  terminal throughput            ${flood.mbps.toFixed(1)} MB/s   >= ${GOAL_MBPS} MB/s   ${verdict(flood.mbps >= GOAL_MBPS)}`);
    console.log(`goal  terminal longest task          ${flood.longest.toFixed(0)} ms   <= ${GOAL_TASK_MS} ms   ${verdict(flood.longest <= GOAL_TASK_MS)}`);
    if (columns) {
      console.log(`goal  four columns frame rate         ${columns.fps.toFixed(1)} frames/s   >= ${GOAL_COLUMNS_FPS} frames/s   ${verdict(columns.fps >= GOAL_COLUMNS_FPS)}`);
      console.log(`info  four columns longest task       ${columns.longest.toFixed(0)} ms`);
    }
    console.log(
      `info  terminal main-thread CPU        ${flood.cpu.toFixed(0)} ms (${(flood.cpu / FLOOD_MB).toFixed(0)} ms per MB); longest task ${flood.longestCpu.toFixed(0)} ms of CPU`,
    );
    if (columns) {
      console.log(
        `info  four columns main-thread CPU    ${columns.cpu.toFixed(0)} ms, ${(columns.cpu / Math.max(1, columns.frames)).toFixed(1)} ms per frame (30 frames/s leave 33); longest task ${columns.longestCpu.toFixed(0)} ms of CPU`,
      );
    }
    console.log(`goal  initial script, gzip           ${(script.gzip / 1024).toFixed(1)} KB   <= ${SCRIPT_GOAL_KB} KB   ${verdict(script.gzip / 1024 <= SCRIPT_GOAL_KB)}`);
  } finally {
    await browser.close();
    for (const dir of temps) await rm(dir, { recursive: true, force: true });
  }
}
