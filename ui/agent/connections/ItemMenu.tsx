// The "⋯" menu of a connection row: a backdrop that closes it, arrow keys
// between the items, Escape back to the button.
import { For, Show, createSignal, onMount } from "solid-js";
import { MoreIcon } from "../../core/icons";
import { t } from "../../core/i18n";

export interface MenuItem {
  key: string;
  label: string;
  danger?: boolean;
  run(): unknown;
}

// Only one menu is open at a time across a section.
const [openMenu, setOpenMenu] = createSignal<string | null>(null);
export const closeMenus = () => setOpenMenu(null);

export function ItemMenu(props: { id: string; items: MenuItem[] }) {
  let button!: HTMLButtonElement;
  const open = () => openMenu() === props.id;
  return (
    <div class="conn-menu-wrap">
      <button
        ref={button}
        type="button"
        class="conn-menu-btn"
        aria-label={t("conn.menu")}
        title={t("conn.menu")}
        aria-haspopup="menu"
        aria-expanded={open()}
        onClick={() => setOpenMenu(open() ? null : props.id)}
      >
        <MoreIcon />
      </button>
      <Show when={open()}>
        <MenuList
          items={props.items}
          close={(refocus) => {
            closeMenus();
            if (refocus) button.focus();
          }}
        />
      </Show>
    </div>
  );
}

function MenuList(props: { items: MenuItem[]; close(refocus: boolean): void }) {
  let menu!: HTMLDivElement;
  const buttons = () => [...menu.querySelectorAll<HTMLButtonElement>("button")];
  onMount(() => buttons()[0]?.focus());
  const onKeyDown = (e: KeyboardEvent) => {
    const list = buttons();
    const at = list.indexOf(document.activeElement as HTMLButtonElement);
    if (e.key === "Escape") {
      e.preventDefault();
      e.stopPropagation();
      props.close(true);
    } else if (e.key === "ArrowDown" || e.key === "ArrowUp") {
      e.preventDefault();
      list[(at + (e.key === "ArrowDown" ? 1 : -1) + list.length) % list.length]?.focus();
    } else if (e.key === "Tab") {
      props.close(false);
    }
  };
  return (
    <>
      <div class="conn-menu-backdrop" onClick={() => props.close(false)} />
      <div class="conn-menu" role="menu" ref={menu} onKeyDown={onKeyDown}>
        <For each={props.items}>
          {(item) => (
            <button
              type="button"
              role="menuitem"
              class="conn-menu-item"
              classList={{ danger: item.danger }}
              data-item={item.key}
              onClick={() => {
                props.close(false);
                void item.run();
              }}
            >
              {item.label}
            </button>
          )}
        </For>
      </div>
    </>
  );
}
