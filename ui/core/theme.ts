import { hasBridge, setAppTheme } from "./bridge";

export type ThemePreference = "system" | "light" | "dark";
export type ResolvedTheme = "light" | "dark";
export type ThemeListener = (preference: ThemePreference, resolved: ResolvedTheme) => void;

export const THEME_STORAGE_KEY = "korvel-theme";
const DARK_QUERY = "(prefers-color-scheme: dark)";
const CHROME_COLOR: Record<ResolvedTheme, string> = { light: "#f7f7f8", dark: "#1e1e1e" };

let current: ThemePreference = "system";
let localChoicePending = false;
const listeners = new Set<ThemeListener>();

export function isThemePreference(value: unknown): value is ThemePreference {
  return value === "system" || value === "light" || value === "dark";
}

function normalize(value: unknown): ThemePreference {
  return isThemePreference(value) ? value : "system";
}

function darkMediaQuery(): MediaQueryList | null {
  try {
    return typeof window.matchMedia === "function" ? window.matchMedia(DARK_QUERY) : null;
  } catch {
    return null;
  }
}

export function resolveTheme(preference: ThemePreference): ResolvedTheme {
  if (preference !== "system") return preference;
  return darkMediaQuery()?.matches ? "dark" : "light";
}

/** The preference kept in this browser, "system" when missing, invalid or unreadable. */
export function readStoredThemePreference(): ThemePreference {
  try {
    return normalize(localStorage.getItem(THEME_STORAGE_KEY));
  } catch {
    return "system";
  }
}

function storePreference(preference: ThemePreference): void {
  try {
    localStorage.setItem(THEME_STORAGE_KEY, preference);
  } catch {
    // Private mode or full storage: the choice still holds for this page.
  }
}

function setChromeColor(resolved: ResolvedTheme): void {
  let meta = document.querySelector<HTMLMetaElement>('meta[name="theme-color"]');
  if (!meta) {
    meta = document.createElement("meta");
    meta.name = "theme-color";
    document.head.appendChild(meta);
  }
  meta.content = CHROME_COLOR[resolved];
}

function tellDesktopShell(preference: ThemePreference): void {
  try {
    if (!hasBridge()) return;
    Promise.resolve(setAppTheme(preference === "system" ? null : preference)).catch(() => {});
  } catch {
    // The shell keeps its own appearance.
  }
}

export function themePreference(): ThemePreference {
  return current;
}

/** Makes a preference current and paints the page with it; returns the resolved theme. */
export function applyTheme(preference: ThemePreference = current): ResolvedTheme {
  current = normalize(preference);
  const resolved = resolveTheme(current);
  const root = document.documentElement;
  root.setAttribute("data-theme-preference", current);
  root.setAttribute("data-theme", resolved);
  setChromeColor(resolved);
  tellDesktopShell(current);
  for (const listener of [...listeners]) listener(current, resolved);
  return resolved;
}

/** The user's pick in this page; gateway values are ignored until it is confirmed. */
export function chooseTheme(preference: ThemePreference): ResolvedTheme {
  current = normalize(preference);
  localChoicePending = true;
  storePreference(current);
  return applyTheme(current);
}

/** A preference that came from the gateway; false when a local pick is still unconfirmed. */
export function applyThemeFromSettings(preference: ThemePreference): boolean {
  if (localChoicePending) return false;
  current = normalize(preference);
  storePreference(current);
  applyTheme(current);
  return true;
}

/** The gateway has stored this preference; lifts the pending flag when it is still the current one. */
export function confirmThemeSaved(preference: ThemePreference): void {
  if (preference === current) localChoicePending = false;
}

export function onThemeChange(listener: ThemeListener): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** Reads the stored preference and follows the OS colour scheme while it is "system". */
export function initTheme(): void {
  current = readStoredThemePreference();
  const query = darkMediaQuery();
  const onSchemeChange = () => {
    if (current === "system") applyTheme();
  };
  try {
    if (query?.addEventListener) query.addEventListener("change", onSchemeChange);
    else query?.addListener?.(onSchemeChange);
  } catch {
    // No media-query events: the theme follows the OS at the next reload.
  }
}

export type ThemeSaveOutcome = "saved" | "failed" | "superseded";

let pickSequence = 0;

/**
 * A theme pick from the appearance pane: applied at once, then saved to the
 * gateway. An answer to an older pick is reported as superseded and changes nothing.
 * A rejected save is rethrown so the caller can show it.
 */
export async function pickTheme(
  preference: ThemePreference,
  save: (preference: ThemePreference) => Promise<{ theme_preference?: unknown }>,
): Promise<ThemeSaveOutcome> {
  const sequence = ++pickSequence;
  chooseTheme(preference);
  let answer: { theme_preference?: unknown };
  try {
    answer = await save(preference);
  } catch (error) {
    if (sequence !== pickSequence) return "superseded";
    throw error;
  }
  if (sequence !== pickSequence) return "superseded";
  if (answer?.theme_preference !== preference) return "failed";
  confirmThemeSaved(preference);
  return "saved";
}
