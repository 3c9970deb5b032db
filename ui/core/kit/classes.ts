/**
 * One class string from the part's own classes, the caller's class and the
 * caller's classList. The parts compute it themselves because an element given
 * both `class` and `classList` through a spread loses the classList's entries
 * whenever `class` is written again.
 */
export function classes(own: (string | false | undefined)[], extra?: string, list?: Record<string, boolean | undefined>): string {
  const names = own.filter(Boolean) as string[];
  if (extra) names.push(extra);
  if (list) for (const [name, on] of Object.entries(list)) if (on) names.push(name);
  return names.join(" ");
}
