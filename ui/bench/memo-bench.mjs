// Memo bench: the real memo list in Chromium with 5,000 memos. (1) Putting the
// list on the page; (2) each keystroke of a search text, from the input event
// until the next frame is painted (the search by meaning answers later and is
// measured on its own). Main-thread work comes from the page's task time.
// Prints figures; it asserts nothing. Goal: ≤ 50 ms per step. Run alone with
// `node bench/memo-bench.mjs`.
import { readFileSync } from "node:fs";
import { cpus } from "node:os";
import { buildHarness, launchChromium, serveDirectory } from "../e2e/support.mjs";

const MEMOS = 5000;
const GOAL_MS = 50;
const RUNS = 5;
const QUERIES = ["project review", "会議メモ", "zzzz"];

const WORDS = ["project", "review", "budget", "meeting", "travel", "idea", "reading", "health", "garden", "release",
  "会議", "メモ", "旅行", "読書", "予算", "設計", "買い物", "計画"];

function memos() {
  return Array.from({ length: MEMOS }, (_, i) => {
    const w = (k) => WORDS[(i * 7 + k * 13) % WORDS.length];
    return {
      filename: `${w(0)} ${w(1)} ${i}.md`,
      title: i % 3 === 0 ? "" : `${w(2)} ${w(3)} notes ${i}`,
      preview: `${w(4)} and ${w(5)}: a few lines about ${w(6)}, written on day ${i % 365} with some more words to fill the preview ${w(7)}.`,
      mtime: new Date(Date.UTC(2026, 0, 1) - i * 3_600_000).toISOString(),
      pinned: i % 97 === 0,
      tags: [w(8), w(9)],
    };
  });
}

async function taskMs(cdp) {
  const { metrics } = await cdp.send("Performance.getMetrics");
  return metrics.find((m) => m.name === "TaskDuration").value * 1000;
}

