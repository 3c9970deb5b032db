// The desktop shell's page-side bridge. This is the only module that touches
// `window.__KORVEL__`; everything else goes through the typed functions below.
// Every function is safe to call in a browser, where the bridge is absent:
// calls whose callers need an answer reject, fire-and-forget calls do nothing.

export interface KorvelBridge {
  readonly label: string;
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): () => void;
}

declare global {
  interface Window {
    __KORVEL__?: KorvelBridge;
  }
}

/** What the Mac has, as reported by `check_environment`. */
export interface EnvStatus {
  /** Version texts as the programs print them; null when not found. */
  node: string | null;
  python: string | null;
  brew: boolean;
  korvel: string | null;
  gateway_running: boolean;
  bundled: boolean;
}

export type AppTheme = "light" | "dark";

const NO_BRIDGE = "desktop bridge unavailable";

function bridge(): KorvelBridge | undefined {
  if (typeof window === "undefined") return undefined;
  const candidate = window.__KORVEL__;
  return candidate && typeof candidate.invoke === "function" ? candidate : undefined;
}

function asError(reason: unknown): Error {
  return reason instanceof Error ? reason : new Error(String(reason));
}

export function hasBridge(): boolean {
  return bridge() !== undefined;
}

/** The label of the window this page lives in ("main" or "palette"), or null outside the shell. */
export function windowLabel(): string | null {
  return bridge()?.label ?? null;
}

/** Calls a named command. Rejects with an Error carrying the shell's text. */
export async function invokeCommand<T = unknown>(name: string, args?: Record<string, unknown>): Promise<T> {
  const b = bridge();
  if (!b) throw new Error(NO_BRIDGE);
  try {
    return (await b.invoke(name, args)) as T;
  } catch (reason) {
    throw asError(reason);
  }
}

/** Fire-and-forget: no bridge or a failure both end quietly. */
async function invokeQuietly(name: string, args?: Record<string, unknown>): Promise<void> {
  if (!hasBridge()) return;
  try {
    await invokeCommand(name, args);
  } catch {
    // the shell ignores failed window requests too
  }
}

// The seven shell commands.

export function checkEnvironment(): Promise<EnvStatus> {
  return invokeCommand<EnvStatus>("check_environment");
}

export async function startGateway(): Promise<void> {
  await invokeCommand("start_gateway");
}

export async function copyText(text: string): Promise<void> {
  await invokeCommand("copy_text", { text });
}

export async function openExternalUrlNative(url: string): Promise<void> {
  await invokeCommand("open_external_url", { url });
}

export async function openTerminalWithCommand(command: string): Promise<void> {
  await invokeCommand("open_terminal_with_command", { command });
}

export function setUnread(count: number): Promise<void> {
  const value = Number.isFinite(count) ? Math.min(Math.max(Math.trunc(count), 0), 0xffffffff) : 0;
  return invokeQuietly("set_unread", { count: value });
}

export function bounceDock(): Promise<void> {
  return invokeQuietly("bounce_dock");
}

// Windows. Without `label` the request applies to the calling window.

function labelArgs(label?: string): Record<string, unknown> | undefined {
  return label === undefined ? undefined : { label };
}

export function showWindow(label?: string): Promise<void> {
  return invokeQuietly("window:show", labelArgs(label));
}

export function hideWindow(label?: string): Promise<void> {
  return invokeQuietly("window:hide", labelArgs(label));
}

export function unminimizeWindow(label?: string): Promise<void> {
  return invokeQuietly("window:unminimize", labelArgs(label));
}

export function focusWindow(label?: string): Promise<void> {
  return invokeQuietly("window:focus", labelArgs(label));
}

async function windowQuery(name: string, label?: string): Promise<boolean> {
  try {
    return (await invokeCommand(name, labelArgs(label))) === true;
  } catch {
    return false;
  }
}

/** False when the query fails or there is no shell. */
export function isWindowVisible(label?: string): Promise<boolean> {
  return windowQuery("window:is_visible", label);
}

/** False when the query fails or there is no shell. */
export function isWindowFocused(label?: string): Promise<boolean> {
  return windowQuery("window:is_focused", label);
}

export function onWindowFocusChange(callback: (focused: boolean) => void): () => void {
  return listenEvent("window://focus", (payload) => {
    const focused = typeof payload === "object" && payload !== null && (payload as { focused?: unknown }).focused === true;
    callback(focused);
  });
}

// Events between windows.

/** The shell event the palette emits with a submitted text; the main window listens for it. */
export const PALETTE_SUBMIT_EVENT = "palette://submit";

export async function emitEvent(name: string, payload?: unknown): Promise<void> {
  await invokeCommand("event:emit", payload === undefined ? { event: name } : { event: name, payload });
}

/** Listens for an event sent to this window; returns the function that stops listening. */
export function listenEvent(name: string, callback: (payload: unknown) => void): () => void {
  const b = bridge();
  if (!b) return () => {};
  try {
    const stop = b.listen(name, callback);
    return typeof stop === "function" ? stop : () => {};
  } catch {
    return () => {};
  }
}

// Opener.

export async function openUrlNative(url: string): Promise<void> {
  await invokeCommand("opener:open_url", { url });
}

export async function openPathNative(path: string): Promise<void> {
  await invokeCommand("opener:open_path", { path });
}

// Application.

