// Dates bench: time to read one keystroke's text with both recognisers
// (repeat phrase and date phrase), for ordinary and hostile inputs. Each
// keystroke of an input is its prefix of that length. Prints figures; it
// asserts nothing. Goal: ≤ 1 ms per keystroke.
import { fileURLToPath } from "node:url";
import { runnerImport } from "vite";

const GOAL_MS = 1;
const ROUNDS = 200;
const root = fileURLToPath(new URL("..", import.meta.url));
const { module: parse } = await runnerImport(`${root}core/dates/parse.ts`, { root, configFile: false, logLevel: "error" });
const now = new Date(2026, 4, 12, 10, 0);

const ordinary = [
  "毎週木曜 ゴミ出し",
  "report every Thursday",
  "every weekday standup",
  "隔週金曜 定例ミーティングの資料を作る",
  "３ヶ月ごと 点検",
  "毎月末までに経費精算",
  "5/30",
  "Call the dentist to move the appointment and ask about the invoice from last month, then update the shared calendar",
];
const hostile = [
  "999999999週ごと",
  "９".repeat(60) + "日ごと",
  "9".repeat(2000) + "週ごと",
  "月曜・".repeat(700),
  "月曜 ".repeat(700) + "x",
  " ・".repeat(1000) + "毎日",
  "毎週" + "月".repeat(2000) + "魚",
  "every ".repeat(400) + "wedding",
  " ".repeat(2000) + "毎日",
  "１".repeat(2000) + "日おき",
  Array.from({ length: 2000 }, (_, i) => "毎週月曜日9ヶ月おきevery mon 隔週,、・ "[i % 32]).join(""),
];

/** Milliseconds to read `text` with both recognisers, median of ROUNDS. */
function timeOne(text) {
  const samples = [];
  for (let r = 0; r < ROUNDS; r++) {
    const start = performance.now();
    parse.parseRecurrence(text, now);
    parse.parseDatePhrase(text, now);
    samples.push(performance.now() - start);
  }
  samples.sort((a, b) => a - b);
  return samples[Math.floor(samples.length / 2)];
}

/** Per-keystroke times over every prefix (at most 120 keystrokes, spread over the text). */
function keystrokes(text) {
  const steps = Math.min(text.length, 120);
  const times = [];
  for (let k = 1; k <= steps; k++) times.push(timeOne(text.slice(0, Math.round((k * text.length) / steps))));
  times.sort((a, b) => a - b);
  return { median: times[Math.floor(times.length / 2)], max: times[times.length - 1] };
}

// Warm up the regular expressions and the JIT.
for (const text of [...ordinary, ...hostile]) for (let i = 0; i < 50; i++) parse.parseRecurrence(text, now);

const label = (text) => {
  const shown = text.length > 28 ? `${text.slice(0, 24)}… (${text.length} chars)` : text;
  return JSON.stringify(shown).padEnd(40);
};
let worst = 0;
for (const [title, inputs] of [["ordinary", ordinary], ["hostile", hostile]]) {
  console.log(`${title} inputs (per keystroke, both recognisers, median of ${ROUNDS} runs each):`);
  for (const text of inputs) {
    const { median, max } = keystrokes(text);
    worst = Math.max(worst, max);
    console.log(`  ${label(text)} median ${(median * 1000).toFixed(1)} µs, slowest keystroke ${(max * 1000).toFixed(1)} µs`);
  }
}
console.log(`slowest keystroke overall: ${(worst * 1000).toFixed(1)} µs (goal ≤ ${GOAL_MS} ms: ${worst <= GOAL_MS ? "met" : "MISSED"})`);
