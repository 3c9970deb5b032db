// Shared pieces of the journey tests: the stand-in gateway as a child process
// with its own data directory, Chromium, and small waiting helpers.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { randomBytes } from "node:crypto";
import { existsSync, readdirSync, rmSync } from "node:fs";
import { cp, mkdir, mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { distDir, launchChromium, uiDir } from "../support.mjs";

export { launchChromium };

const repoDir = resolve(uiDir, "..");
export const screenshotDir = join(uiDir, "e2e", "screenshots");

/** The stand-in gateway binary: $KORVEL_DEVGATEWAY, else the first build tree that has one. */
export function findGatewayBinary() {
  const fromEnv = process.env.KORVEL_DEVGATEWAY;
  if (fromEnv) return resolve(fromEnv);
  const trees = ["build-gw", "build"];
  for (const entry of readdirSync(repoDir, { withFileTypes: true })) {
    if (entry.isDirectory() && entry.name.startsWith("build") && !trees.includes(entry.name)) trees.push(entry.name);
  }
  for (const tree of trees) {
    const candidate = join(repoDir, tree, "gateway", "korvel-devgateway");
    if (existsSync(candidate)) return candidate;
  }
  return null;
}

/**
 * The reason to skip the journey (no gateway built), or false when it can
 * run. An explicit KORVEL_DEVGATEWAY is never skipped: a wrong path fails.
 */
export function skipReason() {
  if (findGatewayBinary()) return false;
  return "no korvel-devgateway built (build-gw/gateway or build/gateway): build the gateway or set KORVEL_DEVGATEWAY";
}

/** Fails early when the interface has not been built. */
export function requireBuiltInterface() {
  if (!existsSync(join(distDir, "index.html"))) throw new Error("ui/dist is missing: run `npm run build` first");
}

const LISTENING = /^listening on \S+:(\d+)$/m;

// The gateways serve a copy of ui/dist taken once per test process, so a
// rebuild during the run cannot pull files from under an open page.
let servedUi;
function snapshotInterface() {
  servedUi ??= (async () => {
    const dir = await mkdtemp(join(tmpdir(), "korvel-journey-ui-"));
    await cp(distDir, dir, { recursive: true });
    process.on("exit", () => rmSync(dir, { recursive: true, force: true }));
    return dir;
  })();
  return servedUi;
}

// Gateways still running when the test process ends (an interrupted run) go with it.
const running = new Set();
process.on("exit", () => {
  for (const child of running) child.kill("SIGKILL");
});

/**
 * Starts the stand-in gateway and resolves once it prints its listening line.
 * `port` 0 picks a free port; `dataDir` and `token` are reused on restarts.
 */
export async function startGateway({ port = 0, dataDir, token, delayMs = 40 } = {}) {
  const binary = findGatewayBinary();
  if (!binary || !existsSync(binary)) throw new Error(`gateway binary not found: ${binary ?? skipReason()}`);
  const ownsDir = !dataDir;
  dataDir ??= await mkdtemp(join(tmpdir(), "korvel-journey-"));
  await mkdir(dataDir, { recursive: true });
  token ??= randomBytes(12).toString("hex");
  const args = ["--host", "127.0.0.1", "--port", String(port), "--data-dir", dataDir, "--token", token,
    "--test-hooks", "--scripted-programs", "--ui-dir", await snapshotInterface(), "--agent-delay-ms", String(delayMs)];
  const child = spawn(binary, args, { stdio: ["ignore", "pipe", "pipe"] });
  running.add(child);
  let output = "";
  const collect = (chunk) => { output += chunk; };
  child.stdout.setEncoding("utf8").on("data", collect);
  child.stderr.setEncoding("utf8").on("data", collect);
  const exited = new Promise((done) =>
    child.once("exit", (code, signal) => {
      running.delete(child);
      done({ code, signal });
    }),
  );

  const listening = await new Promise((done, fail) => {
    let settled = false;
    const giveUp = (error) => {
      if (settled) return;
      settled = true;
      child.kill("SIGKILL");
      if (ownsDir) rm(dataDir, { recursive: true, force: true }).catch(() => {});
      fail(error);
    };
    const timer = setTimeout(() => giveUp(new Error(`gateway did not start within 10 s:\n${output}`)), 10_000);
    const check = () => {
      const match = LISTENING.exec(output);
      if (match && !settled) {
        settled = true;
        clearTimeout(timer);
        child.stdout.off("data", check);
        done(Number(match[1]));
      }
    };
    child.stdout.on("data", check);
    exited.then(({ code, signal }) => {
      clearTimeout(timer);
      giveUp(new Error(`gateway exited (${code ?? signal}) before listening:\n${output}`));
    });
  });

  const origin = `http://127.0.0.1:${listening}`;
  const gateway = {
    port: listening,
    origin,
    token,
    dataDir,
    output: () => output,
    /** A request to the gateway with the access token. JSON bodies are encoded. */
    async api(path, { method = "GET", body } = {}) {
      const res = await fetch(origin + path, {
        method,
        headers: { "x-korvel-local-token": token, ...(body === undefined ? {} : { "content-type": "application/json" }) },
        body: body === undefined ? undefined : JSON.stringify(body),
      });
      const text = await res.text();
      if (!res.ok) throw new Error(`${method} ${path}: HTTP ${res.status} ${text}`);
      return text ? JSON.parse(text) : null;
    },
    /** Pushes frames to every live client. */
    emit: (...frames) => gateway.api("/api/_test/emit", { method: "POST", body: { frames } }),
    /** Marks set-up and onboarding done so the main window opens straight away. */
    async skipFirstRun() {
      await gateway.api("/api/setup/complete", { method: "POST", body: {} });
      await gateway.api("/api/onboarding/complete", { method: "POST", body: {} });
    },
    /** Ends the process (SIGTERM, then SIGKILL after 3 s); the data directory stays. */
    async kill() {
      if (child.exitCode !== null || child.signalCode !== null) return;
      child.kill("SIGTERM");
      const forced = setTimeout(() => child.kill("SIGKILL"), 3_000);
      await exited;
      clearTimeout(forced);
    },
    /** Stops the process and removes a data directory this call created. */
    async stop() {
      await gateway.kill();
      if (ownsDir) await rm(dataDir, { recursive: true, force: true });
    },
  };
  return gateway;
}

/**
 * Opens the interface from the gateway in a fresh browser context, the way a
 * phone browser does: the token and the language in the page address.
 */
export async function openApp(browser, gateway, { lang = "en", ...contextOptions } = {}) {
  const context = await browser.newContext({ colorScheme: "light", viewport: { width: 1280, height: 800 }, ...contextOptions });
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  await page.goto(`${gateway.origin}/?token=${gateway.token}&lang=${lang}`);
  return { context, page, errors };
}

/** Polls `probe` until it returns a truthy value; fails with `what` after `timeout` ms. */
export async function waitFor(probe, what, timeout = 5_000) {
  const deadline = Date.now() + timeout;
  let last;
  for (;;) {
    try {
      last = await probe();
      if (last) return last;
    } catch (error) {
      last = error;
    }
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what} (last: ${last})`);
    await new Promise((done) => setTimeout(done, 50));
  }
}

/** Saves a screenshot of the viewport under ui/e2e/screenshots/ and returns its path. */
export async function screenshot(page, name) {
  await mkdir(screenshotDir, { recursive: true });
  const path = join(screenshotDir, `${name}.png`);
  await page.screenshot({ path });
  return path;
}

/**
 * Starts recording every text the progress indicator and the streamed answer
 * show, so short-lived states can be checked after the turn has ended.
 */
export async function recordTurnStates(page) {
  await page.evaluate(() => {
    const seen = { pending: [], streamed: [] };
    const note = (list, text) => {
      if (text && list[list.length - 1] !== text) list.push(text);
    };
    const scan = () => {
      for (const el of document.querySelectorAll(".pending")) note(seen.pending, el.textContent.trim());
      for (const el of document.querySelectorAll(".line-streaming")) note(seen.streamed, el.textContent.trim());
    };
    new MutationObserver(scan).observe(document.body, { subtree: true, childList: true, characterData: true });
    window.__turnStates = seen;
  });
  return () => page.evaluate(() => window.__turnStates);
}

/**
 * Opens the main window on a gateway whose set-up and onboarding are done,
 * once the composer accepts input (the live channel is up).
 */
export async function openMainWindow(browser, gateway, options = {}) {
  await gateway.skipFirstRun();
  const opened = await openApp(browser, gateway, options);
  const composer = opened.page.locator(".compose-input");
  await waitFor(() => composer.isEnabled(), "the composer to be enabled", 8_000);
  return { ...opened, composer };
}

/** Types a message into the composer and sends it with Enter. */
export async function send(composer, text) {
  await composer.fill(text);
  await composer.press("Enter");
}

/**
 * Runs `body` with a fresh gateway and main window, and tears both down
 * whatever happens. Page errors fail the run; with a `name`, a failing run
 * leaves a screenshot "failed-<name>.png".
 */
export async function withMainWindow(browser, { delayMs, name, ...appOptions }, body) {
  const gateway = await startGateway({ delayMs });
  const earlier = new Set(browser.contexts());
  let opened;
  try {
    opened = await openMainWindow(browser, gateway, appOptions);
    await body({ gateway, ...opened });
    assert.deepEqual(opened.errors, [], "page errors");
  } catch (error) {
    if (opened && name) {
      const path = await screenshot(opened.page, `failed-${name}`).catch(() => null);
      if (path) error.message += `\n(screenshot: ${path})`;
    }
    throw error;
  } finally {
    for (const context of browser.contexts()) if (!earlier.has(context)) await context.close().catch(() => {});
    await gateway.stop();
  }
}

/**
 * Resolves once an element matching `selector` contains `text`, watching
 * every change of the page, so states that last only a moment are not
 * missed. Start it before the action that leads to the state.
 */
export function watchFor(page, selector, text = "", timeout = 5_000) {
  return page.evaluate(
    ([selector, text, timeout]) =>
      new Promise((done, fail) => {
        const present = () => [...document.querySelectorAll(selector)].some((el) => el.textContent.includes(text));
        if (present()) return done(true);
        const observer = new MutationObserver(() => {
          if (!present()) return;
          observer.disconnect();
          clearTimeout(timer);
          done(true);
        });
        observer.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
        const timer = setTimeout(() => {
          observer.disconnect();
          fail(new Error(`no ${selector} containing "${text}" within ${timeout} ms`));
        }, timeout);
      }),
    [selector, text, timeout],
  );
}

/** A finished (no longer streaming) answer line containing `text`. */
export const answerLine = (page, text) => page.locator(".line-assistant:not(.line-streaming)", { hasText: text });