export async function appVersion(): Promise<string> {
  return String(await invokeCommand("app:version"));
}

/** Sets the native window appearance; null follows the system. */
export function setAppTheme(theme: AppTheme | null): Promise<void> {
  return invokeQuietly("app:set_theme", { theme });
}

export async function systemTheme(): Promise<AppTheme> {
  return (await invokeCommand("app:system_theme")) === "dark" ? "dark" : "light";
}

export function onSystemThemeChange(callback: (theme: AppTheme) => void): () => void {
  return listenEvent("app://theme", (payload) => {
    if (payload === "light" || payload === "dark") callback(payload);
  });
}

/** Relaunches the application; on success the promise never settles. */
export async function restartApp(): Promise<void> {
  await invokeCommand("process:restart");
}

// Self-update of the desktop application.

/** A newer signed build on offer. */
export interface UpdateOffer {
  version: string;
  currentVersion: string;
  date: string;
  body: string;
}

/** Bytes of the update downloaded so far; `total` is null when the server gives no length. */
export interface UpdateProgress {
  downloaded: number;
  total: number | null;
}

export const UPDATE_PROGRESS_EVENT = "update://progress";

/** Asks the updater for a newer signed build; null when none is on offer. Without `force` the shell may answer its last check again. */
export async function checkForUpdate(force: boolean): Promise<UpdateOffer | null> {
  return (await invokeCommand<UpdateOffer | null>("update:check", { force })) ?? null;
}

/** Downloads, verifies and installs the offered version next to the running one. */
export async function downloadAndInstallUpdate(version: string): Promise<void> {
  await invokeCommand("update:download_and_install", { version });
}

/** Relaunches into the installed update (the page goes away). */
export async function restartIntoUpdate(): Promise<void> {
  await invokeCommand("update:restart");
}

export function onUpdateProgress(callback: (progress: UpdateProgress) => void): () => void {
  return listenEvent(UPDATE_PROGRESS_EVENT, (payload) => {
    const p = payload as Partial<UpdateProgress> | null;
    if (!p || typeof p.downloaded !== "number") return;
    callback({ downloaded: p.downloaded, total: typeof p.total === "number" ? p.total : null });
  });
}

/**
 * Whether this build updates itself: "on"; "package" (installed without an
 * update key: updates come with the package manager); "off" (a developer's
 * build). `skipped` names an installed version passed over because it failed
 * to start twice.
 */
export interface UpdateStatus {
  mode: "on" | "package" | "off";
  skipped: string | null;
  version: string;
}

/** The shell's update status; null from a shell too old to tell. */
export async function updateStatus(): Promise<UpdateStatus | null> {
  try {
    const status = await invokeCommand<Partial<UpdateStatus> | null>("update:status");
    if (!status || (status.mode !== "on" && status.mode !== "package" && status.mode !== "off")) return null;
    return {
      mode: status.mode,
      skipped: typeof status.skipped === "string" ? status.skipped : null,
      version: typeof status.version === "string" ? status.version : "",
    };
  } catch {
    return null;
  }
}

/** Tries the passed-over version again: the application restarts into it. */
export async function retrySkippedUpdate(): Promise<void> {
  await invokeCommand("update:retry");
}

// The shell's reach on this desktop: the palette key and the tray.

/** How the palette key works: the desktop's shortcut portal, an X11 key grab, or not at all. */
export type ShortcutWay = "portal" | "x11" | "none";

export interface ShellStatus {
  shortcut: {
    way: ShortcutWay;
    /** The key as the desktop describes it. */
    key: string;
    /** Why no way works (the shell's own words, for the details). */
    reason: string;
    /** The command a desktop's own keyboard settings can run to show the palette. */
    command: string;
    /** GNOME's keyboard settings can take the command as a custom shortcut. */
    gnome: boolean;
  };
  /** A tray icon can be shown; without one, closing the window minimises it. */
  tray: boolean;
}

export const SHELL_STATUS_EVENT = "app://shell-status";
export const NEW_CHAT_EVENT = "app://new-chat";
export const MINIMISED_INSTEAD_EVENT = "app://minimised-instead";

function readShellStatus(value: unknown): ShellStatus | null {
  const v = value as Partial<ShellStatus> | null;
  const s = v?.shortcut;
  if (!v || !s || (s.way !== "portal" && s.way !== "x11" && s.way !== "none")) return null;
  return {
    shortcut: {
      way: s.way,
      key: typeof s.key === "string" ? s.key : "",
      reason: typeof s.reason === "string" ? s.reason : "",
      command: typeof s.command === "string" ? s.command : "",
      gnome: s.gnome === true,
    },
    tray: v.tray !== false,
  };
}

/** The shell's reach on this desktop; null outside the shell or from an older one. */
export async function shellStatus(): Promise<ShellStatus | null> {
  try {
    return readShellStatus(await invokeCommand("app:shell_status"));
  } catch {
    return null;
  }
}

export function onShellStatus(callback: (status: ShellStatus) => void): () => void {
  return listenEvent(SHELL_STATUS_EVENT, (payload) => {
    const status = readShellStatus(payload);
    if (status) callback(status);
  });
}

/** Adds the palette command to GNOME's custom shortcuts (after the user agreed). */
export async function addGnomeShortcut(): Promise<void> {
  await invokeCommand("app:add_gnome_shortcut");
}
