// Test helpers for views that hold a kit menu. jsdom has no pointer events
// worth the name, so menus are driven by the keyboard, as a user could.
import { fireEvent } from "@solidjs/testing-library";
// Loaded with the test file, outside any test's time limit.
import "./menuList";

/** Waits until the menus' own code has loaded and replaced the stand-in buttons. */
export async function menusReady(): Promise<void> {
  await import("./menuList");
  for (let i = 0; i < 5; i++) await Promise.resolve();
}

/** Opens the menu of the button `find` returns, with Enter (which focuses its first item); returns the button. */
export async function openMenu(find: () => HTMLElement): Promise<HTMLElement> {
  await menusReady();
  const trigger = find();
  trigger.focus();
  fireEvent.keyDown(trigger, { key: "Enter" });
  return trigger;
}

/** Chooses `item` with Enter. */
export function chooseItem(item: HTMLElement): void {
  fireEvent.keyDown(item, { key: "Enter" });
}

/** Whether the menu of `trigger` is open. */
export const menuIsOpen = (trigger: HTMLElement): boolean => trigger.getAttribute("aria-expanded") === "true";
