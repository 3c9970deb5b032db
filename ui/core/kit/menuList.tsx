// The menu itself, on Kobalte's menu: arrows, Home/End, type-ahead, Escape
// back to the button, Tab out and a press outside all come from there. Loaded
// apart from the first script (see menu.tsx).
import { DropdownMenu } from "@kobalte/core/dropdown-menu";
import { Index, Show, createEffect, on, onMount, splitProps } from "solid-js";
import { MoreIcon } from "../icons";
import type { MenuItem, MenuProps } from "./menu";

const shown = (items: MenuProps["items"]): MenuItem[] => items.filter((item): item is MenuItem => Boolean(item));

/**
 * Focuses the first (or last) item once the list is drawn after the keyboard
 * opened it. Kobalte means to do this itself, but in a list kept in place (no
 * portal) its own attempt does not land in Chromium.
 */
function FocusItem(props: { which: () => "first" | "last" | null }) {
  let marker: HTMLSpanElement | undefined;
  onMount(() => {
    const which = props.which();
    if (!which) return;
    setTimeout(() => {
      const menu = marker?.parentElement;
      const active = document.activeElement;
      // Keys pressed meanwhile already moved the focus onto an item: it stays there.
      if (menu && active && active !== menu && menu.contains(active)) return;
      const items = [...(menu?.querySelectorAll<HTMLElement>('[role="menuitem"]') ?? [])];
      const target = which === "first" ? items[0] : items[items.length - 1];
      if (target && !target.contains(document.activeElement)) target.focus();
    });
  });
  return <span ref={marker} hidden />;
}

/** Tab from an item goes on to the controls below the items, which the menu's own keys would not reach. */
function tabToExtra(event: KeyboardEvent): void {
  if (event.key !== "Tab" || event.shiftKey || !(event.target instanceof HTMLElement)) return;
  if (event.target.closest(".kit-menu-extra")) return;
  const menu = event.currentTarget as HTMLElement;
  const control = menu.querySelector<HTMLElement>(".kit-menu-extra :is(select, input, button, textarea, [tabindex])");
  if (!control) return;
  event.preventDefault();
  event.stopPropagation();
  control.focus();
}

export default function MenuList(props: MenuProps & { takeFocus: boolean }) {
  const [local] = splitProps(props, ["open", "onOpenChange"]);
  let trigger: HTMLButtonElement | undefined;
  let openedBy: "first" | "last" | null = null;
  const KEYS: Record<string, "first" | "last"> = { Enter: "first", " ": "first", ArrowDown: "first", ArrowUp: "last" };
  // Closed with the focus inside the list (or on nothing): it goes back to the
  // button. An item that moved it elsewhere (a field, a dialog) keeps it there.
  let content: HTMLElement | undefined;
  const giveFocusBack = () => {
    const active = document.activeElement;
    if (!active || active === document.body || content?.contains(active)) trigger?.focus();
  };
  createEffect(
    on(
      () => props.open,
      (open, wasOpen) => {
        // At once, while the list is still there: the focus must not fall to the page first.
        if (wasOpen && !open) giveFocusBack();
      },
    ),
  );
  // The button drawn while this loaded had the focus: this one takes it over.
  onMount(() => {
    if (props.takeFocus && !props.open) trigger?.focus();
  });
  return (
    <DropdownMenu
      open={local.open}
      onOpenChange={local.onOpenChange}
      placement={props.placement ?? "bottom-end"}
      gutter={2}
      modal={false}
    >
      <DropdownMenu.Trigger
        ref={trigger}
        disabled={props.disabled}
        onPointerDown={() => (openedBy = null)}
        onKeyDown={(event: KeyboardEvent) => (openedBy = KEYS[event.key] ?? null)}
        class={`kit-menu-trigger ${props.triggerClass ?? ""}`}
        title={props.label}
        aria-label={props.label}
      >
        {props.trigger ?? <MoreIcon />}
      </DropdownMenu.Trigger>
      {/* Kept in place (no portal): the list belongs to the row or header that holds the button. */}
      <DropdownMenu.Content
        class={`kit-menu ${props.class ?? ""}`}
        aria-label={props.menuLabel ?? props.label}
        ref={(el: HTMLElement) => {
          content = el;
          el.addEventListener("keydown", tabToExtra, true);
        }}
      >
        <FocusItem which={() => openedBy} />
        {/* By position: a label or state that changes keeps the item (and the focus on it). */}
        <Index each={shown(props.items)}>
          {(item) => (
            <DropdownMenu.Item
              class={`kit-menu-item ${item().class ?? ""}`}
              data-action={item().action}
              classList={{ danger: item().danger === true }}
              aria-disabled={item().disabled ? "true" : undefined}
              closeOnSelect={!item().disabled}
              onSelect={() => {
                // After the key or press that chose it has gone through the
                // page: a confirmation the item opens must not take that same
                // Enter as its answer.
                const chosen = item();
                if (!chosen.disabled) setTimeout(() => chosen.onSelect());
              }}
            >
              {item().label}
            </DropdownMenu.Item>
          )}
        </Index>
        <Show when={props.extra}>
          {/* Its keys are its own (a select's arrows, Tab on past the menu, which closes it). */}
          <DropdownMenu.Group class="kit-menu-extra" onKeyDown={(event: KeyboardEvent) => event.stopPropagation()}>
            {props.extra}
          </DropdownMenu.Group>
        </Show>
      </DropdownMenu.Content>
    </DropdownMenu>
  );
}