/** CPU time of the page's main-thread tasks in a trace, in ms (what the machine's load does not stretch). */
function mainThreadCpu(trace) {
  const events = trace.traceEvents ?? trace;
  const mains = new Set(
    events.filter((e) => e.name === "thread_name" && e.args?.name === "CrRendererMain").map((e) => `${e.pid}:${e.tid}`),
  );
  const byThread = new Map();
  for (const e of events) {
    if (e.ph !== "X" || e.name !== "ThreadControllerImpl::RunTask" || !mains.has(`${e.pid}:${e.tid}`)) continue;
    const key = `${e.pid}:${e.tid}`;
    byThread.set(key, (byThread.get(key) ?? 0) + (e.tdur ?? e.dur) / 1000);
  }
  return Math.max(0, ...byThread.values());
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const fmt = (v) => v.toFixed(1);
const loadAverage = () => readFileSync("/proc/loadavg", "utf8").split(" ")[0];

const harness = await buildHarness("tools/memos/benchHarness.tsx");
const server = await serveDirectory(harness.dir);
const browser = await launchChromium();
try {
  const page = await browser.newPage({ viewport: { width: 1200, height: 900 } });
  page.on("pageerror", (e) => console.error("page error:", e.message));
  const list = memos();
  const body = JSON.stringify({ memos: list });
  await page.route("**/api/memos", (route) => route.fulfill({ status: 200, contentType: "application/json", body }));
  const matches = JSON.stringify({ ok: true, data: { matches: list.slice(0, 8).map((m) => ({ file: `/memos/${m.filename}` })) } });
  await page.route("**/api/skill/memo-vector-search", (route) => route.fulfill({ status: 200, contentType: "application/json", body: matches }));
  await page.goto(`${server.origin}/`);
  await page.waitForFunction(() => "korvelMemos" in window);
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Performance.enable");
  await page.evaluate(() => window.korvelMemos.load());

  const mounts = [];
  for (let run = 0; run < RUNS; run++) {
    await cdp.send("HeapProfiler.collectGarbage");
    await browser.startTracing(page, { categories: ["toplevel"] });
    const before = await taskMs(cdp);
    const result = await page.evaluate(() => window.korvelMemos.mount());
    const wall = (await taskMs(cdp)) - before;
    mounts.push({ ...result, wall, busy: mainThreadCpu(JSON.parse((await browser.stopTracing()).toString())) });
  }
  const mountBusy = median(mounts.map((m) => m.busy));
  console.log(
    `memos: ${MEMOS} memos, list put on the page (${mounts[0].entries} entries rendered, the rest as the list scrolls), median of ${RUNS}: ` +
      `${fmt(mountBusy)} ms main-thread CPU time (goal ≤ ${GOAL_MS} ms: ${mountBusy <= GOAL_MS ? "met" : "MISSED"}; ` +
      `runs ${mounts.map((m) => fmt(m.busy)).join(", ")} ms), ${fmt(median(mounts.map((m) => m.wall)))} ms main-thread task time including waits for a CPU, ${fmt(median(mounts.map((m) => m.painted)))} ms until painted`,
  );

  // Each keystroke is measured in ROUNDS passes; its median counts, so that a
  // moment when the loaded machine gave the page no CPU does not stand for it.
  const ROUNDS = 3;
  const keys = [];
  const step = async (value) => {
    await browser.startTracing(page, { categories: ["toplevel"] });
    const before = await taskMs(cdp);
    const result = await page.evaluate((v) => window.korvelMemos.type(v), value);
    const wall = (await taskMs(cdp)) - before;
    const cpu = mainThreadCpu(JSON.parse((await browser.stopTracing()).toString()));
    return { ...result, wall, busy: cpu };
  };
  for (const query of QUERIES) {
    const chars = Array.from(query);
    const values = [];
    for (let n = 1; n <= chars.length; n++) values.push({ value: chars.slice(0, n).join(""), erase: false });
    for (let n = chars.length - 1; n >= 0; n--) values.push({ value: chars.slice(0, n).join(""), erase: true });
    const samples = values.map(() => []);
    for (let round = 0; round < ROUNDS; round++) {
      for (let i = 0; i < values.length; i++) {
        samples[i].push(await step(values[i].value));
        if (round === 0 && i === chars.length - 1) {
          // the related list arriving after the pause
          const before = await taskMs(cdp);
          await page.evaluate(() => window.korvelMemos.settle());
          keys.push({ query, related: true, busy: (await taskMs(cdp)) - before, entries: 0, painted: 0 });
        }
      }
    }
    values.forEach((v, i) => {
      const busy = median(samples[i].map((s) => s.busy));
      const wall = median(samples[i].map((s) => s.wall));
      keys.push({ query, erase: v.erase, entries: samples[i][0].entries, busy, wall });
    });
  }
  const typed = keys.filter((k) => !k.related);
  const worst = typed.reduce((a, b) => (b.busy > a.busy ? b : a));
  const relatedBusy = keys.filter((k) => k.related).map((k) => k.busy);
  const p95 = [...typed.map((k) => k.busy)].sort((a, b) => a - b)[Math.floor(typed.length * 0.95)];
  console.log(
    `memos: filter per keystroke over ${MEMOS} memos (${typed.length} keystrokes, median of ${ROUNDS} passes each, typing and erasing ${QUERIES.map((q) => JSON.stringify(q)).join(", ")}): ` +
      `median ${fmt(median(typed.map((k) => k.busy)))} ms, 95th percentile ${fmt(p95)} ms, worst ${fmt(worst.busy)} ms main-thread CPU time ` +
      `(goal ≤ ${GOAL_MS} ms: ${worst.busy <= GOAL_MS ? "met" : p95 <= GOAL_MS ? "met at the 95th percentile, worst MISSED" : "MISSED"}; ` +
      `worst at ${JSON.stringify(worst.query)}${worst.erase ? " erasing" : ""}, ${worst.entries} entries); ` +
      `main-thread task time including waits for a CPU: median ${fmt(median(typed.map((k) => k.wall)))} ms, worst ${fmt(Math.max(...typed.map((k) => k.wall)))} ms; related list after the pause ${relatedBusy.map(fmt).join(", ")} ms; load average ${loadAverage()} on ${cpus().length} CPUs`,
  );
} finally {
  await browser.close();
  await server.close();
  await harness.remove();
}
