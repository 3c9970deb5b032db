#!/usr/bin/env node
// Fails when the interface's modules import each other in a circle.
// Reads static and dynamic relative imports of every .ts/.tsx file outside tests;
// a dynamic import() counts too, since it ties the modules together just the same.
import { readFileSync, readdirSync, statSync, existsSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const skipDirs = new Set(["node_modules", "dist", "e2e", "bench", "scripts", "public"]);
const isTest = (f) => /\.test\.tsx?$/.test(f) || /test-helper|testKit|fakeFetch/.test(f);

function walk(dir, out = []) {
  for (const name of readdirSync(dir)) {
    const p = join(dir, name);
    if (statSync(p).isDirectory()) {
      if (!skipDirs.has(name)) walk(p, out);
    } else if (/\.tsx?$/.test(name) && !name.endsWith(".d.ts") && !isTest(p)) out.push(p);
  }
  return out;
}

function resolveImport(from, spec) {
  const base = resolve(dirname(from), spec);
  for (const c of [base, `${base}.ts`, `${base}.tsx`, join(base, "index.ts"), join(base, "index.tsx")]) {
    if (existsSync(c) && statSync(c).isFile()) return c;
  }
  return null;
}

const importRe = /(?:import|export)\s+(?:type\s+)?(?:[^'"]*?\sfrom\s+)?["'](\.[^"']+)["']|import\(\s*["'](\.[^"']+)["']\s*\)/g;
const graph = new Map();
for (const file of walk(root)) {
  const text = readFileSync(file, "utf8");
  const deps = new Set();
  for (const m of text.matchAll(importRe)) {
    // Type-only imports vanish at build time and cannot form a runtime circle.
    if (/^(?:import|export)\s+type\s/.test(m[0])) continue;
    const target = resolveImport(file, m[1] ?? m[2]);
    if (target && !isTest(target)) deps.add(target);
  }
  graph.set(file, [...deps]);
}

// Tarjan's strongly connected components: every component larger than one module is a circle.
let index = 0;
const stack = [];
const info = new Map();
const circles = [];
function strong(v) {
  info.set(v, { index, low: index, on: true });
  index++;
  stack.push(v);
  for (const w of graph.get(v) ?? []) {
    if (!info.has(w)) {
      strong(w);
      info.get(v).low = Math.min(info.get(v).low, info.get(w).low);
    } else if (info.get(w).on) {
      info.get(v).low = Math.min(info.get(v).low, info.get(w).index);
    }
  }
  if (info.get(v).low === info.get(v).index) {
    const comp = [];
    let w;
    do {
      w = stack.pop();
      info.get(w).on = false;
      comp.push(w);
    } while (w !== v);
    if (comp.length > 1 || (graph.get(v) ?? []).includes(v)) circles.push(comp);
  }
}
for (const v of graph.keys()) if (!info.has(v)) strong(v);

if (circles.length) {
  console.error(`${circles.length} circular import group(s):`);
  for (const c of circles) console.error(`  ${c.map((f) => relative(root, f)).sort().join(" ")}`);
  process.exit(1);
}
console.log(`no circular imports among ${graph.size} modules`);
