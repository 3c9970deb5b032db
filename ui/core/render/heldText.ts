import { currentLanguage } from "../i18n";

/** A short text chosen by language where it is shown rather than from the dictionaries. */
export function heldText(en: string, ja: string): string {
  return currentLanguage === "ja" ? ja : en;
}
