// What system the page runs on, where a text or a key cap depends on it.

/** macOS, from the navigator's platform or user agent (iPhones and iPads are not). */
export function isMacPlatform(nav: { platform?: string; userAgent?: string } | undefined = globalThis.navigator): boolean {
  const text = `${nav?.platform ?? ""} ${nav?.userAgent ?? ""}`;
  return /Mac/i.test(text) && !/iPhone|iPad|iPod/i.test(text);
}

const NON_MAC_WORDING: ReadonlyArray<[RegExp, string]> = [
  [/⌘\+?Enter/g, "Ctrl+Enter"],
  [/this Mac\b/g, "this computer"],
  [/この\s?Mac/g, "このコンピューター"],
];

/**
 * A text written for a Mac (a ⌘ key, "this Mac"), said for the system the
 * page runs on: elsewhere the key is Ctrl and the machine is "this computer".
 */
export function forPlatform(text: string, mac: boolean = isMacPlatform()): string {
  return mac ? text : NON_MAC_WORDING.reduce((out, [pattern, word]) => out.replace(pattern, word), text);
}
