// The read-only shortcut list, with the key caps of the platform the page runs on.

export interface KeyCaps {
  mod: string;
  shift: string;
  enter: string;
}

export function keyCaps(mac: boolean): KeyCaps {
  return mac ? { mod: "⌘", shift: "⇧", enter: "↵" } : { mod: "Ctrl", shift: "Shift", enter: "Enter" };
}

export interface ShortcutRow {
  keys: string[];
  description: string;
}

export interface ShortcutGroup {
  title: string;
  rows: ShortcutRow[];
}

/** The tab keys run over the window's six tabs: Cmd+1 to Cmd+<count>; their list names every tab. */
export function shortcutGroups(mac: boolean, tabCount: number, desktop = true): ShortcutGroup[] {
  const caps = keyCaps(mac);
  const global: ShortcutGroup = {
    title: "settings.shortcut_group_global",
    rows: [{ keys: [caps.mod, caps.shift, "Space"], description: "settings.shortcut_palette" }],
  };
  // The system-wide palette key belongs to the desktop application; a browser has none.
  return [
    ...(desktop ? [global] : []),
    {
      title: "settings.shortcut_group_app",
      rows: [
        { keys: [caps.mod, `1 – ${tabCount}`], description: "preferences.shortcut_tabs" },
        { keys: [caps.mod, "N"], description: "settings.shortcut_new_chat" },
        { keys: [caps.mod, "F"], description: "settings.shortcut_search" },
        { keys: [caps.mod, "S"], description: "settings.shortcut_save" },
        { keys: [caps.enter], description: "settings.shortcut_send" },
        { keys: ["Esc"], description: "settings.shortcut_escape" },
      ],
    },
  ];
}
