// Interface bench: initial download size of the built app (ui/dist) and the
// time to render a long conversation with the real message view in Chromium.
// Prints figures; it asserts nothing.
import { readFile } from "node:fs/promises";
import { join } from "node:path";
import { gzipSync } from "node:zlib";
import { buildHarness, distDir, launchChromium, serveDirectory } from "../e2e/support.mjs";

const SCRIPT_GOAL_KB = 90;
const LINES = 2000;
const RUNS = 5;

async function initialSizes() {
  const html = await readFile(join(distDir, "index.html"), "utf8");
  const script = /<script type="module"[^>]*src="\.?\/([^"]+)"/.exec(html)?.[1];
  const sheet = /<link rel="stylesheet"[^>]*href="\.?\/([^"]+)"/.exec(html)?.[1];
  const size = async (file) => {
    const body = await readFile(join(distDir, file));
    return { file, raw: body.length, gzip: gzipSync(body, { level: 9 }).length };
  };
  return { script: await size(script), sheet: await size(sheet) };
}

const SAMPLES = [
  (i) => `Here is the plan for step ${i}:\n\n1. Read \`/Users/me/projects/app/src/main.ts\`\n2. Update the **config**\n3. Run the tests\n\nSee [the docs](https://example.com/docs/${i}).`,
  (i) => `Question ${i}: can you check https://example.com/issue/${i} (and the log)?`,
  (i) => `| name | value |\n|---|---|\n| build | ${i} |\n| status | *ok* |\n\n> quoted line\n> second line`,
  (i) => "```ts\nfunction f" + i + "(x: number) {\n  return x * 2;\n}\n```\nThat should do it.",
  (i) => `- item one\n- item two with ~~strike~~\n- [thread](korvel://thread/desktop-${i}) and [task](korvel://agent-task/t${i})\n\n### Heading ${i}\nLast line.`,
  (i) => `Plain reply ${i} with <b>tags</b> as text`,
];

function conversation() {
  return Array.from({ length: LINES }, (_, i) => ({
    text: SAMPLES[i % SAMPLES.length](i),
    role: i % SAMPLES.length === 1 || i % SAMPLES.length === 5 ? "user" : "assistant",
  }));
}

async function renderTimes() {
  const harness = await buildHarness("e2e/harness/renderHarness.tsx");
  const server = await serveDirectory(harness.dir);
  const browser = await launchChromium();
  try {
    const page = await browser.newPage();
    await page.goto(`${server.origin}/`);
    await page.waitForFunction(() => "korvelHarness" in window);
    const lines = conversation();
    const runs = [];
    for (let run = 0; run < RUNS; run++) {
      runs.push(
        await page.evaluate((lines) => {
          const started = performance.now();
          const mount = window.korvelHarness.mountLines(lines);
          void document.body.offsetHeight; // include style and layout
          return { mount, withLayout: performance.now() - started };
        }, lines),
      );
    }
    return runs;
  } finally {
    await browser.close();
    await server.close();
    await harness.remove();
  }
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const kb = (bytes) => (bytes / 1024).toFixed(1);

const { script, sheet } = await initialSizes();
console.log(`initial script  ${script.file}: ${kb(script.raw)} KB, gzip ${kb(script.gzip)} KB (goal ≤ ${SCRIPT_GOAL_KB} KB: ${script.gzip / 1024 <= SCRIPT_GOAL_KB ? "met" : "MISSED"})`);
console.log(`style sheet     ${sheet.file}: ${kb(sheet.raw)} KB, gzip ${kb(sheet.gzip)} KB`);

const runs = await renderTimes();
const mount = runs.map((r) => r.mount);
const layout = runs.map((r) => r.withLayout);
console.log(`MessageBody × ${LINES} lines in Chromium, median of ${RUNS}: render ${median(mount).toFixed(0)} ms, with layout ${median(layout).toFixed(0)} ms (runs: ${layout.map((v) => v.toFixed(0)).join(", ")} ms)`);

// The chat view: a long thread and a long streamed answer.
await import("./chat-bench.mjs");

// Memory after 1,000 streamed replies in one window, against the stand-in gateway.
await import("./memory-bench.mjs");
