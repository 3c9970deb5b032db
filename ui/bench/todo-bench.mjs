// To-do bench. (1) Reading one keystroke's composer text: the repeat phrase
// (with the marked span the composer draws) and the date phrase, for ordinary
// and hostile inputs; goal ≤ 1 ms per keystroke. (2) The real To-do tab in
// Chromium with 2,000 to-dos: rendering the list, switching filters and typing
// in the composer above it; goal ≤ 50 ms of main-thread work each. Prints
// figures; it asserts nothing. Run alone with `node bench/todo-bench.mjs`.
import { readFileSync } from "node:fs";
import { cpus } from "node:os";
import { fileURLToPath } from "node:url";
import { runnerImport } from "vite";
import { buildHarness, launchChromium, serveDirectory } from "../e2e/support.mjs";
import { mainThreadTasks } from "./trace.mjs";

const PARSE_GOAL_MS = 1;
const VIEW_GOAL_MS = 50;
const ROUNDS = 200;
const TODOS = 2000;
const RUNS = 5;

const root = fileURLToPath(new URL("..", import.meta.url));
const load = (path) => runnerImport(`${root}${path}`, { root, configFile: false, logLevel: "error" }).then((r) => r.module);
const rules = await load("tools/todo/rules.ts");
const parse = await load("core/dates/parse.ts");
const now = new Date(2026, 4, 12, 10, 0);

const ordinary = [
  "毎週月曜 ゴミ出し",
  "every weekday standup",
  "隔週金曜 定例ミーティングの資料を作る",
  "毎日曜 掃除",
  "月末までに経費精算",
  "report every Thursday",
  "Call the dentist to move the appointment and ask about the invoice from last month, then update the shared calendar",
];
const hostile = [
  "999999999週ごと",
  "999999999ヶ月ごと 999999999日",
  "９".repeat(60) + "日ごと",
  "9".repeat(2000) + "週ごと",
  "月曜・".repeat(700),
  "毎週" + "月".repeat(2000) + "魚",
  "every ".repeat(400) + "wedding",
  " ".repeat(2000) + "毎日",
  Array.from({ length: 2000 }, (_, i) => "毎週月曜日9ヶ月おきevery mon 隔週,、・ "[i % 32]).join(""),
];

/** What the composer does per keystroke: the repeat reading (with the marked span) and the date phrase. */
function keystroke(text) {
  rules.readComposerLine(text, now);
  parse.parseDatePhrase(text, now);
}

function timeOne(text) {
  const samples = [];
  for (let r = 0; r < ROUNDS; r++) {
    const start = performance.now();
    keystroke(text);
    samples.push(performance.now() - start);
  }
  samples.sort((a, b) => a - b);
  return samples[Math.floor(samples.length / 2)];
}

function keystrokes(text) {
  const steps = Math.min(text.length, 120);
  const times = [];
  for (let k = 1; k <= steps; k++) times.push(timeOne(text.slice(0, Math.round((k * text.length) / steps))));
  times.sort((a, b) => a - b);
  return { median: times[Math.floor(times.length / 2)], max: times[times.length - 1] };
}

for (const text of [...ordinary, ...hostile]) for (let i = 0; i < 50; i++) keystroke(text);
const label = (text) => JSON.stringify(text.length > 28 ? `${text.slice(0, 24)}… (${text.length} chars)` : text).padEnd(40);
let worst = 0;
for (const [title, inputs] of [["ordinary", ordinary], ["hostile", hostile]]) {
  console.log(`to-do composer, ${title} inputs (per keystroke, repeat and date readings, median of ${ROUNDS} runs each):`);
  for (const text of inputs) {
    const { median, max } = keystrokes(text);
    worst = Math.max(worst, max);
    console.log(`  ${label(text)} median ${(median * 1000).toFixed(1)} µs, slowest keystroke ${(max * 1000).toFixed(1)} µs`);
  }
}
console.log(`to-do composer: slowest keystroke overall ${(worst * 1000).toFixed(1)} µs (goal ≤ ${PARSE_GOAL_MS} ms: ${worst <= PARSE_GOAL_MS ? "met" : "MISSED"})`);

// (2) The view in Chromium.

async function taskMs(cdp) {
  const { metrics } = await cdp.send("Performance.getMetrics");
  return metrics.find((m) => m.name === "TaskDuration").value * 1000;
}
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const fmt = (v) => v.toFixed(1);
const verdict = (v) => (v <= VIEW_GOAL_MS ? "met" : "MISSED");
const loadAverage = () => readFileSync("/proc/loadavg", "utf8").split(" ")[0];

