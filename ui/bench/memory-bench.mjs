// Memory bench: 1,000 streamed replies through one main window, served by the
// stand-in gateway (no agent delay). Each reply comes in a new conversation,
// as the New thread button makes it, and the bench deletes the conversations
// before it through the gateway, so the data shown stays the same size and any
// growth is memory the window or the gateway keeps for nothing. The first and
// every fifth message after it ask for the demo answer (Markdown, code, an
// artifact frame), so the first reply's figure includes every kind of answer.
//
// After the first reply and at a few points up to the last it collects the
// page's garbage (CDP HeapProfiler.collectGarbage) and prints the JavaScript
// heap in use, the DOM counters, and the gateway's resident memory (VmRSS from
// /proc/<pid>/status), with the growth against the first reply's figures.
// Prints figures; it asserts nothing. Needs a built interface (ui/dist, or
// KORVEL_UI_DIST) and a korvel-devgateway (KORVEL_DEVGATEWAY, else build*/).
// Run alone with `node bench/memory-bench.mjs`; KORVEL_BENCH_REPLIES changes
// the number of replies.
import { existsSync, readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { distDir, launchChromium } from "../e2e/support.mjs";
import { findGatewayBinary, openMainWindow, startGateway } from "../e2e/journey/fixture.mjs";

const REPLIES = Number(process.env.KORVEL_BENCH_REPLIES) || 1000;
const GOAL_PERCENT = 5;
const CHECKPOINTS = new Set([1, 10, 100, Math.floor(REPLIES / 2), REPLIES]);

/** The gateway process serving `dataDir` (its command line names the folder). */
function gatewayPid(dataDir) {
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const args = readFileSync(`/proc/${entry}/cmdline`, "utf8").split("\0");
      const at = args.indexOf("--data-dir");
      if (at >= 0 && args[at + 1] === dataDir && args[0].endsWith("korvel-devgateway")) return Number(entry);
    } catch {
      // gone meanwhile, or not ours to read
    }
  }
  return null;
}

function rssKib(pid) {
  const status = readFileSync(`/proc/${pid}/status`, "utf8");
  return Number(/^VmRSS:\s+(\d+) kB/m.exec(status)?.[1] ?? NaN);
}

const mib = (bytes) => (bytes / 1024 / 1024).toFixed(2);
const percent = (now, first) => ((now / first - 1) * 100).toFixed(1);

if (!findGatewayBinary() || !existsSync(join(distDir, "index.html"))) {
  console.log("memory: skipped (needs a built interface and a korvel-devgateway; see bench/memory-bench.mjs)");
} else {
  const gateway = await startGateway({ delayMs: 0 });
  const pid = gatewayPid(gateway.dataDir);
  const browser = await launchChromium();
  try {
    const { page, composer, errors } = await openMainWindow(browser, gateway);
    const cdp = await page.context().newCDPSession(page);
    await cdp.send("HeapProfiler.enable");

    const measure = async () => {
      // Settle: timers of the turn (copy marks, thread list reloads) run out first.
      await page.waitForTimeout(300);
      for (let i = 0; i < 3; i++) await cdp.send("HeapProfiler.collectGarbage");
      const { usedSize } = await cdp.send("Runtime.getHeapUsage");
      const dom = await cdp.send("Memory.getDOMCounters");
      return { heap: usedSize, nodes: dom.nodes, listeners: dom.jsEventListeners, documents: dom.documents, rss: pid ? rssKib(pid) : NaN };
    };

    const started = Date.now();
    let first = null;
    let last = null;
    for (let i = 1; i <= REPLIES; i++) {
      await page.locator(".new-thread-btn").click();
      await composer.fill(i % 5 === 1 ? `Reply ${i} please [demo]` : `Reply ${i} please`);
      await composer.press("Enter");
      // The turn is over once its answer is a finished line and nothing is pending.
      await page.waitForFunction(
        () =>
          document.querySelector(".line-assistant:not(.line-streaming)") !== null &&
          document.querySelector(".line-streaming, .pending") === null,
        null,
        { timeout: 15_000 },
      );
      // Only the shown conversation stays stored.
      const { threads } = await gateway.api("/api/threads");
      const sorted = [...(threads ?? [])].sort((a, b) => String(b.updated_at).localeCompare(String(a.updated_at)));
      for (const old of sorted.slice(1)) await gateway.api(`/api/threads/${encodeURIComponent(old.id)}`, { method: "DELETE" });

      if (!CHECKPOINTS.has(i)) continue;
      const now = await measure();
      first ??= now;
      last = now;
      console.log(
        `memory: after reply ${String(i).padStart(4)}: interface heap ${mib(now.heap)} MiB (${percent(now.heap, first.heap)} %), ` +
          `DOM nodes ${now.nodes}, listeners ${now.listeners}, documents ${now.documents}; ` +
          `gateway RSS ${(now.rss / 1024).toFixed(2)} MiB (${percent(now.rss, first.rss)} %)  [${((Date.now() - started) / 1000).toFixed(0)} s]`,
      );
    }
    const heapGrowth = Number(percent(last.heap, first.heap));
    const rssGrowth = Number(percent(last.rss, first.rss));
    const verdict = (v) => (v <= GOAL_PERCENT ? "met" : "MISSED");
    console.log(
      `memory: ${REPLIES} streamed replies in one window: interface heap grows ${heapGrowth} % ` +
        `(${mib(first.heap)} → ${mib(last.heap)} MiB; goal ≤ ${GOAL_PERCENT} %: ${verdict(heapGrowth)}), ` +
        `gateway RSS grows ${rssGrowth} % (${(first.rss / 1024).toFixed(2)} → ${(last.rss / 1024).toFixed(2)} MiB; goal ≤ ${GOAL_PERCENT} %: ${verdict(rssGrowth)})`,
    );
    if (errors.length) console.log(`memory: page errors: ${errors.join(" | ")}`);
  } finally {
    await browser.close();
    await gateway.stop();
  }
}
