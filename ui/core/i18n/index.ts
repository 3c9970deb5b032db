// Message lookup in the page's language, fixed when the interface loads.
// Only that language's dictionary is loaded (each is a chunk of its own, out
// of the first script); the page renders once it is in (see boot). A page
// opened in the other language loads the other one.
import type { MessageKey } from "./en";
import { chooseLanguage, pageLanguageSources, type Language } from "./language";
import { relativeTimeIn, type TimeInput } from "./relativeTime";

export type { Language, MessageKey, TimeInput };
export { chooseLanguage, normaliseLanguage, LOCALE_STORAGE_KEY, type LanguageSources } from "./language";

type Dictionary = Readonly<Record<string, string>>;

const loaders: Record<Language, () => Promise<Dictionary>> = {
  en: () => import("./en").then((m) => m.en),
  ja: () => import("./ja").then((m) => m.ja),
};

let active: Dictionary = {};

/** The language chosen at load; there is no switch while the page lives. */
export const currentLanguage: Language = chooseLanguage(pageLanguageSources());

function markDocumentLanguage(language: Language): void {
  try {
    if (typeof document !== "undefined") document.documentElement.lang = language;
  } catch {
    // Not in a window: nothing to mark.
  }
}

markDocumentLanguage(currentLanguage);

function textOf(dictionary: Dictionary, key: string): string | undefined {
  // Own entries only, so keys such as "constructor" never reach the prototype.
  if (!Object.hasOwn(dictionary, key)) return undefined;
  const text = dictionary[key];
  return typeof text === "string" ? text : undefined;
}

/** The text of `key` in `dictionary`, else the key itself. */
export function lookupText(key: string, dictionary: Dictionary): string {
  const name = String(key);
  return textOf(dictionary, name) ?? name;
}

/**
 * Loads the dictionary of `language` (the page's language unless told) and
 * makes it the one `t` reads. Both dictionaries hold every key (the
 * dictionaries test checks it), so there is no second one to fall back on.
 */
export async function loadDictionary(language: Language = currentLanguage): Promise<void> {
  active = await loaders[language]();
}

/**
 * The text of a message key in the loaded language, else the key itself.
 * Accepts any string so that screens can build keys from values they
 * received (`"agent.status." + status`).
 */
export function t(key: MessageKey | (string & {})): string {
  return lookupText(key, active);
}

/** `relativeTimeIn` for the current language; `now` defaults to the clock. */
export function formatRelativeTime(timestamp: TimeInput, now?: number | Date): string {
  return relativeTimeIn(currentLanguage, timestamp, now);
}
