// Chat bench: the real chat view in Chromium. (1) Opening a 2,000-message
// thread until its last line is rendered; (2) a 60,000-token answer streamed as
// 15,000 "reply_delta" frames through the main window's frame dispatch. Prints
// figures; it asserts nothing. Run alone with `node bench/chat-bench.mjs`.
import { readFileSync } from "node:fs";
import { cpus } from "node:os";
import { buildHarness, launchChromium, serveDirectory } from "../e2e/support.mjs";
import { mainThreadTasks } from "./trace.mjs";

const LINES = 2000;
const DELTAS = 15000;
const ANSWER_BYTES = 240_000;
const DELTAS_PER_MS = 1.5; // a fast model: 1,500 frames a second
const STREAM_RUNS = 3;
const OPEN_GOAL_MS = 100;

const SAMPLES = [
  (i) => `Here is the plan for step ${i}:\n\n1. Read \`/Users/me/projects/app/src/main.ts\`\n2. Update the **config**\n3. Run the tests\n\nSee [the docs](https://example.com/docs/${i}).`,
  (i) => `Question ${i}: can you check https://example.com/issue/${i} (and the log)?`,
  (i) => `| name | value |\n|---|---|\n| build | ${i} |\n| status | *ok* |\n\n> quoted line\n> second line`,
  (i) => "Sure. Something like this:\n\n```ts\nfunction f" + i + "(x: number) {\n  return x * 2;\n}\n```\nThat should do it.",
  (i) => `- item one\n- item two with ~~strike~~\n- [thread](korvel://thread/desktop-${i}) and [task](korvel://agent-task/t${i})\n\n### Heading ${i}\nLast line.`,
  (i) => `Thanks, that works. One more thing about ${i} <b>tags</b> as text.`,
];

function longThread() {
  return Array.from({ length: LINES }, (_, i) => ({
    id: `m${i}`,
    role: i % 2 === 0 ? "user" : "assistant",
    content: i % 2 === 0 ? SAMPLES[(i / 2) % 2 === 0 ? 1 : 5](i) : SAMPLES[[0, 2, 3, 4][(i >> 1) % 4]](i),
  }));
}

function longAnswer() {
  const parts = [];
  let size = 0;
  for (let i = 0; size < ANSWER_BYTES; i++) {
    const piece =
      i % 5 === 4
        ? "```python\n" + Array.from({ length: 8 }, (_, k) => `def step_${i}_${k}(value):\n    return value * ${k} + ${i}`).join("\n") + "\n```\n\n"
        : i % 5 === 2
          ? `### Section ${i}\n\n- first point about **item ${i}** and \`config_${i}.yaml\`\n- second point with a [link](https://example.com/${i})\n- third point, a little longer so that it wraps onto a second line in the view\n\n`
          : `Paragraph ${i}: the agent explains what it found in the repository, why the change is safe, and what remains to be checked before the release. It mentions /Users/me/projects/app/src/file_${i}.ts and a number ${i * 7}.\n\n`;
    parts.push(piece);
    size += piece.length;
  }
  const text = parts.join("");
  const step = Math.ceil(text.length / DELTAS);
  const deltas = [];
  for (let i = 0; i < text.length; i += step) deltas.push(text.slice(i, i + step));
  return { text, deltas };
}

async function taskSeconds(cdp) {
  const { metrics } = await cdp.send("Performance.getMetrics");
  return metrics.find((m) => m.name === "TaskDuration").value;
}

/** The one-minute load average of the machine. */
const loadAverage = () => readFileSync("/proc/loadavg", "utf8").split(" ")[0];

const longTasks = (page) => page.evaluate(() => window.__longTasks.splice(0));

