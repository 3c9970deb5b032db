// Message lookup in the page's language, fixed when the interface loads.
import { en, type MessageKey } from "./en";
import { ja } from "./ja";
import { chooseLanguage, pageLanguageSources, type Language } from "./language";
import { relativeTimeIn, type TimeInput } from "./relativeTime";

export type { Language, MessageKey, TimeInput };
export { chooseLanguage, normaliseLanguage, LOCALE_STORAGE_KEY, type LanguageSources } from "./language";

type Dictionary = Readonly<Record<string, string>>;

const dictionaries: Record<Language, Dictionary> = { ja, en };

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

/** The text of `key` in `primary`, else in `fallback`, else the key itself. */
export function lookupText(key: string, primary: Dictionary, fallback: Dictionary): string {
  const name = String(key);
  return textOf(primary, name) ?? textOf(fallback, name) ?? name;
}

/**
 * The text of a message key in the current language, falling back to
 * English and then to the key itself. Accepts any string so that screens can
 * build keys from values they received (`"agent.status." + status`).
 */
export function t(key: MessageKey | (string & {})): string {
  return lookupText(key, dictionaries[currentLanguage], en);
}

/** `relativeTimeIn` for the current language; `now` defaults to the clock. */
export function formatRelativeTime(timestamp: TimeInput, now?: number | Date): string {
  return relativeTimeIn(currentLanguage, timestamp, now);
}
