/// <reference types="vitest/config" />
import { createHash } from "node:crypto";
import { readFileSync } from "node:fs";
import { defineConfig, type Plugin } from "vite";
import solid from "vite-plugin-solid";

const unitTestDirs = ["core", "main", "palette", "columns", "agent", "tools", "setup", "settings", "test"];
const dateTests = ["core/dates/**/*.test.ts", "core/dates/**/*.test.tsx"];

/**
 * The Content-Security-Policy of the root document. Scripts come only from
 * the interface's own files plus the inline scripts of index.html, named by
 * their hashes. Connections and images allow every address a gateway setting
 * may use (a remote gateway can be any http(s) host); the page narrows both to
 * its own gateway once it has fixed the address (core/pagePolicy.ts). Frames
 * hold only the sandboxed artifact document, which carries its own policy.
 * Style sheets come only from the interface's files; style attributes are
 * allowed: the terminal colours cells in 24-bit colour through them, the
 * sanitiser strips them from every rendered message, and a declaration on one
 * element can neither select other elements nor run anything.
 */
function pagePolicy(inlineScriptHashes: string[]): string {
  return [
    "default-src 'self'",
    ["script-src 'self'", ...inlineScriptHashes].join(" "),
    "style-src 'self'",
    "style-src-attr 'unsafe-inline'",
    "img-src 'self' data: http: https:",
    "connect-src 'self' http: https: ws: wss:",
    "frame-src 'self'",
    "object-src 'none'",
    "base-uri 'none'",
    "form-action 'none'",
  ].join("; ");
}

const INLINE_SCRIPT = /<script(?![^>]*\ssrc=)[^>]*>([\s\S]*?)<\/script>/g;
const CHARSET_META = /<meta charset="UTF-8"\s*\/?>/i;

/**
 * Writes the policy for the built root document, hashing its inline scripts
 * as they stand in the output: a meta element right after the character set
 * (before any script), and dist/csp.txt, which the desktop shell and the
 * gateway send as the Content-Security-Policy header of the root document.
 */
function pagePolicyPlugin(): Plugin {
  return {
    name: "korvel-page-policy",
    apply: "build",
    enforce: "post",
    generateBundle(_options, bundle) {
      const page = bundle["index.html"];
      if (!page || page.type !== "asset") return this.error("index.html is not in the bundle");
      const html = String(page.source);
      const hashes = [...html.matchAll(INLINE_SCRIPT)].map(
        ([, body]) => `'sha256-${createHash("sha256").update(body, "utf8").digest("base64")}'`,
      );
      const policy = pagePolicy(hashes);
      if (!CHARSET_META.test(html)) return this.error("index.html has no <meta charset> to put the policy after");
      page.source = html.replace(
        CHARSET_META,
        (charset) => `${charset}\n    <meta http-equiv="Content-Security-Policy" content="${policy}" />`,
      );
      this.emitFile({ type: "asset", fileName: "csp.txt", source: `${policy}\n` });
    },
  };
}

const TEXTS_MAP = "var texts = {};";

/**
 * Names each language's dictionary files (its chunk and the chunks that one
 * imports) in the root document's early script, which preloads those of the
 * page's language.
 */
function textsPreloadPlugin(): Plugin {
  return {
    name: "korvel-texts-preload",
    apply: "build",
    enforce: "post",
    generateBundle(_options, bundle) {
      const page = bundle["index.html"];
      if (!page || page.type !== "asset") return this.error("index.html is not in the bundle");
      const html = String(page.source);
      if (!html.includes(TEXTS_MAP)) return this.error("index.html lacks the early script's list of dictionary files");
      const files: Record<string, string[]> = {};
      for (const language of ["en", "ja"]) {
        const chunk = Object.values(bundle).find(
          (file) => file.type === "chunk" && file.facadeModuleId?.replaceAll("\\", "/").endsWith(`/core/i18n/${language}.ts`),
        );
        if (chunk?.type !== "chunk") return this.error(`the ${language} dictionary is not a chunk of its own`);
        files[language] = [chunk.fileName, ...chunk.imports].map((name) => `./${name}`);
      }
      page.source = html.replace(TEXTS_MAP, `var texts = ${JSON.stringify(files)};`);
    },
  };
}

const BUILT_LIST = "const BUILT = [];";
const CACHE_NAME = `const CACHE = "korvel-shell-" + "dev";`;

/**
 * Writes the service worker (sw.js) with the list of this build's files, so
 * that it keeps every view's code at install, and a cache name made from that
 * list and the worker's own text, so that a new build's files replace the
 * last ones.
 */
function serviceWorkerPlugin(): Plugin {
  return {
    name: "korvel-service-worker",
    apply: "build",
    enforce: "post",
    generateBundle(_options, bundle) {
      const source = readFileSync(new URL("./sw.js", import.meta.url), "utf8");
      if (!source.includes(BUILT_LIST) || !source.includes(CACHE_NAME)) return this.error("sw.js lacks the file list or the cache name to fill in");
      const files = Object.keys(bundle)
        .filter((name) => name !== "index.html" && name !== "csp.txt" && !name.endsWith(".map"))
        .sort()
        .map((name) => `/${name}`);
      const version = createHash("sha256").update(source).update(files.join("\n")).digest("hex").slice(0, 16);
      this.emitFile({
        type: "asset",
        fileName: "sw.js",
        source: source.replace(BUILT_LIST, `const BUILT = ${JSON.stringify(files)};`).replace(CACHE_NAME, `const CACHE = "korvel-shell-${version}";`),
      });
    },
  };
}

export default defineConfig({
  // (the texts' file names go into the page before its policy hashes its scripts)
  plugins: [solid(), textsPreloadPlugin(), pagePolicyPlugin(), serviceWorkerPlugin()],
  // Relative asset paths: the desktop shell serves from korvel-app://localhost/,
  // the gateway from its own root.
  base: "./",
  publicDir: "public",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: "es2022",
    assetsDir: "assets",
    cssCodeSplit: false,
    // Every supported web view knows <link rel="modulepreload">.
    modulePreload: { polyfill: false },
  },
  test: {
    environment: "jsdom",
    setupFiles: ["test/loadDictionary.ts", "test/noAnimations.ts"],
    server: { deps: { inline: [/solid-js/] } },
    // Date rules run once per time zone: one without daylight saving time and
    // one with it. Everything else runs once.
    projects: [
      {
        extends: true,
        test: {
          name: "unit",
          include: unitTestDirs.flatMap((dir) => [`${dir}/**/*.test.ts`, `${dir}/**/*.test.tsx`]),
          exclude: [...dateTests, "**/node_modules/**"],
        },
      },
      ...["Asia/Tokyo", "America/New_York"].map((zone) => ({
        extends: true as const,
        test: { name: `dates ${zone}`, include: dateTests, env: { TZ: zone } },
      })),
    ],
  },
});