const harness = await buildHarness("tools/todo/bench/harness.tsx");
const server = await serveDirectory(harness.dir);
const browser = await launchChromium();
try {
  const page = await browser.newPage({ viewport: { width: 980, height: 640 } });
  page.on("pageerror", (e) => console.error("page error:", e.message));
  await page.addInitScript(() => {
    window.__longTasks = [];
    new PerformanceObserver((list) => window.__longTasks.push(...list.getEntries().map((e) => e.duration))).observe({
      type: "longtask",
      buffered: true,
    });
  });
  const longest = async () => Math.max(0, ...(await page.evaluate(() => window.__longTasks.splice(0))));
  await page.goto(`${server.origin}/`);
  await page.waitForFunction(() => "korvelTodo" in window);
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Performance.enable");
  // Main-thread work is counted as the CPU time of the page's tasks (from a
  // trace): on a loaded machine the tasks' wall time also holds the time the
  // page waited for a CPU. The wall time is printed beside it.
  const measured = async (run) => {
    await cdp.send("HeapProfiler.collectGarbage");
    const before = await taskMs(cdp);
    await browser.startTracing(page, { categories: ["toplevel"] });
    const result = await run();
    const tasks = mainThreadTasks(JSON.parse((await browser.stopTracing()).toString()));
    const wall = (await taskMs(cdp)) - before;
    return {
      busy: tasks.reduce((sum, task) => sum + task.cpu, 0),
      longestCpu: Math.max(0, ...tasks.map((task) => task.cpu)),
      wall,
      result,
    };
  };

  const renders = [];
  const SCHEDULED = Math.round(TODOS * 0.7);
  let rows = 0;
  for (let run = 0; run < RUNS; run++) {
    await page.evaluate(() => window.korvelTodo.clear());
    await longest();
    const first = await measured(() => page.evaluate((n) => window.korvelTodo.load(n), TODOS));
    const rest = await measured(() => page.evaluate((n) => window.korvelTodo.drawn(n), SCHEDULED));
    rows = rest.result;
    renders.push({
      first: first.busy,
      firstWall: first.wall,
      firstRows: first.result,
      all: first.busy + rest.busy,
      longest: Math.max(first.longestCpu, rest.longestCpu),
    });
    await longest();
  }
  const firstMedian = median(renders.map((r) => r.first));
  const longestTask = median(renders.map((r) => r.longest));
  console.log(
    `to-do view: ${TODOS} to-dos, Scheduled list: first ${renders[0].firstRows} rows until the next frame, median of ${RUNS}: ` +
      `${fmt(firstMedian)} ms main-thread CPU (goal ≤ ${VIEW_GOAL_MS} ms: ${verdict(firstMedian)}; runs: ${renders.map((r) => fmt(r.first)).join(", ")} ms; ` +
      `wall ${fmt(median(renders.map((r) => r.firstWall)))} ms); all ${rows} rows drawn in steps: ${fmt(median(renders.map((r) => r.all)))} ms CPU in total, ` +
      `longest single task ${fmt(longestTask)} ms CPU (median of runs)`,
  );

  const switches = { upcoming: [], undated: [], done: [] };
  const shown = {};
  const longTasks = {};
  for (let run = 0; run < RUNS; run++) {
    for (const which of ["undated", "done", "upcoming"]) {
      await longest();
      const { busy, result, longestCpu } = await measured(() => page.evaluate((f) => window.korvelTodo.filter(f), which));
      switches[which].push(busy);
      shown[which] = result;
      // Let the remaining rows come in before the next switch.
      const expected = { undated: TODOS * 0.1 + TODOS * 0.1, done: TODOS * 0.1, upcoming: SCHEDULED }[which];
      const rest = await measured(() => page.evaluate((n) => window.korvelTodo.drawn(n), Math.round(expected)));
      (longTasks[which] ??= []).push(Math.max(longestCpu, rest.longestCpu));
      await longest();
    }
  }
  for (const [which, times] of Object.entries(switches)) {
    const m = median(times);
    console.log(
      `to-do view: switching to ${which} (first ${shown[which]} rows) with ${TODOS} to-dos, median of ${RUNS}: ` +
        `${fmt(m)} ms main-thread CPU until the next frame (goal ≤ ${VIEW_GOAL_MS} ms: ${verdict(m)}), ` +
        `longest task until every row was drawn ${fmt(median(longTasks[which]))} ms CPU`,
    );
  }

  const typed = "毎週月曜 ゴミ出し and every weekday standup";
  const perKey = [];
  for (let run = 0; run < RUNS; run++) {
    const { busy, result, longestCpu } = await measured(() => page.evaluate((text) => window.korvelTodo.type(text), typed));
    perKey.push({ busy: busy / typed.length, slowest: Math.max(...result), longestCpu });
  }
  const keyMedian = median(perKey.map((k) => k.busy));
  const slowest = Math.max(...perKey.map((k) => k.slowest));
  console.log(
    `to-do view: typing ${typed.length} keystrokes into the composer above ${rows} rows, median of ${RUNS}: ` +
      `${fmt(keyMedian)} ms main-thread CPU per keystroke (goal ≤ ${VIEW_GOAL_MS} ms: ${verdict(keyMedian)}), ` +
      `longest task ${fmt(median(perKey.map((k) => k.longestCpu)))} ms CPU, slowest keystroke handled and laid out in ${fmt(slowest)} ms wall`,
  );
  console.log(`to-do view: load average ${loadAverage()} on ${cpus().length} CPUs`);
} finally {
  await browser.close();
  await server.close();
  await harness.remove();
}
