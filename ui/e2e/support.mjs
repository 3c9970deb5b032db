// Shared pieces of the browser tests and the bench: a static file server, the
// Chromium launcher and a small Vite build of an in-page harness.
import { copyFile, mkdtemp, readFile, readdir, rm, stat, writeFile } from "node:fs/promises";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { dirname, extname, join, normalize, resolve, sep } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

export const uiDir = resolve(dirname(fileURLToPath(import.meta.url)), "..");
/** The built interface: $KORVEL_UI_DIST (a build made elsewhere), else ui/dist. */
export const distDir = process.env.KORVEL_UI_DIST ? resolve(process.env.KORVEL_UI_DIST) : join(uiDir, "dist");

const CHROMIUM_ARGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

/** Launches Debian's Chromium with a fresh temporary profile. */
export function launchChromium() {
  return chromium.launch({ executablePath: "/usr/bin/chromium", args: CHROMIUM_ARGS });
}

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".json": "application/json",
  ".webmanifest": "application/manifest+json",
  ".png": "image/png",
  ".svg": "image/svg+xml",
};

/**
 * Serves a directory on 127.0.0.1 with a free port. Every request path is
 * recorded in `hits`, in order; unknown paths answer 404.
 */
export async function serveDirectory(root) {
  const hits = [];
  const base = resolve(root);
  const server = createServer(async (req, res) => {
    const url = new URL(req.url ?? "/", "http://127.0.0.1");
    hits.push(url.pathname);
    let path = normalize(join(base, decodeURIComponent(url.pathname)));
    if (path !== base && !path.startsWith(base + sep)) {
      res.writeHead(403).end();
      return;
    }
    try {
      if ((await stat(path)).isDirectory()) path = join(path, "index.html");
      const body = await readFile(path);
      res.writeHead(200, { "content-type": TYPES[extname(path)] ?? "application/octet-stream" });
      res.end(body);
    } catch {
      res.writeHead(404, { "content-type": "text/plain" }).end("not found");
    }
  });
  await new Promise((done) => server.listen(0, "127.0.0.1", done));
  const { port } = server.address();
  return {
    origin: `http://127.0.0.1:${port}`,
    hits,
    close: () => new Promise((done) => server.close(done)),
  };
}

/**
 * Bundles a harness module (TypeScript/TSX under ui/) into a temporary
 * directory together with a page that loads it. Returns the directory and a
 * function that removes it.
 */
export async function buildHarness(entry) {
  const { build } = await import("vite");
  const { default: solid } = await import("vite-plugin-solid");
  const outDir = await mkdtemp(join(tmpdir(), "korvel-harness-"));
  await build({
    configFile: false,
    root: uiDir,
    logLevel: "error",
    plugins: [solid()],
    publicDir: false,
    build: {
      outDir,
      emptyOutDir: false,
      target: "es2022",
      minify: true,
      cssCodeSplit: false,
      lib: { entry: resolve(uiDir, entry), formats: ["es"], fileName: () => "harness.js", cssFileName: "harness" },
    },
  });
  // Artifact frames load the interface's own frame document.
  await copyFile(join(uiDir, "public", "artifact.html"), join(outDir, "artifact.html"));
  await writeFile(
    join(outDir, "index.html"),
    '<!doctype html><html lang="en"><head><meta charset="utf-8"><title>harness</title>' +
      '<link rel="stylesheet" href="/harness.css"><script type="module" src="/harness.js"></script>' +
      '</head><body><div id="out"></div></body></html>',
  );
  // the entry and the chunks its lazily loaded parts were split into
  const scripts = (await readdir(outDir)).filter((name) => name.endsWith(".js")).map((name) => `/${name}`);
  return { dir: outDir, scripts, remove: () => rm(outDir, { recursive: true, force: true }) };
}
