// Picks the interface language once, when the page loads.

export type Language = "ja" | "en";

/** Local-storage entry a host page or the user may set to force a language. */
export const LOCALE_STORAGE_KEY = "korvel-locale";

/**
 * Where a language can come from, in order of precedence. The readers may
 * throw (no window, storage blocked, unparsable address); a reader that
 * throws is skipped.
 */
export interface LanguageSources {
  /** The "lang" query parameter of the page address. */
  queryLanguage?: () => string | null | undefined;
  /** The stored "korvel-locale" entry. */
  storedLanguage?: () => string | null | undefined;
  /** The browser's language setting, e.g. "ja-JP". */
  browserLanguage?: string | null;
}

/** "ja…" gives Japanese, "en…" English (ignoring case); anything else nothing. */
export function normaliseLanguage(value: unknown): Language | null {
  if (typeof value !== "string") return null;
  const lower = value.toLowerCase();
  if (lower.startsWith("ja")) return "ja";
  if (lower.startsWith("en")) return "en";
  return null;
}

function readLanguage(read: (() => string | null | undefined) | undefined): Language | null {
  if (!read) return null;
  try {
    return normaliseLanguage(read());
  } catch {
    return null;
  }
}

export function chooseLanguage(sources: LanguageSources): Language {
  const chosen = readLanguage(sources.queryLanguage) ?? readLanguage(sources.storedLanguage);
  if (chosen) return chosen;
  const browser = sources.browserLanguage;
  return typeof browser === "string" && browser.toLowerCase().startsWith("ja") ? "ja" : "en";
}

/** The language sources of the running page. */
export function pageLanguageSources(): LanguageSources {
  return {
    queryLanguage: () => new URL(window.location.href).searchParams.get("lang"),
    storedLanguage: () => window.localStorage.getItem(LOCALE_STORAGE_KEY),
    browserLanguage: typeof navigator === "undefined" ? null : navigator.language,
  };
}