const harness = await buildHarness("bench/chatHarness.tsx");
const server = await serveDirectory(harness.dir);
const browser = await launchChromium();
try {
  const page = await browser.newPage({ viewport: { width: 1200, height: 800 } });
  page.on("pageerror", (e) => console.error("page error:", e.message));
  await page.addInitScript(() => {
    window.__longTasks = [];
    new PerformanceObserver((list) => window.__longTasks.push(...list.getEntries().map((e) => e.duration))).observe({
      type: "longtask",
      buffered: true,
    });
  });
  const messages = JSON.stringify({ messages: longThread() });
  await page.route("**/api/threads/*/messages", (route) =>
    route.fulfill({ status: 200, contentType: "application/json", body: messages }),
  );
  await page.goto(`${server.origin}/`);
  await page.waitForFunction(() => "korvelChat" in window);
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Performance.enable");

  // (1) Opening a long thread, five times (a different id each time, so nothing
  // is cached). Main-thread work is counted twice: the page's task time
  // (Performance.getMetrics, wall time: on a loaded machine it holds the time
  // the page waited for a CPU) and the CPU time of its tasks from a trace.
  // Both run until the last line is rendered; the earlier lines that are built
  // afterwards, in steps, are counted apart (CPU time of those steps, longest step).
  const opens = [];
  for (let run = 0; run < 5; run++) {
    // Start each run from an empty conversation and a collected heap, so that
    // taking down the last run's lines is not counted.
    await page.evaluate(() => window.korvelChat.startNewThread());
    await page.evaluate(() => new Promise((done) => setTimeout(done, 100)));
    await cdp.send("HeapProfiler.collectGarbage");
    await longTasks(page);
    const load = loadAverage();
    await browser.startTracing(page, { categories: ["toplevel"] });
    const before = await taskSeconds(cdp);
    const wall = await page.evaluate(([id, last]) => window.korvelChat.openTimed(id, last), [`long-${run}`, LINES - 1]);
    const busy = ((await taskSeconds(cdp)) - before) * 1000;
    const cpu = mainThreadTasks(JSON.parse((await browser.stopTracing()).toString())).reduce((sum, t) => sum + t.cpu, 0);
    await browser.startTracing(page, { categories: ["toplevel"] });
    const built = await page.evaluate((n) => window.korvelChat.allBuilt(n), LINES);
    const rest = mainThreadTasks(JSON.parse((await browser.stopTracing()).toString()));
    opens.push({
      wall,
      busy,
      cpu,
      load,
      long: await longTasks(page),
      built,
      restCpu: rest.reduce((sum, t) => sum + t.cpu, 0),
      restLongest: Math.max(0, ...rest.map((t) => t.cpu)),
    });
  }
  const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
  const fmt = (v) => v.toFixed(0);
  const openCpu = median(opens.map((o) => o.cpu));
  console.log(
    `chat: open a ${LINES}-message thread until its last line is rendered, median of ${opens.length}: ` +
      `${fmt(median(opens.map((o) => o.wall)))} ms wall (fetch included), ${fmt(median(opens.map((o) => o.busy)))} ms main-thread task time ` +
      `(runs: ${opens.map((o) => fmt(o.busy)).join(", ")} ms), ${fmt(openCpu)} ms main-thread CPU ` +
      `(goal ≤ ${OPEN_GOAL_MS} ms: ${openCpu <= OPEN_GOAL_MS ? "met" : "MISSED"}; runs: ${opens.map((o) => fmt(o.cpu)).join(", ")} ms; ` +
      `longest task ${fmt(Math.max(0, ...opens.flatMap((o) => o.long)))} ms wall); load average ${opens.map((o) => o.load).join(", ")}`,
  );
  console.log(
    `chat: the earlier lines built afterwards in steps until all ${LINES} are in the page: ${fmt(median(opens.map((o) => o.built)))} ms wall, ` +
      `${fmt(median(opens.map((o) => o.restCpu)))} ms main-thread CPU in all, longest step task ${fmt(median(opens.map((o) => o.restLongest)))} ms CPU (median of ${opens.length})`,
  );

  // (2) Streaming a long answer and its final reply, a few runs. Long tasks are
  // counted from the first delta until the final reply has been painted. Wall
  // time is what the reader sees, but on a loaded machine it includes the time
  // the page waited for a CPU; the trace's per-task CPU time does not.
  const { text, deltas } = longAnswer();
  const streams = [];
  for (let run = 0; run < STREAM_RUNS; run++) {
    await page.evaluate(() => window.korvelChat.startNewThread());
    await page.evaluate(() => new Promise((done) => setTimeout(done, 100)));
    await cdp.send("HeapProfiler.collectGarbage");
    await longTasks(page);
    const load = loadAverage();
    await browser.startTracing(page, { categories: ["toplevel"] });
    const before = await taskSeconds(cdp);
    const result = await page.evaluate(([id, d, rate]) => window.korvelChat.stream(id, d, rate), [`stream-${run}`, deltas, DELTAS_PER_MS]);
    const busy = ((await taskSeconds(cdp)) - before) * 1000;
    const reply = await page.evaluate(([id, t]) => window.korvelChat.finish(id, t), [`stream-${run}`, text]);
    const tasks = mainThreadTasks(JSON.parse((await browser.stopTracing()).toString()));
    const long = await longTasks(page);
    streams.push({ result, busy, reply, long, tasks, load });
  }
  const perDelta = median(streams.map((s) => s.busy)) / deltas.length;
  const longCounts = streams.map((s) => s.long.length);
  const longest = Math.max(0, ...streams.flatMap((s) => s.long));
  const cpuLong = streams.map((s) => s.tasks.filter((t) => t.cpu > 50).length);
  const longestCpu = Math.max(0, ...streams.flatMap((s) => s.tasks.map((t) => t.cpu)));
  const r = streams[streams.length - 1].result;
  console.log(
    `chat: ${(text.length / 1024).toFixed(0)} KB answer as ${deltas.length} reply_delta frames at ${DELTAS_PER_MS}/ms, median of ${STREAM_RUNS}: ` +
      `mean main-thread cost ${perDelta.toFixed(3)} ms per delta (goal ≤ 1 ms: ${perDelta <= 1 ? "met" : "MISSED"}), ` +
      `dispatch alone ${(r.dispatchMs / deltas.length).toFixed(3)} ms (max ${r.maxDispatch.toFixed(1)} ms), ` +
      `tasks over 50 ms: ${median(longCounts)} from the first delta to the final reply (goal: none; runs: ${longCounts.join(", ")}; longest ${fmt(longest)} ms), ` +
      `longest frame gap ${fmt(r.maxFrameGap)} ms, ${r.renders} renders (slowest ${r.slowestRenders[0].toFixed(1)} ms), ` +
      `${r.blocks} blocks, ${fmt(r.wallMs)} ms wall`,
  );
  console.log(
    `chat: the same by main-thread CPU time per task (what the machine's load does not stretch): ` +
      `tasks over 50 ms: ${median(cpuLong)} (runs: ${cpuLong.join(", ")}), longest ${fmt(longestCpu)} ms; ` +
      `load average during the runs ${streams.map((s) => s.load).join(", ")} on ${cpus().length} CPUs`,
  );
  const handled = median(streams.map((s) => s.reply.handled));
  console.log(
    `chat: the final reply replacing the streamed answer: ${fmt(handled)} ms to handle (goal ≤ 50 ms: ${handled <= 50 ? "met" : "MISSED"}), ` +
      `${fmt(median(streams.map((s) => s.reply.painted)))} ms until painted, median of ${STREAM_RUNS} (runs: ${streams.map((s) => fmt(s.reply.handled)).join(", ")} ms)`,
  );
} finally {
  await browser.close();
  await server.close();
  await harness.remove();
}
