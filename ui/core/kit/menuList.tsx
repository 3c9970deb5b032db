// The menu itself, on Kobalte's menu: arrows, Home/End, type-ahead, Escape
// back to the button, Tab out and a press outside all come from there. Loaded
// apart from the first script (see menu.tsx).
import { DropdownMenu } from "@kobalte/core/dropdown-menu";
import { Index, Match, Show, Switch, createEffect, on, onMount, splitProps } from "solid-js";
import { CheckIcon, ChevronRightIcon, MoreIcon } from "../icons";
import { menuTriggerClass } from "./button";
import type { MenuEntry, MenuItem, MenuProps, MenuRadio, MenuSub } from "./menu";

const ITEMS = '[role="menuitem"], [role="menuitemradio"], [role="menuitemcheckbox"]';

/** The items of `menu` itself, not those of a sub-menu drawn inside it. */
const ownItems = (menu: Element): HTMLElement[] =>
  [...menu.querySelectorAll<HTMLElement>(ITEMS)].filter((item) => item.closest('[role="menu"]') === menu);

/**
 * Focuses the first (or last) item once the list is drawn after the keyboard
 * opened it. Kobalte means to do this itself, but in a list kept in place (no
 * portal) its own attempt does not land in Chromium.
 */
function FocusItem(props: { which: () => "first" | "last" | null }) {
  let marker: HTMLSpanElement | undefined;
  const focusItem = (which: "first" | "last") => {
    const menu = marker?.closest('[role="menu"]');
    if (!menu) return;
    const active = document.activeElement;
    // Keys pressed meanwhile already moved the focus onto an item: it stays there.
    if (active && active !== menu && menu.contains(active)) return;
    const items = ownItems(menu);
    const target = which === "first" ? items[0] : items[items.length - 1];
    if (target && !target.contains(document.activeElement)) target.focus();
  };
  onMount(() => {
    const which = props.which();
    if (!which) return;
    // As soon as the list is in the page, so it never shows without the focus
    // in it; and again once Kobalte has set it up, in case that moved it.
    queueMicrotask(() => focusItem(which));
    setTimeout(() => focusItem(which));
  });
  return <span ref={marker} hidden />;
}

function Action(props: { item: MenuItem }) {
  return (
    <DropdownMenu.Item
      class={`kit-menu-item ${props.item.class ?? ""}`}
      data-action={props.item.action}
      classList={{ danger: props.item.danger === true }}
      aria-disabled={props.item.disabled ? "true" : undefined}
      closeOnSelect={!props.item.disabled}
      onSelect={() => {
        // After the key or press that chose it has gone through the page: a
        // confirmation the item opens must not take that same Enter as its answer.
        const chosen = props.item;
        if (!chosen.disabled) setTimeout(() => chosen.onSelect());
      }}
    >
      {props.item.label}
    </DropdownMenu.Item>
  );
}

function Radio(props: { group: MenuRadio }) {
  return (
    <DropdownMenu.RadioGroup
      class="kit-menu-radio"
      aria-label={props.group.label}
      value={props.group.value}
      onChange={(value: string) => props.group.onChange(value)}
    >
      <Index each={props.group.options}>
        {(option) => (
          <DropdownMenu.RadioItem class="kit-menu-item kit-menu-option" value={option().value} closeOnSelect>
            <span class="kit-menu-check">
              <DropdownMenu.ItemIndicator>
                <CheckIcon />
              </DropdownMenu.ItemIndicator>
            </span>
            {option().label}
          </DropdownMenu.RadioItem>
        )}
      </Index>
    </DropdownMenu.RadioGroup>
  );
}

function Sub(props: { sub: MenuSub }) {
  let byKey = false;
  return (
    <DropdownMenu.Sub gutter={4}>
      <DropdownMenu.SubTrigger
        class={`kit-menu-item kit-menu-sub ${props.sub.class ?? ""}`}
        data-action={props.sub.action}
        onPointerDown={() => (byKey = false)}
        onKeyDown={(event: KeyboardEvent) => (byKey = event.key !== "Tab")}
      >
        <span class="kit-menu-label">{props.sub.label}</span>
        <Show when={props.sub.hint}>
          <span class="kit-menu-hint">{props.sub.hint}</span>
        </Show>
        <ChevronRightIcon />
      </DropdownMenu.SubTrigger>
      {/* Kept in place like the menu: the focus entering it must not reach the
          menu around it, which would take it as its own and close this list. */}
      <DropdownMenu.SubContent class="kit-menu" onFocusIn={(event: FocusEvent) => event.stopPropagation()}>
        <FocusItem which={() => (byKey ? "first" : null)} />
        <Entries items={props.sub.items} />
      </DropdownMenu.SubContent>
    </DropdownMenu.Sub>
  );
}

const asItem = (entry: MenuEntry) => (entry && !("kind" in entry) ? entry : undefined);
const asRadio = (entry: MenuEntry) => (entry && "kind" in entry && entry.kind === "radio" ? entry : undefined);
const asSub = (entry: MenuEntry) => (entry && "kind" in entry && entry.kind === "sub" ? entry : undefined);

/** The entries in order; by position, so a label or state that changes keeps the item (and the focus on it). */
function Entries(props: { items: MenuEntry[] }) {
  return (
    <Index each={props.items.filter(Boolean)}>
      {(entry) => (
        <Switch>
          <Match when={asItem(entry())}>{(item) => <Action item={item()} />}</Match>
          <Match when={asRadio(entry())}>{(group) => <Radio group={group()} />}</Match>
          <Match when={asSub(entry())}>{(sub) => <Sub sub={sub()} />}</Match>
        </Switch>
      )}
    </Index>
  );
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

export default function MenuList(props: MenuProps & { takeFocus: boolean; openedByKey: boolean }) {
  const [local] = splitProps(props, ["open", "onOpenChange"]);
  let trigger: HTMLButtonElement | undefined;
  // A key on the button drawn while this loaded opened the list: it opens on its first item.
  let openedBy: "first" | "last" | null = props.open && props.openedByKey ? "first" : null;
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
        class={menuTriggerClass(props.variant, props.size, props.triggerClass)}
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
        <Entries items={props.items} />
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
