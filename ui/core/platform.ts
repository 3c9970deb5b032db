// What system the page runs on, where a text or a key cap depends on it.

/** macOS, from the navigator's platform or user agent (iPhones and iPads are not). */
export function isMacPlatform(nav: { platform?: string; userAgent?: string } | undefined = globalThis.navigator): boolean {
  const text = `${nav?.platform ?? ""} ${nav?.userAgent ?? ""}`;
  return /Mac/i.test(text) && !/iPhone|iPad|iPod/i.test(text);
}
