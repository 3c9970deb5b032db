// Keyboard movement inside a popup menu.

/**
 * The item to focus after `key` in a menu of `count` items whose item
 * `current` has focus (-1: none): arrows move and wrap, Home and End jump.
 * Null for any other key, or an empty menu.
 */
export function menuKeyTarget(key: string, current: number, count: number): number | null {
  if (count <= 0) return null;
  switch (key) {
    case "ArrowDown":
      return current < 0 ? 0 : (current + 1) % count;
    case "ArrowUp":
      return current < 0 ? count - 1 : (current - 1 + count) % count;
    case "Home":
      return 0;
    case "End":
      return count - 1;
    default:
      return null;
  }
}
