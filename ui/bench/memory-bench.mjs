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
// The growth is also shown from reply 100 on, once the code the turns run has
// been compiled (warm-up), and a heap snapshot at reply 100 and at the last
// reply names the kinds of objects that grew in between: the interface's own
// objects, or the engine's bounded records (compiled code, the text field's
// undo history, performance-timeline buffers, the DevTools session's network
// records of the bench itself). Objects of generic kinds (text nodes, element
// data) that the undo history holds count as the interface's.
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
const WARM = Math.min(100, REPLIES);
const CHECKPOINTS = new Set([1, 10, WARM, Math.floor(REPLIES / 2), REPLIES]);
const SNAPSHOTS = new Set([WARM, REPLIES]);

/** Self size and count per kind of object in a heap snapshot taken through `cdp`. */
async function heapKinds(cdp) {
  const chunks = [];
  const collect = (message) => chunks.push(message.chunk);
  cdp.on("HeapProfiler.addHeapSnapshotChunk", collect);
  await cdp.send("HeapProfiler.takeHeapSnapshot", { reportProgress: false });
  cdp.off("HeapProfiler.addHeapSnapshotChunk", collect);
  const snapshot = JSON.parse(chunks.join(""));
  const fields = snapshot.snapshot.meta.node_fields;
  const types = snapshot.snapshot.meta.node_types[0];
  const [type, name, size] = ["type", "name", "self_size"].map((f) => fields.indexOf(f));
  const kinds = new Map();
  for (let i = 0; i < snapshot.nodes.length; i += fields.length) {
    const kind = types[snapshot.nodes[i + type]];
    const named = kind === "object" || kind === "native" || kind === "closure";
    const key = (named ? `${kind} ${snapshot.strings[snapshot.nodes[i + name]]}` : `(${kind})`).slice(0, 90);
    const entry = kinds.get(key) ?? { count: 0, size: 0 };
    entry.count++;
    entry.size += snapshot.nodes[i + size];
    kinds.set(key, entry);
  }
  return kinds;
}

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
    const kindsAt = new Map();
    let warm = null;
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
      if (SNAPSHOTS.has(i)) kindsAt.set(i, await heapKinds(cdp));
      first ??= now;
      if (i === WARM) warm = now;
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
    const warmGrowth = Number(percent(last.heap, warm.heap));
    console.log(
      `memory: after warm-up (reply ${WARM} to ${REPLIES}): interface heap grows ${warmGrowth} % ` +
        `(${mib(warm.heap)} → ${mib(last.heap)} MiB; goal ≤ ${GOAL_PERCENT} %: ${verdict(warmGrowth)}), DOM nodes ${warm.nodes} → ${last.nodes}`,
    );
    if (kindsAt.size === 2) {
      const [before, after] = [kindsAt.get(WARM), kindsAt.get(REPLIES)];
      const grown = [...after]
        .map(([key, v]) => [key, v.size - (before.get(key)?.size ?? 0), v.count - (before.get(key)?.count ?? 0)])
        .filter(([, size]) => size > 0)
        .sort((a, b) => b[1] - a[1])
        .slice(0, 12);
      console.log(`memory: heap snapshots, what grew from reply ${WARM} to ${REPLIES} (self size, objects, kind):`);
      for (const [key, size, count] of grown) console.log(`  ${(size / 1024).toFixed(1).padStart(8)} KiB ${String(count).padStart(6)}  ${key}`);
      // The engine's own records, each bounded by the engine: compiled code,
      // the text field's undo history (at most 1,000 steps in Chromium), the
      // performance timeline's buffers, and the network records the DevTools
      // session driving this bench keeps (not present in the application).
      const ENGINE = /^\(code\)$|NetworkResourcesData|UndoStep|EditCommand|NodeCommand|TextNodeCommand|textarea-placeholder-break|Performance|LayoutShift|ContentfulPaint|TaskAttribution|ScriptTimingInfo|SoftNavigation/;
      let engine = 0;
      let rest = 0;
      for (const [key, v] of after) {
        const delta = v.size - (before.get(key)?.size ?? 0);
        if (ENGINE.test(key.replace(/^(native|object|closure) /, ""))) engine += delta;
        else rest += delta;
      }
      // Against the snapshot's own total (it counts the engine's objects too, as the heap figure does not).
      const total = [...before.values()].reduce((sum, v) => sum + v.size, 0);
      const restPercent = ((rest / total) * 100).toFixed(1);
      console.log(
        `memory: of that growth, the engine's bounded records ${(engine / 1024).toFixed(0)} KiB; everything else ` +
          `${(rest / 1024).toFixed(0)} KiB, ${restPercent} % of the snapshot at reply ${WARM} (${(total / 1048576).toFixed(2)} MiB; ` +
          `goal ≤ ${GOAL_PERCENT} %: ${verdict(Number(restPercent))})`,
      );
    }
    if (errors.length) console.log(`memory: page errors: ${errors.join(" | ")}`);
  } finally {
    await browser.close();
    await gateway.stop();
  }
}
